// Private records and shared state of the toolkit layer, for its own sources
// and its test support only; the rest of the program includes app/Toolkit.h.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstring>
#include <map>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"  // PopupKind and PopupAnswer, for the pop-up script hook

class QAction;
class QApplication;
class QMenu;
class QMenuBar;
class QTimer;
struct PanelDesc;

namespace tk {

// ------------------------------------------------------------- records ----

// A value or attribute set on a control whose page is not built yet; it is
// applied, in order, when the page is built.
struct PendingSet {
    int kind = 0;  // PendingKind
    int attribute = 0;
    double number = 0.0;
    QByteArray text;
};

enum PendingKind { PENDING_NUMBER = 1, PENDING_TEXT, PENDING_ATTR, PENDING_ATTR_TEXT };

struct Control {
    int id = 0;
    QPointer<QWidget> widget;
    int page = 0;          // the panel's deferred page holding the widget, 0: the panel's own design
    bool waiting = false;  // its page (or panel) is not built yet: widget is null, sets are kept in pending
    std::vector<PendingSet> pending;
    // A text box's lines while it waits: what the program wrote, on a box
    // taken to start empty (textKept: some were written).
    bool textKept = false;
    std::vector<QByteArray> keptLines;
    CtrlCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    // timer controls
    bool isTimer = false;
    bool timerEnabled = true;
    double intervalS = 0.1;
    double nextDue = 0.0;
    // LED colours
    int onColor = VAL_GREEN;
    int offColor = 0x2B3A2E;
    int ledValue = 0;
    bool isLed = false;
    bool ledDue = false;             // its picture is to be drawn (PaintLedSoon)
    int paintedColor = -2;           // colour last drawn, -2: none yet
    std::map<int, int> storedAttrs;  // attributes kept for the program (610, 620, ...)
};

struct MenuItem {
    int id = 0;
    QPointer<QAction> action;
    QPointer<QMenu> menu;  // for top-level menus
    MenuCallbackPtr callback = nullptr;
    bool checked = false;  // the check mark as the program set it
};

struct Panel {
    int handle = 0;
    int resource = 0;
    const PanelDesc *desc = nullptr;
    bool built = false;         // its own design is built (LoadPanelWhenUsed: on first use)
    bool hasKeptPos = false;    // a position set before it was built, in lastSetPos
    unsigned pagesBuilt = 0;    // bit N: page N built
    QPointer<QWidget> window;   // the top-level window
    QPointer<QWidget> content;  // the design's root widget
    // Around the design when the window may be smaller than it (the main
    // panel, or a panel larger than the screen): what does not fit scrolls.
    QPointer<QWidget> scroll;
    PanelCallbackPtr callback = nullptr;
    std::vector<Control> controls;
    int menuBar = 0;
    QPoint lastSetPos{-100000, -100000};
    QSize lastSetSize;     // of a window that scrolls its design, as the program last sized it
    bool placing = false;  // shown and not drawn yet: the window system is still placing it
    bool modal = false;
};

struct MenuBar {
    int handle = 0;
    int panel = 0;
    QPointer<QMenuBar> bar;
    std::vector<MenuItem> items;
};

struct TimerRef {
    int panel;
    int control;
};

// The layer's clock: the real one unless a test has put a fake one in its
// place. The real one reads a day at start, not 0: the program's interval
// rules test "more than N ms since a stamp", and stamps that start at 0
// (last pop-up, last report) must lie in the past from the first tick on,
// or the first fault or corrupt report after start would be dropped.
struct Clock {
    bool fake = false;
    double fakeSeconds = 0.0;
    double realOffset = 86400.0;
};

// ------------------------------------------------ run time (RunTime.cpp) ----

extern QApplication *g_app;
extern QTimer *g_scheduler;  // wakes the loop for the next timer tick due
extern Clock g_clock;
extern std::vector<TimerRef> g_timers;

double GridAfter(double now, double interval);
void RunDueTimers();
void ArmScheduler();
int TimerTickDepth();   // ticks running now, nested ones counted
bool Quitting();        // QuitUserInterface called, no event loop started since
bool QuitUnattended();  // the quit came from a signal: nobody to answer a pop-up
void ForgetQuit();      // as if no quit had been asked for (between tests)
void AddTimer(Panel &p, Control &c, int ms);

// ----------------------------------------- panels (PanelWindows.cpp) ----

extern std::vector<Panel> g_panels;  // index = handle - 1; discarded panels keep a hole
extern std::vector<int> g_modalStack;
extern int g_captionOverride;  // caption height reported by GetScreenMetric, -1: ask the system

inline Panel *PanelOf(int handle) {
    if (handle <= 0 || handle > static_cast<int>(g_panels.size())) return nullptr;
    Panel *p = &g_panels[static_cast<size_t>(handle - 1)];
    return p->handle == handle ? p : nullptr;
}

// A panel's record with its own design built: using a panel loaded to be
// built when used builds it.
Panel *BuiltPanelOf(int handle);

// A control's record as it stands: a control of a page not built yet has no
// widget.
inline Control *FindCtrl(int panel, int control) {
    Panel *p = PanelOf(panel);
    if (!p) return nullptr;
    for (Control &c : p->controls)
        if (c.id == control) return &c;
    return nullptr;
}

// Builds the page a waiting control is on (PanelWindows.cpp).
void BuildPage(int panel, int page);

// A control's record with its widget: using a control of a page not built
// yet builds that page.
inline Control *CtrlOf(int panel, int control) {
    Control *c = FindCtrl(panel, control);
    if (c && c->waiting) BuildPage(panel, c->page);
    return c;
}

// Keeps a set on a waiting control for when its page is built. Returns 0.
int KeepPending(Control &c, const PendingSet &set);

inline QWidget *WidgetOf(int panel, int control) {
    Control *c = CtrlOf(panel, control);
    return c ? c->widget.data() : nullptr;
}

int Fire(int panel, int control, int event, int data1 = 0, int data2 = 0);
void FirePanel(int panel, int event, int data1 = 0);
void StartEventFilter();
void StopEventFilter();
// Discards every panel, menu bar and timer and deletes their widgets.
void DropAllPanels();
void DropHelpWindow();  // Help.cpp

// ---------------------------------------------- controls (Controls.cpp) ----

bool IsLed(const QWidget *w);
void PaintLed(Control &c);
void PaintLedSoon(Control &c);
void PaintDueLeds();  // what PaintLedSoon left to draw, now
int SetNumeric(Control *c, double v);
// Puts the colours the program set on a widget (text, background) in its
// palette, as the colour scheme shows them.
void ApplyColors(QWidget *w);

// ------------------------------------------------------ looks (Looks.cpp) ----

// Puts the program's looks (a proxy over the platform's style) on the
// application; once is enough.
void InstallLooks(void);
// A colour the program gives (a lamp, a plot line, a text), as the colour
// scheme in force shows it: at night a red of the same brightness.
QColor SchemeColour(const QColor &c);
// The same for a text's colour, also kept readable on a dark palette.
QColor SchemeTextColour(const QColor &c);
// The program's icon, for every window.
QIcon ProgramIcon(void);

// ---------------------------------------------------- menus (Menus.cpp) ----

extern std::vector<MenuBar> g_menuBars;  // index = handle - 1

MenuBar *MenuBarOf(int handle);
MenuItem *MenuItemOf(int menuBar, int item);
int BuildMenuBar(Panel &p, const PanelDesc &d);

// -------------------------------------------------- pop-ups (Popups.cpp) ----

// Set by the test support while pop-ups are scripted: records the pop-up and
// gives its answer instead of showing a dialog.
using PopupScript = bool (*)(PopupKind kind, const char *title, const char *text, PopupAnswer *answer);
extern PopupScript g_popupScript;

// ----------------------------------------------------------------- text ----

inline void CopyText(char *dst, int size, const QString &text) {
    if (!dst || size <= 0) return;
    QByteArray b = text.toLatin1();
    int n = static_cast<int>(b.size());
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, b.constData(), static_cast<size_t>(n));
    dst[n] = 0;
}

inline QString Latin(const char *text) { return QString::fromLatin1(text ? text : ""); }
// Messages of pop-ups are UTF-8 (the settings' differences use arrows and
// minus signs); the program's other texts are ASCII, which reads the same.
inline QString Utf8(const char *text) { return QString::fromUtf8(text ? text : ""); }

}  // namespace tk
