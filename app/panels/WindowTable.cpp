#include "app/panels/WindowTable.h"

#include "app/panels/PanelHandles.h"
#include "app/toolkit/Toolkit.h"

namespace {

WindowEntry _Window[NO_WINDOWS];

void (*windowsShown)(void);

// Entries whose places are still to be worked out (bit N: entry N), and
// what works them out.
unsigned pendingEntries;
void (*completeEntries)(unsigned entries);

bool ValidIndex(int index) { return index >= 0 && index < NO_WINDOWS; }

}  // namespace

const WindowEntry *GetWindowEntry(int index) {
    if (!ValidIndex(index)) return nullptr;
    if (pendingEntries & (1u << index)) {
        void (*complete)(unsigned) = completeEntries;
        unsigned entries = pendingEntries;
        pendingEntries = 0;
        completeEntries = nullptr;
        if (complete) complete(entries);
    }
    return &_Window[index];
}

void SetWindowEntriesPending(unsigned entries, void (*complete)(unsigned entries)) {
    pendingEntries = complete ? entries : 0;
    completeEntries = entries ? complete : nullptr;
}

int WindowEntriesPending(void) { return pendingEntries != 0 ? 1 : 0; }

// An entry set is whole: it is no longer worked out.
void SetWindowEntry(int index, const WindowEntry &entry) {
    if (!ValidIndex(index)) return;
    _Window[index] = entry;
    pendingEntries &= ~(1u << index);
}

int GetWindowVisible(int index) { return ValidIndex(index) ? _Window[index].visible : 0; }

void SetWindowVisible(int index, int visible) {
    if (ValidIndex(index)) _Window[index].visible = visible ? 1 : 0;
}

void PlaceWindowEntry(WindowEntry *e, int top, int left, int height, int width) {
    e->top = top;
    e->left = left;
    e->outerTop = top - e->captionHeight - e->frameWidth;
    e->outerLeft = left - e->frameWidth;
    e->outerBottom = top + height + e->frameWidth + 1;
    e->outerRight = left + width + e->frameWidth;
}

void SetWindowPlace(int index, int top, int left, int height, int width) {
    if (!ValidIndex(index)) return;
    PlaceWindowEntry(&_Window[index], top, left, height, width);
    pendingEntries &= ~(1u << index);
}

// Handles are read when used, so a panel loaded again (as the tests do) is
// still found.
int GetWindowPanel(int index) {
    switch (index) {
        case WINDOW_ABOUT: return _About;
        case WINDOW_QDSTATUS: return _QDStatus;
        case WINDOW_ERROR: return _Error;
        case WINDOW_FLASH: return _Flash;
        case WINDOW_MAIN: return _Main;
        case WINDOW_KMXCONNEX: return _KMXConnex;
        case WINDOW_KMXINFO: return _KMXInfo;
        case WINDOW_KMXSTATUS: return _KMXStatus;
        case WINDOW_SIMULATE: return _Simulate;
        case WINDOW_MONITOR: return _Monitor;
        default: return 0;
    }
}

int GetWindowIndex(int panel) {
    if (panel <= 0) return 0;
    for (int i = 1; i < NO_WINDOWS; ++i)
        if (GetWindowPanel(i) == panel) return i;
    return 0;
}

void DisplayActiveWindows(void) {
    // Only panels whose state differs are touched, so showing one panel
    // does not raise the others above it.
    for (int i = WINDOW_QDSTATUS; i <= WINDOW_SIMULATE; ++i) {
        int panel = GetWindowPanel(i);
        if (panel <= 0) continue;
        int shown = 0;
        GetPanelAttribute(panel, ATTR_VISIBLE, &shown);
        if (_Window[i].visible && !shown) {
            DisplayPanel(panel);
            // A place beyond this screen (a stored one, made on a larger
            // screen) was brought onto it: the entry follows.
            int top = 0, left = 0, height = 0, width = 0;
            GetPanelAttribute(panel, ATTR_TOP, &top);
            GetPanelAttribute(panel, ATTR_LEFT, &left);
            GetPanelAttribute(panel, ATTR_HEIGHT, &height);
            GetPanelAttribute(panel, ATTR_WIDTH, &width);
            if (i != WINDOW_SIMULATE && (top != _Window[i].top || left != _Window[i].left))
                PlaceWindowEntry(&_Window[i], top, left, height, width);
        } else if (!_Window[i].visible && shown)
            HidePanel(panel);
    }
    if (windowsShown) windowsShown();
}

void SetWindowsShownHandler(void (*handler)(void)) { windowsShown = handler; }

bool WindowEntryInRange(const WindowEntry &e) {
    const int values[] = {e.visible,     e.top,        e.left,       e.outerTop,     e.outerLeft,
                          e.outerBottom, e.outerRight, e.frameWidth, e.captionHeight};
    for (int v : values)
        if (v < -WINDOW_VALUE_LIMIT || v > WINDOW_VALUE_LIMIT) return false;
    return true;
}
