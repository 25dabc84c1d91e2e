// Descriptions of the panels, their controls and menu bars, by which the
// toolkit layer builds a panel from its resource number. The designs
// themselves are Qt Designer files; these tables give each control its id
// (Panels.h) and the name of the callback bound to it.
#pragma once

class QWidget;

enum ControlDescKind {
    CTRL_WIDGET = 0,  // a widget of the design, found by object name
    CTRL_TIMER = 1,   // a timer control: no widget, ticks every timerMs
};

struct ControlDesc {
    int control;             // id from Panels.h
    const char *objectName;  // widget in the design (CTRL_WIDGET)
    const char *callback;    // callback name, or nullptr
    int kind;                // ControlDescKind
    int timerMs;             // CTRL_TIMER: interval in milliseconds
};

struct MenuItemDesc {
    int item;              // id from Panels.h (unique within the menu bar)
    int parentMenu;        // 0: a top-level menu; else the id of the menu it belongs to
    const char *caption;   // '&' marks the keyboard accelerator; "-" for a separator
    const char *callback;  // menu callback name, or nullptr (top-level menus)
    int checkable;         // 1: the item can carry a check mark
    const char *shortcut;  // key sequence text, or nullptr
};

struct PanelDesc {
    int resource;
    const char *title;
    const char *callback;  // panel callback name, or nullptr
    const ControlDesc *controls;
    int controlCount;
    const MenuItemDesc *menu;  // nullptr: no menu bar
    int menuCount;
    QWidget *(*create)(void);  // builds the design's widget tree
};

// The description of a resource, or nullptr when there is none.
const PanelDesc *FindPanelDesc(int resource);

// All descriptions (for the consistency tests).
const PanelDesc *GetPanelDescs(int *count);
