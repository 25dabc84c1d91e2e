// Callbacks bound by name: the panel tables name a callback, the registry
// gives its function. Each module registers its own callbacks at start-up,
// before the panels load (RegisterQuaydeskModules); the registry knows no
// module. A name the registry does not know is a fault (a typo or a lost
// registration): the panel says so on stderr when it loads, and the binding
// test fails.
#pragma once

#include "app/toolkit/Toolkit.h"

enum CallbackKind { CALLBACK_CONTROL, CALLBACK_PANEL, CALLBACK_MENU };

struct CallbackEntry {
    const char *name;
    CallbackKind kind;
    CtrlCallbackPtr control;
    PanelCallbackPtr panel;
    MenuCallbackPtr menu;
};

enum { MAX_CALLBACKS = 96 };

// 0, or -1 when the registry is full. A name registered again has its entry
// replaced.
int RegisterControlCallback(const char *name, CtrlCallbackPtr callback);
int RegisterPanelCallback(const char *name, PanelCallbackPtr callback);
int RegisterMenuCallback(const char *name, MenuCallbackPtr callback);

// A callback registered under its own name, the one the panel tables use.
#define REGISTER_CONTROL_CALLBACK(fn) RegisterControlCallback(#fn, fn)
#define REGISTER_PANEL_CALLBACK(fn) RegisterPanelCallback(#fn, fn)
#define REGISTER_MENU_CALLBACK(fn) RegisterMenuCallback(#fn, fn)

const CallbackEntry *FindCallback(const char *name);
const CallbackEntry *GetCallbackEntries(int *count);

enum CallbackBinding {
    BINDING_REGISTERED,  // registered with the kind asked for
    BINDING_WRONG_KIND,  // registered, but as another kind of callback
    BINDING_UNKNOWN,     // not registered
};
CallbackBinding CheckCallbackBinding(const char *name, CallbackKind kind);
