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
    int page = 0;            // 0: in the panel's design; N: in its page N (PanelDesc::pages)
};

// A part of a panel's design kept in a design of its own and built the first
// time one of its controls is used: pages that are hidden at start-up cost
// neither time nor memory until then. Its widgets are placed on the panel
// where the page's design puts them, in the panel's coordinates.
struct PageDesc {
    QWidget *(*create)(void);  // builds the page's widget tree (its root is dropped)
};

enum { MENU_ONE_OF_MANY = 2 };

// An item without a callback that is not a separator is a submenu: the
// items that name it as their parent go into it.
struct MenuItemDesc {
    int item;              // id from Panels.h (unique within the menu bar)
    int parentMenu;        // 0: a top-level menu; else the id of the menu it belongs to
    const char *caption;   // '&' marks the keyboard accelerator; "-" for a separator
    const char *callback;  // menu callback name, or nullptr (top-level menus)
    int checkable;         // 1: the item can carry a check mark; MENU_ONE_OF_MANY: one of the adjacent such items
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
    QWidget *(*create)(void);         // builds the design's widget tree
    const PageDesc *pages = nullptr;  // deferred pages, page N is pages[N - 1]
    int pageCount = 0;
};

// The description of a resource, or nullptr when there is none.
const PanelDesc *FindPanelDesc(int resource);

// All descriptions (for the consistency tests).
const PanelDesc *GetPanelDescs(int *count);

// A panel's design with every page's widgets placed on it, as the panel
// holds them once all its pages are built (for the consistency tests).
QWidget *BuildWholeDesign(const PanelDesc *d);
