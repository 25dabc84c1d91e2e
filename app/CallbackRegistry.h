// Callbacks bound by name: the panel tables name a callback, the registry
// gives its function. A control whose feature is not built yet names its
// callback all the same; that name sits on the not-built list until the
// feature registers it, and the control loads dimmed meanwhile. A name on
// neither list is a fault (a typo or a lost registration): the panel says
// so on stderr when it loads, and the binding test fails.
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

const CallbackEntry *FindCallback(const char *name);
const CallbackEntry *GetCallbackEntries(int *count);

// The callbacks panels name whose features are not built yet.
bool IsCallbackNotBuilt(const char *name);
const char *const *GetNotBuiltCallbacks(int *count);

enum CallbackBinding {
    BINDING_REGISTERED,  // registered with the kind asked for
    BINDING_NOT_BUILT,   // on the not-built list
    BINDING_WRONG_KIND,  // registered, but as another kind of callback
    BINDING_UNKNOWN,     // on neither list
};
CallbackBinding CheckCallbackBinding(const char *name, CallbackKind kind);
