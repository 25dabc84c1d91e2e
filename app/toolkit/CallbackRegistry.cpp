/*
 * Keeps named callbacks in a fixed array, in order of first registration, and finds them by a
 * linear search on the name. The three typed functions pass through Register with one function
 * pointer set and the others null, so kind tells which one to use. Only the name pointer is
 * stored, so the string must live as long as the table.
 */
#include "app/toolkit/CallbackRegistry.h"

#include <cstring>

namespace {

CallbackEntry entries[MAX_CALLBACKS];
int entryCount;

int Register(const CallbackEntry &entry) {
    if (entry.name == nullptr) return -1;
    for (int i = 0; i < entryCount; ++i)
        if (std::strcmp(entries[i].name, entry.name) == 0) {
            // Replacing in place leaves entryCount alone, so a known name can be registered again
            // even when the table is full.
            entries[i] = entry;
            return 0;
        }
    if (entryCount == MAX_CALLBACKS) return -1;
    entries[entryCount++] = entry;
    return 0;
}

}  // namespace

int RegisterControlCallback(const char *name, CtrlCallbackPtr callback) {
    return Register({name, CALLBACK_CONTROL, callback, nullptr, nullptr});
}

int RegisterPanelCallback(const char *name, PanelCallbackPtr callback) {
    return Register({name, CALLBACK_PANEL, nullptr, callback, nullptr});
}

int RegisterMenuCallback(const char *name, MenuCallbackPtr callback) {
    return Register({name, CALLBACK_MENU, nullptr, nullptr, callback});
}

const CallbackEntry *FindCallback(const char *name) {
    for (int i = 0; i < entryCount; ++i)
        if (std::strcmp(entries[i].name, name) == 0) return &entries[i];
    return nullptr;
}

const CallbackEntry *GetCallbackEntries(int *count) {
    *count = entryCount;
    return entries;
}

CallbackBinding CheckCallbackBinding(const char *name, CallbackKind kind) {
    const CallbackEntry *e = FindCallback(name);
    if (e == nullptr) return BINDING_UNKNOWN;
    return e->kind == kind ? BINDING_REGISTERED : BINDING_WRONG_KIND;
}
