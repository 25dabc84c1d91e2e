// Callbacks bound by name: the panel tables name a callback, the registry
// gives its function. A name the registry does not know leaves the control
// without a callback (its behaviour arrives with the module that owns it).
#pragma once

#include "app/Toolkit.h"

enum CallbackKind { CALLBACK_CONTROL, CALLBACK_PANEL, CALLBACK_MENU };

struct CallbackEntry {
    const char *name;
    CallbackKind kind;
    CtrlCallbackPtr control;
    PanelCallbackPtr panel;
    MenuCallbackPtr menu;
};

const CallbackEntry *FindCallback(const char *name);
const CallbackEntry *GetCallbackEntries(int *count);
