// Toolkit layer over Qt 6 Widgets. See Toolkit.h for the contract.
#include "app/Toolkit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/CallbackRegistry.h"
#include "app/PanelTable.h"
#include "app/ToolkitTest.h"

namespace {

// ---------------------------------------------------------------- state ----

struct Control {
    // Unique within its panel. Callbacks and lookups carry the panel's handle and this id rather
    // than a Control pointer, because the vectors holding panels and controls may move their
    // elements.
    int id = 0;
    // Becomes null by itself when Qt destroys the widget, so it is tested before use. A timer has
    // none from the start.
    QPointer<QWidget> widget;
    CtrlCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    // timer controls
    bool isTimer = false;
    // A disabled timer stays in g_timers; RunDueTimers and ArmScheduler pass it over.
    bool timerEnabled = true;
    double intervalS = 0.1;
    // An absolute time in seconds on Timer()'s clock. It has to be worked out anew when the clock
    // is switched between real and fake.
    double nextDue = 0.0;
    // LED colours
    int onColor = VAL_GREEN;
    // Colours are 0xRRGGBB.
    int offColor = 0x2B3A2E;
    int ledValue = 0;
    bool isLed = false;
    // PaintLed compares against this and returns early when the lamp already shows the right
    // colour.
    int paintedColor = -2;           // colour last drawn, -2: none yet
    std::map<int, int> storedAttrs;  // attributes kept for the program (610, 620, ...)
};

// For a top-level menu, action is the menu's own menuAction(), so the attribute functions can dim
// or rename a whole menu just as they do an item.
struct MenuItem {
    int id = 0;
    QPointer<QAction> action;
    QPointer<QMenu> menu;  // for top-level menus
    MenuCallbackPtr callback = nullptr;
};

// Without a menu bar, window and content are the same widget. With one, content sits in a separate
// window whose layout also carries the bar, so sizes set on content leave room for the bar.
struct Panel {
    // Index in g_panels plus 1; 0 marks a discarded panel.
    int handle = 0;
    int resource = 0;
    QPointer<QWidget> window;   // the top-level window
    QPointer<QWidget> content;  // the design's root widget
    PanelCallbackPtr callback = nullptr;
    std::vector<Control> controls;
    int menuBar = 0;
    // The position last set by the program or last reported. The event filter compares moves
    // against it to tell the user's moves from the program's own. The starting value lies far off
    // any screen.
    QPoint lastSetPos{-100000, -100000};
    bool modal = false;
};

// Handles work as for panels: index plus 1, and 0 once the owning panel is discarded.
struct MenuBar {
    int handle = 0;
    int panel = 0;
    QPointer<QMenuBar> bar;
    std::vector<MenuItem> items;
};

QApplication *g_app = nullptr;
// True only when InitCVIRTE created the QApplication itself; only then does CloseCVIRTE delete it.
bool g_ownApp = false;
// Because the holes stay, a handle is not given out twice until ToolkitResetAll, and an old one
// fails its lookup instead of reaching another panel.
std::vector<Panel> g_panels;      // index = handle - 1; discarded panels keep a hole
std::vector<MenuBar> g_menuBars;  // index = handle - 1
// Handles of the open modal panels, the newest last.
std::vector<int> g_modalStack;
// One single-shot Qt timer serves all panel timers: ArmScheduler sets it for the earliest due
// time.
QTimer *g_scheduler = nullptr;
QElapsedTimer g_realClock;
bool g_fakeClock = false;
double g_realClockOffset = 0.0;
double g_fakeSeconds = 0.0;
int g_quitCode = 0;
bool g_quitRequested = false;
int g_breakOnErrors = 1;
// Negative: no override, the caption height is measured.
int g_captionOverride = -1;
bool g_closingAll = false;
char g_projectDir[MAX_PATHNAME_LEN] = ".";

// While set, pop-ups open no dialog: each is recorded in g_popups and answered from the front of
// g_answers.
bool g_scriptPopups = false;
std::vector<PopupAnswer> g_answers;
std::vector<PopupRecord> g_popups;

class EventFilter;
EventFilter *g_filter = nullptr;

void RunDueTimers();
void ArmScheduler();

// Handle 1 is index 0. The stored handle is compared as well, so the hole of a discarded panel
// gives null. The pointer holds only until g_panels grows or is cleared; code that lets a callback
// run has to look the panel up again.
Panel *PanelOf(int handle) {
    if (handle <= 0 || handle > static_cast<int>(g_panels.size())) return nullptr;
    Panel *p = &g_panels[static_cast<size_t>(handle - 1)];
    return p->handle == handle ? p : nullptr;
}

// Null for an unknown panel or id. The pointer is as short-lived as the one from PanelOf, and
// DiscardPanel also frees the controls it points into.
Control *CtrlOf(int panel, int control) {
    Panel *p = PanelOf(panel);
    if (!p) return nullptr;
    for (Control &c : p->controls)
        if (c.id == control) return &c;
    return nullptr;
}

QWidget *WidgetOf(int panel, int control) {
    Control *c = CtrlOf(panel, control);
    return c ? c->widget.data() : nullptr;
}

MenuBar *MenuBarOf(int handle) {
    if (handle <= 0 || handle > static_cast<int>(g_menuBars.size())) return nullptr;
    MenuBar *m = &g_menuBars[static_cast<size_t>(handle - 1)];
    return m->handle == handle ? m : nullptr;
}

// A discarded panel's menu bar no longer resolves, so its items are not found either.
MenuItem *MenuItemOf(int menuBar, int item) {
    MenuBar *m = MenuBarOf(menuBar);
    if (!m) return nullptr;
    for (MenuItem &i : m->items)
        if (i.id == item) return &i;
    return nullptr;
}

// size includes the terminator: "Status" into 5 bytes gives "Stat". Latin-1 uses one byte per
// character, so a cut cannot split one. A null or empty destination is left alone.
void CopyText(char *dst, int size, const QString &text) {
    if (!dst || size <= 0) return;
    QByteArray b = text.toLatin1();
    int n = static_cast<int>(b.size());
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, b.constData(), static_cast<size_t>(n));
    dst[n] = 0;
}

QString Latin(const char *text) { return QString::fromLatin1(text ? text : ""); }

// Gives the style sheet form: 0x2B3A2E becomes "#2b3a2e".
QString ColorName(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF).name(); }

bool IsLed(const QWidget *w) { return w && w->property("led").toBool(); }

// An LED is a label showing a round lamp. The lamps are drawn once per
// colour and size and then only swapped, since a blink happens for every
// received byte's LED update and restyling a widget that often is costly.
QPixmap LedPixmap(int color, int size) {
    static QHash<qint64, QPixmap> cache;
    // The colour sits above the 16 bits of the size, so the two cannot mix: colour 0x2B3A2E at
    // size 12 gives 0x2B3A2E000C.
    qint64 key = (static_cast<qint64>(color) << 16) | static_cast<qint64>(size & 0xFFFF);
    auto it = cache.find(key);
    if (it != cache.end()) return it.value();
    // The pixmap has device pixels while the painter works in logical ones: at a ratio of 2 a lamp
    // of size 12 is drawn on 24 by 24 pixels and stays sharp.
    qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(static_cast<int>(size * dpr), static_cast<int>(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    painter.setBrush(QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    // The half-pixel inset keeps the one-pixel outline inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.end();
    cache.insert(key, pm);
    return pm;
}

// Every change of an LED's value or colours comes through here. The stored value picks one of the
// two colours, and the cached pixmap is set only when that colour differs from the one shown.
void PaintLed(Control &c) {
    auto *label = qobject_cast<QLabel *>(c.widget.data());
    if (!label) return;
    int color = c.ledValue ? c.onColor : c.offColor;
    if (color == c.paintedColor) return;
    c.paintedColor = color;
    // The shorter side decides the size, so the lamp stays round in an oblong label.
    label->setPixmap(LedPixmap(color, qMin(label->width(), label->height())));
    // Gives screen readers the state that is otherwise told by colour alone.
    label->setAccessibleDescription(c.ledValue ? "on" : "off");
}

// QProgressBar ignores a value outside its range, so the bar gets the clamped one, while the text
// and the rawValue property keep the real figure. On a range of 0 to 100, 130 fills the bar and
// reads "130 %", and GetNumeric returns 130.
void SetGauge(QProgressBar *bar, int value) {
    bar->setProperty("rawValue", value);
    int shown = value < bar->minimum() ? bar->minimum() : (value > bar->maximum() ? bar->maximum() : value);
    bar->setValue(shown);
    bar->setFormat(QString("%1 %").arg(value));
}

// ----------------------------------------------------------- callbacks ----

int Fire(int panel, int control, int event, int data1 = 0, int data2 = 0) {
    // The callback and its data are copied first, since the callback may discard the panel and
    // free the control. The return value is the callback's own, or 0 when there is none.
    Control *c = CtrlOf(panel, control);
    if (!c || !c->callback) return 0;
    CtrlCallbackPtr cb = c->callback;
    void *cbData = c->callbackData;
    return cb(panel, control, event, cbData, data1, data2);
}

void FirePanel(int panel, int event) {
    Panel *p = PanelOf(panel);
    if (!p || !p->callback) return;
    // Nothing may use p after this call: the callback can load or discard panels.
    p->callback(panel, event, nullptr, 0, 0);
}

class EventFilter : public QObject {
  public:
    // Turns Qt events into panel and control events. The controls are known by the properties set
    // in Connect, the windows by the one set in LoadPanel. Returning false lets Qt handle the
    // event as usual; only a close passed to the program is swallowed.
    bool eventFilter(QObject *obj, QEvent *ev) override {
        if (ev->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(ev);
            if (me->button() == Qt::LeftButton) {
                QVariant ph = obj->property("qdPanel");
                QVariant ci = obj->property("qdCtrl");
                // Buttons report their click through clicked(), which also
                // covers the keyboard.
                if (ph.isValid() && ci.isValid() && !qobject_cast<QAbstractButton *>(obj))
                    Fire(ph.toInt(), ci.toInt(), EVENT_LEFT_CLICK);
                // A click that reaches the panel itself (not taken by a
                // control) is the panel's left click.
                QVariant wp = obj->property("qdWindowOf");
                if (wp.isValid()) FirePanel(wp.toInt(), EVENT_LEFT_CLICK);
            }
        } else if (ev->type() == QEvent::Close) {
            QVariant ph = obj->property("qdWindowOf");
            Panel *p = ph.isValid() ? PanelOf(ph.toInt()) : nullptr;
            // A panel without a callback takes Qt's normal course, which hides the window.
            if (p && p->callback && !g_closingAll) {
                // The program decides what the close box does.
                ev->ignore();
                FirePanel(p->handle, EVENT_CLOSE);
                return true;
            }
        } else if (ev->type() == QEvent::Move) {
            QVariant ph = obj->property("qdWindowOf");
            if (ph.isValid()) {
                Panel *p = PanelOf(ph.toInt());
                auto *w = qobject_cast<QWidget *>(obj);
                // A move to the position in lastSetPos is the echo of the program's own
                // SetPanelPos and is not reported.
                if (p && w && w->isVisible() && w->geometry().topLeft() != p->lastSetPos) {
                    // Stored before the callback runs, so that a position the callback sets is not
                    // overwritten afterwards.
                    p->lastSetPos = w->geometry().topLeft();
                    FirePanel(p->handle, EVENT_PANEL_MOVE);
                }
            }
        }
        return false;
    }
};

// Ties one widget's Qt signals to the toolkit's events: EVENT_VAL_CHANGED while a value changes,
// EVENT_COMMIT when the user settles on it. The handlers capture handle and id by value because p
// and c are vector elements that may move; Fire looks the control up again each time. A widget of
// a kind not listed here still gets its clicks through the event filter.
void Connect(Panel &p, Control &c) {
    QWidget *w = c.widget;
    int ph = p.handle, ci = c.id;
    w->setProperty("qdPanel", ph);
    w->setProperty("qdCtrl", ci);
    w->installEventFilter(g_filter);
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // activated() comes only from the user's choice, so an index set by the program raises
        // nothing.
        QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), [ph, ci](int) {
            Fire(ph, ci, EVENT_VAL_CHANGED);
            Fire(ph, ci, EVENT_COMMIT);
        });
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        QObject::connect(b, &QAbstractButton::clicked, [ph, ci, b](bool) {
            Fire(ph, ci, EVENT_LEFT_CLICK);
            // A check box thus gives click, change and commit, a plain button only click and
            // commit. UserSetCtrlVal raises the same three in this order.
            if (b->isCheckable()) Fire(ph, ci, EVENT_VAL_CHANGED);
            Fire(ph, ci, EVENT_COMMIT);
            // A design may let a button stand for a click on its panel, so
            // that the keyboard reaches what a click on the panel does.
            if (b->property("panelClick").toBool()) FirePanel(ph, EVENT_LEFT_CLICK);
        });
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        QObject::connect(l, &QListWidget::itemChanged, [ph, ci, l](QListWidgetItem *item) {
            // itemChanged is emitted for any change of an item, not just the user's, so the
            // functions that edit lists block the signals.
            if (l->signalsBlocked()) return;
            Fire(ph, ci, EVENT_VAL_CHANGED, l->row(item));
            Fire(ph, ci, EVENT_COMMIT, l->row(item));
        });
        QObject::connect(l, &QListWidget::itemActivated,
                         [ph, ci, l](QListWidgetItem *item) { Fire(ph, ci, EVENT_COMMIT, l->row(item)); });
        QObject::connect(l, &QListWidget::currentRowChanged,
                         [ph, ci](int row) { Fire(ph, ci, EVENT_VAL_CHANGED, row); });
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        // Each step of the value is a change; the commit comes with Enter or when the field loses
        // the focus.
        QObject::connect(s, QOverload<int>::of(&QSpinBox::valueChanged),
                         [ph, ci](int) { Fire(ph, ci, EVENT_VAL_CHANGED); });
        QObject::connect(s, &QAbstractSpinBox::editingFinished, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
        QObject::connect(d, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
                         [ph, ci](double) { Fire(ph, ci, EVENT_VAL_CHANGED); });
        QObject::connect(d, &QAbstractSpinBox::editingFinished, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        QObject::connect(sl, &QSlider::valueChanged, [ph, ci](int) { Fire(ph, ci, EVENT_VAL_CHANGED); });
        // The commit comes when a dragged handle is let go, after any number of changes.
        QObject::connect(sl, &QSlider::sliderReleased, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        // textEdited(), unlike textChanged(), is not emitted for text set by the program.
        QObject::connect(le, &QLineEdit::textEdited, [ph, ci](const QString &) { Fire(ph, ci, EVENT_VAL_CHANGED); });
        QObject::connect(le, &QLineEdit::returnPressed, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    }
}

// --------------------------------------------------------------- timers ----

struct TimerRef {
    // Handle and id instead of a pointer, so that an entry stays usable when the vectors move.
    int panel;
    int control;
};

// In order of loading, disabled timers included. Timers due in the same pass run in this order,
// not by due time.
std::vector<TimerRef> g_timers;

// Timers tick on a grid of their interval counted from the clock's zero, and
// a tick may run up to kEarly seconds ahead of time: timers whose intervals
// are multiples of each other then share one wake-up instead of each waking
// the program on its own, which matters on a battery.
const double kEarly = 0.0005;

// The next grid point strictly after now. With an interval of 0.05, a time of 0.12 gives 0.15. The
// small term repairs rounding: 0.15 / 0.05 comes out just under 3, and without the term the result
// would be 0.15 again instead of 0.20. An interval of 0 or less is due at once.
double GridAfter(double now, double interval) {
    if (interval <= 0) return now;
    return (std::floor(now / interval + 1e-9) + 1.0) * interval;
}
int g_timerDepth = 0;

void RunDueTimers() {
    // Ticks may nest: a callback that lets events run can see further ticks
    // (of other timers, and of its own once its interval has passed again).
    ++g_timerDepth;
    // An index loop that reads the size on each pass, because a callback may load or discard
    // panels and so change g_timers. The entry is copied and the control looked up anew for the
    // same reason.
    for (size_t i = 0; i < g_timers.size(); ++i) {
        TimerRef ref = g_timers[i];
        Control *c = CtrlOf(ref.panel, ref.control);
        if (!c || !c->isTimer || !c->timerEnabled) continue;
        double now = Timer();
        // A timer due at 0.1000 already runs at 0.0996.
        if (now + kEarly < c->nextDue) continue;
        // A late timer ticks once and then keeps its rhythm on its grid.
        c->nextDue += c->intervalS;
        if (c->nextDue <= now) c->nextDue = GridAfter(now, c->intervalS);
        // c must not be used after this call, since the callback may discard the panel.
        if (c->callback) c->callback(ref.panel, ref.control, EVENT_TIMER_TICK, c->callbackData, 0, 0);
    }
    --g_timerDepth;
    // The scheduler is single-shot and callbacks may have changed timers, so it is set again after
    // each pass.
    ArmScheduler();
}

// Has to be called after any change to a due time, an interval or the set of timers; otherwise the
// program sleeps on until the old wake-up. On the fake clock nothing is armed, and passes run only
// through ProcessSystemEvents.
void ArmScheduler() {
    if (!g_scheduler || g_fakeClock) return;
    double now = Timer();
    // Negative means no enabled timer was found.
    double next = -1;
    for (const TimerRef &ref : g_timers) {
        Control *c = CtrlOf(ref.panel, ref.control);
        if (!c || !c->timerEnabled) continue;
        if (next < 0 || c->nextDue < next) next = c->nextDue;
    }
    if (next < 0) {
        g_scheduler->stop();
        return;
    }
    // Rounded up, so that the wake-up does not come before the timer may run: due at 0.100 and now
    // 0.0502 leaves 49.3 ms, so it waits 50. An overdue timer gives 0 and runs on the next turn of
    // the event loop.
    int ms = static_cast<int>(std::ceil((next - kEarly - now) * 1000.0));
    if (ms < 0) ms = 0;
    g_scheduler->start(ms);
}

void AddTimer(Panel &p, Control &c, int ms) {
    c.isTimer = true;
    c.intervalS = ms / 1000.0;
    // The first tick falls on the grid as well, so it may come sooner than a full interval. The
    // main panel's 10, 50 and 500 ms timers therefore meet every half second.
    c.nextDue = GridAfter(Timer(), c.intervalS);
    g_timers.push_back({p.handle, c.id});
}

// ---------------------------------------------------------------- menus ----

int BuildMenuBar(Panel &p, const PanelDesc &d) {
    // Builds the bar from its table rows in order and stores it in g_menuBars, where
    // SetMenuBarAttribute and the menu actions find it by handle. LoadPanel then places the bar in
    // the window's layout.
    MenuBar mb;
    mb.handle = static_cast<int>(g_menuBars.size()) + 1;
    mb.panel = p.handle;
    mb.bar = new QMenuBar();
    mb.bar->setAccessibleName("Main menu");
    std::map<int, QMenu *> menus;
    for (int i = 0; i < d.menuCount; ++i) {
        const MenuItemDesc &md = d.menu[i];
        MenuItem item;
        item.id = md.item;
        if (md.parentMenu == 0) {
            QMenu *m = mb.bar->addMenu(Latin(md.caption));
            // '&' marks the access key and would be out of place in a spoken name.
            m->setAccessibleName(Latin(md.caption).remove('&'));
            menus[md.item] = m;
            item.menu = m;
            item.action = m->menuAction();
        } else {
            QMenu *parent = menus.count(md.parentMenu) ? menus[md.parentMenu] : nullptr;
            // Only menus already built are known here, so a row that comes before its menu is
            // dropped.
            if (!parent) continue;
            // A caption of "-" makes a separator. It still gets an item, so the program can hide
            // it by its id.
            if (std::strcmp(md.caption, "-") == 0) {
                item.action = parent->addSeparator();
            } else {
                QAction *a = parent->addAction(Latin(md.caption));
                a->setCheckable(md.checkable != 0);
                if (md.shortcut) a->setShortcut(QKeySequence(Latin(md.shortcut)));
                const CallbackEntry *e = md.callback ? FindCallback(md.callback) : nullptr;
                // A name that is not registered, or registered as another kind, leaves the item
                // without a callback; choosing it then does nothing.
                if (e && e->kind == CALLBACK_MENU) item.callback = e->menu;
                // The handler keeps numbers, not a pointer to item: the items are copied into mb
                // and again into g_menuBars.
                int mbh = mb.handle, id = md.item, ph = p.handle;
                QObject::connect(a, &QAction::triggered, [mbh, id, ph, a](bool) {
                    // The program owns the check marks: undo Qt's own toggle.
                    if (a->isCheckable()) a->setChecked(!a->isChecked());
                    // Gives null once the panel has been discarded, since its menu bar's handle is
                    // then 0.
                    MenuItem *mi = MenuItemOf(mbh, id);
                    if (mi && mi->callback) mi->callback(mbh, id, nullptr, ph);
                });
                item.action = a;
            }
        }
        mb.items.push_back(item);
    }
    g_menuBars.push_back(mb);
    return mb.handle;
}

// -------------------------------------------------------------- pop-ups ----

bool TakeAnswer(PopupKind kind, const char *title, const char *text, PopupAnswer *answer) {
    // False tells the caller to show its real dialog. With scripting on, the pop-up is recorded
    // even when no answer is queued.
    if (!g_scriptPopups) return false;
    g_popups.push_back({kind, title ? title : "", text ? text : ""});
    if (!g_answers.empty()) {
        *answer = g_answers.front();
        g_answers.erase(g_answers.begin());
    } else {
        // The default answers are the cautious ones: 1 for a message, 2 for a generic pop-up, and
        // 0 for the rest, which ConfirmPopup returns as no.
        answer->result = (kind == POPUP_MESSAGE) ? 1 : (kind == POPUP_GENERIC ? 2 : 0);
        answer->reply.clear();
    }
    return true;
}

QWidget *PopupParent() {
    // The newest modal panel comes first, so that a dialog opens above it and not behind. Without
    // one the active window is used, which may be null.
    if (!g_modalStack.empty()) {
        Panel *p = PanelOf(g_modalStack.back());
        if (p && p->window) return p->window;
    }
    return QApplication::activeWindow();
}

}  // namespace

// ============================================================ run time ====

int InitCVIRTE(int argc, char **argv) {
    // QApplication keeps a reference to argc and the argv pointers for its whole life, hence the
    // statics. The caller's arguments are not passed on, so Qt does not pick options out of the
    // program's command line.
    static int s_argc = 1;
    static char s_name[] = "quaydesk";
    static char *s_argv[] = {s_name, nullptr};
    (void)argc;
    (void)argv;
    if (!QApplication::instance()) {
        g_app = new QApplication(s_argc, s_argv);
        g_ownApp = true;
    } else {
        // An application that already exists is used as it is. If it is not a QApplication the
        // cast gives null and 0 reports the failure, since widgets need one.
        g_app = qobject_cast<QApplication *>(QApplication::instance());
        if (!g_app) return 0;
    }
    QApplication::setApplicationName("Quaydesk");
    // Panels are hidden and shown at will, and hiding the last one must not end the event loop;
    // that is left to QuitUserInterface.
    QApplication::setQuitOnLastWindowClosed(false);
    // This and the objects below are made only when missing, so a second call keeps the running
    // clock, the filter and the scheduler.
    if (!g_realClock.isValid()) g_realClock.start();
    if (!g_filter) g_filter = new EventFilter();
    if (!g_scheduler) {
        g_scheduler = new QTimer();
        g_scheduler->setSingleShot(true);
        g_scheduler->setTimerType(Qt::PreciseTimer);
        QObject::connect(g_scheduler, &QTimer::timeout, []() { RunDueTimers(); });
    }
    return 1;
}

void CloseCVIRTE(void) {
    // Has to come first: the widgets must be destroyed while the application and the event filter
    // still exist.
    ToolkitResetAll();
    delete g_scheduler;
    g_scheduler = nullptr;
    delete g_filter;
    g_filter = nullptr;
    if (g_ownApp) {
        delete g_app;
        g_ownApp = false;
    }
    g_app = nullptr;
}

// Blocks until QuitUserInterface is called and returns its code, or -1 when InitCVIRTE has not
// succeeded.
int RunUserInterface(void) {
    if (!g_app) return -1;
    ArmScheduler();
    // A quit asked for before the loop started (or from a nested loop)
    // still ends it.
    QTimer::singleShot(0, []() {
        if (g_quitRequested) QApplication::exit(g_quitCode);
    });
    int code = QApplication::exec();
    // Cleared so that a later run does not end at once.
    g_quitRequested = false;
    return code;
}

int QuitUserInterface(int code) {
    g_quitCode = code;
    // QApplication::exit has no effect while no event loop runs, so the request is kept for
    // RunUserInterface.
    g_quitRequested = true;
    QApplication::exit(code);
    return 0;
}

int ProcessSystemEvents(void) {
    if (!g_app) return 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Run directly as well, because on the fake clock no scheduler is armed and this is the only
    // place where timers tick. It also means callbacks can run inside any function that calls this
    // one.
    RunDueTimers();
    return 0;
}

int ProcessDrawEvents(void) {
    if (!g_app) return 0;
    // Keyboard and mouse events stay queued for a later call. The scheduler's timeout is not user
    // input, so on the real clock a timer may still tick here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 0;
}

// Waits while events and timers go on. Callbacks can run meanwhile, so the caller has to expect
// panels and controls to have changed on return.
int Delay(double seconds) {
    double end = Timer() + seconds;
    if (g_fakeClock) {
        // On the fake clock a delay moves time itself, in 1 ms steps, so
        // that the ticks due meanwhile run in order.
        while (g_fakeSeconds + 1e-9 < end) {
            double step = end - g_fakeSeconds;
            if (step > 0.001) step = 0.001;
            g_fakeSeconds += step;
            ProcessSystemEvents();
        }
        return 0;
    }
    for (;;) {
        // Done before the time is checked, so even a delay of 0 handles the pending events once.
        ProcessSystemEvents();
        double left = end - Timer();
        if (left <= 0) break;
        // Sleeps in slices of 1 ms so that events are served promptly, and takes the exact
        // remainder once 2 ms or less are left.
        QThread::usleep(static_cast<unsigned long>(left > 0.002 ? 1000 : left * 1e6));
    }
    return 0;
}

// Seconds, with fractions, on the clock in use. The real clock counts from its first start and
// does not follow changes of the system time.
double Timer(void) {
    if (g_fakeClock) return g_fakeSeconds;
    if (!g_realClock.isValid()) g_realClock.start();
    return g_realClockOffset + g_realClock.nsecsElapsed() / 1e9;
}

// =============================================================== panels ====

int LoadPanel(int parent, const char *file, int resource) {
    (void)parent;
    (void)file;
    // Failures are negative: -1 no application, -2 no such panel or no builder, -3 nothing built,
    // -4 a control missing from the design. Success returns a handle of 1 or more. The panel is
    // not shown until DisplayPanel or InstallPopup.
    if (!g_app) return -1;
    const PanelDesc *d = FindPanelDesc(resource);
    if (!d || !d->create) return -2;
    QWidget *content = d->create();
    if (!content) return -3;

    Panel p;
    // The vector keeps its holes, so its size always gives the next free index.
    p.handle = static_cast<int>(g_panels.size()) + 1;
    p.resource = resource;
    p.content = content;
    // A design laid out by positions keeps its designed size.
    if (!content->layout()) content->setMinimumSize(content->size());
    if (d->menu) {
        auto *window = new QWidget();
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Adding content to the layout makes it a child of window, so deleting the window removes
        // it as well.
        layout->addWidget(content);
        p.window = window;
        p.menuBar = BuildMenuBar(p, *d);
        layout->setMenuBar(MenuBarOf(p.menuBar)->bar);
        window->adjustSize();  // the size it will show with, menu bar included
    } else {
        p.window = content;
    }
    p.window->setWindowFlag(Qt::Window, true);
    p.window->setWindowTitle(Latin(d->title));
    p.window->setAccessibleName(Latin(d->title));
    // How the event filter gets from a window back to its panel.
    p.window->setProperty("qdWindowOf", p.handle);
    p.window->installEventFilter(g_filter);
    if (d->callback) {
        const CallbackEntry *e = FindCallback(d->callback);
        // A callback name that is not registered under the right kind is no error: the panel loads
        // and its events go nowhere.
        if (e && e->kind == CALLBACK_PANEL) p.callback = e->panel;
    }
    for (int i = 0; i < d->controlCount; ++i) {
        const ControlDesc &cd = d->controls[i];
        Control c;
        c.id = cd.control;
        if (cd.callback) {
            const CallbackEntry *e = FindCallback(cd.callback);
            if (e && e->kind == CALLBACK_CONTROL) c.callback = e->control;
        }
        if (cd.kind == CTRL_WIDGET) {
            c.widget = content->findChild<QWidget *>(Latin(cd.objectName));
            // findChild looks only below content, so a control that names the root widget itself
            // needs this second test.
            if (!c.widget && content->objectName() == Latin(cd.objectName)) c.widget = content;
            // A misnamed control fails the whole load, so a mismatch between table and design
            // shows at once and not as a control that never responds.
            if (!c.widget) {
                std::fprintf(stderr, "panel %d: no control named %s\n", resource, cd.objectName);
                delete p.window;
                return -4;
            }
        }
        p.controls.push_back(c);
    }
    g_panels.push_back(p);
    // From here on the stored copy is used: the due times, LED flags and painted colours set below
    // have to land in the elements that the lookups return, not in the local p.
    Panel &stored = g_panels.back();
    for (size_t i = 0; i < stored.controls.size(); ++i) {
        Control &c = stored.controls[i];
        // The two lists run in step, because the loop above adds one control for each row or gives
        // up.
        const ControlDesc &cd = d->controls[i];
        if (cd.kind == CTRL_TIMER) {
            AddTimer(stored, c, cd.timerMs > 0 ? cd.timerMs : 100);
        } else {
            Connect(stored, c);
            // An LED is a label whose design carries the property "led"; it is painted now so that
            // it shows its off colour from the start.
            c.isLed = IsLed(c.widget);
            if (c.isLed) PaintLed(c);
        }
    }
    ArmScheduler();
    return stored.handle;
}

// A panel placed beyond the screen (a smaller screen than the one its
// position was made on) is brought back within it when shown.
void KeepOnScreen(Panel &p) {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QRect g = p.window->geometry();
    // On a screen spanning 0 to 1279, a panel 400 wide placed at 1500 moves to 1279 - 400 = 879.
    // The inner qMax covers a panel wider than the screen, which is put at the left edge. The next
    // line does the same for the height.
    int left = qBound(area.left(), g.left(), qMax(area.left(), area.right() - g.width()));
    int top = qBound(area.top(), g.top(), qMax(area.top(), area.bottom() - g.height()));
    if (left != g.left() || top != g.top()) {
        // Keeps the correction from being reported as a move by the user.
        p.lastSetPos = QPoint(left, top);
        p.window->setGeometry(left, top, g.width(), g.height());
    }
}

// Also brings a panel that is already showing to the front.
int DisplayPanel(int panel) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    KeepOnScreen(*p);
    p->window->show();
    p->window->raise();
    return 0;
}

int HidePanel(int panel) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    // A pop-up that is hidden is removed, wherever it stands among the others.
    for (size_t i = 0; i < g_modalStack.size();)
        if (g_modalStack[i] == panel)
            g_modalStack.erase(g_modalStack.begin() + static_cast<long>(i));
        else
            ++i;
    // Modality is taken back so that a later DisplayPanel shows an ordinary window that does not
    // block the others.
    if (p->modal) {
        p->window->setWindowModality(Qt::NonModal);
        p->modal = false;
    }
    p->window->hide();
    return 0;
}

// Takes the panel out of the modal stack, the menu bars and the timers before its own handle is
// cleared. The entry stays in g_panels as a hole, so the other handles keep their meaning.
int DiscardPanel(int panel) {
    Panel *p = PanelOf(panel);
    if (!p) return -1;
    for (size_t i = 0; i < g_modalStack.size();)
        if (g_modalStack[i] == panel)
            g_modalStack.erase(g_modalStack.begin() + static_cast<long>(i));
        else
            ++i;
    if (p->menuBar) {
        MenuBar *m = MenuBarOf(p->menuBar);
        // Stops the menu actions, which look their item up through this handle.
        if (m) m->handle = 0;
    }
    for (size_t i = 0; i < g_timers.size();)
        if (g_timers[i].panel == panel)
            g_timers.erase(g_timers.begin() + static_cast<long>(i));
        else
            ++i;
    // Fetched before the entry is emptied; the pointer is all that is needed for the rest.
    QWidget *w = p->window;
    p->handle = 0;
    p->controls.clear();
    if (w) {
        w->hide();
        // Deletion is put off because the call may come from a callback raised by one of this
        // window's own widgets, which Qt is still working on.
        w->deleteLater();
    }
    return 0;
}

// Does not wait for the user: it returns at once, and the panel stays modal until HidePanel,
// RemovePopup or DiscardPanel takes it off the stack.
int InstallPopup(int panel) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    p->modal = true;
    g_modalStack.push_back(panel);
    // Set before show(), since Qt applies modality when a window is shown.
    p->window->setWindowModality(Qt::ApplicationModal);
    p->window->show();
    p->window->raise();
    return 0;
}

// Removes the newest pop-up, or all of them when all is not 0. The result is -1 when none was
// open.
int RemovePopup(int all) {
    int removed = 0;
    while (!g_modalStack.empty()) {
        int h = g_modalStack.back();
        g_modalStack.pop_back();
        Panel *p = PanelOf(h);
        if (p && p->window) {
            p->window->hide();
            p->window->setWindowModality(Qt::NonModal);
            p->modal = false;
        }
        ++removed;
        if (!all) break;
    }
    return removed ? 0 : -1;
}

int SetPanelPos(int panel, int top, int left) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    QRect g = p->window->geometry();
    // Recorded before the window moves, so that the move event it causes is recognised as the
    // program's own. The size is passed back unchanged, because setGeometry places the client area
    // while move() would place the frame.
    p->lastSetPos = QPoint(left, top);
    p->window->setGeometry(left, top, g.width(), g.height());
    return 0;
}

// An unknown panel or attribute gives -1 and leaves *value as it was. ATTR_DIMMED is the reverse
// of Qt's enabled flag, here and in the functions for controls and menus.
int GetPanelAttribute(int panel, int attribute, int *value) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window || !value) return -1;
    QRect g = p->window->geometry();
    switch (attribute) {
        case ATTR_TOP: *value = g.top(); return 0;
        case ATTR_LEFT: *value = g.left(); return 0;
        // The whole client area, menu bar included, so that top + height is
        // the panel's bottom edge.
        case ATTR_WIDTH: *value = g.width(); return 0;
        case ATTR_HEIGHT: *value = g.height(); return 0;
        case ATTR_VISIBLE: *value = p->window->isVisible() ? 1 : 0; return 0;
        case ATTR_DIMMED: *value = p->window->isEnabled() ? 0 : 1; return 0;
        default: return -1;
    }
}

int GetPanelAttribute(int panel, int attribute, char *text, int size) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    if (attribute != ATTR_TITLE) return -1;
    CopyText(text, size, p->window->windowTitle());
    return 0;
}

int SetPanelAttribute(int panel, int attribute, int value) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    QRect g = p->window->geometry();
    switch (attribute) {
        case ATTR_TOP: return SetPanelPos(panel, value, g.left());
        case ATTR_LEFT: return SetPanelPos(panel, g.top(), value);
        case ATTR_WIDTH:
            // Width and height are set on the content and the window is then fitted round it.
            // Reading them returns the whole window, so with a menu bar of 24 pixels a height set
            // to 600 reads back as 624.
            p->content->setFixedWidth(value);
            p->window->adjustSize();
            return 0;
        case ATTR_HEIGHT:
            p->content->setFixedHeight(value);
            p->window->adjustSize();
            return 0;
        // Goes through the two functions so that a panel is brought back onto the screen when
        // shown and loses its modality when hidden.
        case ATTR_VISIBLE: return value ? DisplayPanel(panel) : HidePanel(panel);
        case ATTR_DIMMED: p->window->setEnabled(!value); return 0;
        default: return -1;
    }
}

int SetPanelAttribute(int panel, int attribute, const char *text) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window || attribute != ATTR_TITLE) return -1;
    p->window->setWindowTitle(Latin(text));
    return 0;
}

// Replaces the callback the table gave the control, for timers too; null silences it. Only the
// data pointer is kept, so what it points to has to outlive the control or the next install.
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData) {
    Control *c = CtrlOf(panel, control);
    if (!c) return -1;
    c->callback = callback;
    c->callbackData = callbackData;
    return 0;
}

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *) {
    Panel *p = PanelOf(panel);
    if (!p) return -1;
    // A null callback also changes the close box: the event filter then lets Qt close the window.
    p->callback = callback;
    return 0;
}

// ============================================================= controls ====

namespace {

// Writes a number to whatever kind of widget the control has. The numeric SetCtrlVal functions and
// UserSetCtrlVal end here. Kinds that cannot show a number give -1.
int SetNumeric(Control *c, double v) {
    QWidget *w = c->widget;
    if (!w) return -1;
    // A value set by the program must not come back as if the user had changed it. The block lasts
    // until the function returns.
    QSignalBlocker block(w);
    // Tested before the widget kinds, because an LED is a QLabel and would otherwise get the
    // number as its text.
    if (c->isLed) {
        c->ledValue = v != 0 ? 1 : 0;
        PaintLed(*c);
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        s->setValue(static_cast<int>(v));
    } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
        d->setValue(v);
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // A plain button has no value: the call succeeds and changes nothing.
        if (b->isCheckable()) b->setChecked(v != 0);
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // A ring is set by the value stored with an item, not by its position. The first match is
        // taken, and without a match the choice stays and -1 is returned.
        for (int i = 0; i < cb->count(); ++i)
            if (cb->itemData(i).toInt() == static_cast<int>(v)) {
                cb->setCurrentIndex(i);
                return 0;
            }
        return -1;
    } else if (auto *pb = qobject_cast<QProgressBar *>(w)) {
        SetGauge(pb, static_cast<int>(v));
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        sl->setValue(static_cast<int>(v));
    } else if (auto *lcd = qobject_cast<QLCDNumber *>(w)) {
        lcd->display(v);
    } else if (auto *lbl = qobject_cast<QLabel *>(w)) {
        // Whole numbers are written without a fraction or exponent: 42.0 reads "42", 42.5 reads
        // "42.5". Other values get six significant digits.
        lbl->setText(v == std::floor(v) ? QString::number(static_cast<long long>(v)) : QString::number(v));
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        le->setText(QString::number(v));
    } else {
        return -1;
    }
    return 0;
}

// The counterpart of SetNumeric. A ring or list gives the value stored with the chosen item, or 0
// when nothing is chosen; a gauge gives the raw value, even beyond its range; text that is not a
// number gives 0. False means the widget is gone or has no numeric value, and *v is then left
// alone.
bool GetNumeric(Control *c, double *v) {
    QWidget *w = c->widget;
    if (!w) return false;
    if (c->isLed)
        *v = c->ledValue;
    else if (auto *s = qobject_cast<QSpinBox *>(w))
        *v = s->value();
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        *v = d->value();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        *v = b->isChecked() ? 1 : 0;
    else if (auto *cb = qobject_cast<QComboBox *>(w))
        *v = cb->currentIndex() >= 0 ? cb->currentData().toInt() : 0;
    else if (auto *pb = qobject_cast<QProgressBar *>(w))
        *v = pb->property("rawValue").toInt();
    else if (auto *sl = qobject_cast<QSlider *>(w))
        *v = sl->value();
    else if (auto *lcd = qobject_cast<QLCDNumber *>(w))
        *v = lcd->value();
    else if (auto *l = qobject_cast<QListWidget *>(w))
        *v = l->currentItem() ? l->currentItem()->data(Qt::UserRole).toInt() : 0;
    else if (auto *le = qobject_cast<QLineEdit *>(w))
        *v = le->text().toDouble();
    else if (auto *lbl = qobject_cast<QLabel *>(w))
        *v = lbl->text().toDouble();
    else
        return false;
    return true;
}

}  // namespace

int SetCtrlVal(int panel, int control, int value) {
    Control *c = CtrlOf(panel, control);
    return c ? SetNumeric(c, value) : -1;
}
// The wider types pass through double, which holds every 32-bit integer exactly, so 4294967295
// reaches a label unchanged. A 64-bit long above 2^53 may be rounded.
int SetCtrlVal(int panel, int control, unsigned int value) {
    Control *c = CtrlOf(panel, control);
    return c ? SetNumeric(c, static_cast<double>(value)) : -1;
}
int SetCtrlVal(int panel, int control, long value) {
    Control *c = CtrlOf(panel, control);
    return c ? SetNumeric(c, static_cast<double>(value)) : -1;
}
int SetCtrlVal(int panel, int control, unsigned long value) {
    Control *c = CtrlOf(panel, control);
    return c ? SetNumeric(c, static_cast<double>(value)) : -1;
}
int SetCtrlVal(int panel, int control, double value) {
    Control *c = CtrlOf(panel, control);
    return c ? SetNumeric(c, value) : -1;
}

// Sets a control's text; null clears it. On a button the text is its caption. Spin boxes, rings
// and gauges take no text and give -1.
int SetCtrlVal(int panel, int control, const char *text) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    QSignalBlocker block(w);
    QString t = Latin(text);
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(t);
    else if (auto *le = qobject_cast<QLineEdit *>(w))
        le->setText(t);
    else if (auto *pt = qobject_cast<QPlainTextEdit *>(w))
        pt->setPlainText(t);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(t);
    else
        return -1;
    return 0;
}

// The fraction is cut off, so 2.7 reads as 2 and -2.7 as -2. The detour through long long keeps a
// value above the int range from being an undefined conversion: 4294967295 reads as -1.
int GetCtrlVal(int panel, int control, int *value) {
    Control *c = CtrlOf(panel, control);
    double v = 0;
    if (!c || !value || !GetNumeric(c, &v)) return -1;
    *value = static_cast<int>(static_cast<long long>(v));
    return 0;
}

// The same detour in the other direction: a control showing -1 reads as 4294967295.
int GetCtrlVal(int panel, int control, unsigned int *value) {
    Control *c = CtrlOf(panel, control);
    double v = 0;
    if (!c || !value || !GetNumeric(c, &v)) return -1;
    *value = static_cast<unsigned int>(static_cast<long long>(v));
    return 0;
}

int GetCtrlVal(int panel, int control, double *value) {
    Control *c = CtrlOf(panel, control);
    // GetNumeric writes straight to the caller's variable, which keeps its old value on failure.
    if (!c || !value || !GetNumeric(c, value)) return -1;
    return 0;
}

// Reads from the same kinds of widget that the text form of SetCtrlVal writes to. The text is cut
// to size - 1 characters.
int GetCtrlVal(int panel, int control, char *text, int size) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    if (auto *l = qobject_cast<QLabel *>(w))
        CopyText(text, size, l->text());
    else if (auto *le = qobject_cast<QLineEdit *>(w))
        CopyText(text, size, le->text());
    else if (auto *pt = qobject_cast<QPlainTextEdit *>(w))
        CopyText(text, size, pt->toPlainText());
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        CopyText(text, size, b->text());
    else
        return -1;
    return 0;
}

namespace {

// A widget has a single style sheet and setting it replaces the old one, so both remembered
// colours are written together each time. Setting only the new one would lose the other.
void ApplyColors(QWidget *w) {
    QString css;
    QVariant fg = w->property("qdTextColor"), bg = w->property("qdBgColor");
    if (fg.isValid()) css += QString("color: %1;").arg(ColorName(fg.toInt()));
    if (bg.isValid()) {
        // The transparent value is no colour to be split into red, green and blue, so it gets its
        // own rule.
        int b = bg.toInt();
        css += b == VAL_TRANSPARENT ? QString("background: transparent;")
                                    : QString("background-color: %1;").arg(ColorName(b));
    }
    w->setStyleSheet(css);
}

QWidget *LabelWidgetFor(QWidget *w) {
    // A control's visible label: its own text, or a buddy label that
    // names it, or its group box title.
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QGroupBox *>(w) || qobject_cast<QLabel *>(w)) return w;
    // The design names a separate label in the property labelWidget. It is searched for in the
    // whole window, since it need not share the control's parent. Null means the control has no
    // visible label.
    QVariant buddy = w->property("labelWidget");
    if (buddy.isValid() && w->parentWidget()) {
        QWidget *l = w->window()->findChild<QWidget *>(buddy.toString());
        if (l) return l;
    }
    return nullptr;
}

}  // namespace

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    Control *c = CtrlOf(panel, control);
    if (!c) return -1;
    // Timers have no widget, so they are dealt with first. Other attributes than these two are
    // refused.
    if (c->isTimer) {
        if (attribute == ATTR_ENABLED) {
            c->timerEnabled = value != 0;
            // A fresh due time, or a timer disabled for a while would be overdue and tick the
            // moment it is enabled.
            if (c->timerEnabled) c->nextDue = GridAfter(Timer(), c->intervalS);
            ArmScheduler();
            return 0;
        }
        if (attribute == ATTR_INTERVAL_MS) {
            // An interval of 0 makes the timer due on every pass.
            c->intervalS = value / 1000.0;
            c->nextDue = GridAfter(Timer(), c->intervalS);
            ArmScheduler();
            return 0;
        }
        return -1;
    }
    QWidget *w = c->widget;
    if (!w) return -1;
    switch (attribute) {
        // QWidget's dimming reaches the children as well, so dimming a group box dims what is
        // inside it.
        case ATTR_DIMMED: w->setEnabled(!value); return 0;
        case ATTR_VISIBLE: w->setVisible(value != 0); return 0;
        // Positions are relative to the parent widget, not to the screen or always to the panel.
        case ATTR_TOP: w->move(w->x(), value); return 0;
        case ATTR_LEFT: w->move(value, w->y()); return 0;
        case ATTR_WIDTH: w->resize(value, w->height()); return 0;
        case ATTR_HEIGHT: w->resize(w->width(), value); return 0;
        case ATTR_ON_COLOR:
            // The new colour shows at once only when the lamp is in the matching state; otherwise
            // it waits for the next change of value.
            c->onColor = value;
            PaintLed(*c);
            return 0;
        case ATTR_OFF_COLOR:
            c->offColor = value;
            PaintLed(*c);
            return 0;
        case ATTR_TEXT_COLOR:
            // Kept as a property, both for ApplyColors to combine with the background and for
            // GetCtrlAttribute to read back.
            w->setProperty("qdTextColor", value);
            ApplyColors(w);
            return 0;
        case ATTR_TEXT_BGCOLOR:
            w->setProperty("qdBgColor", value);
            ApplyColors(w);
            return 0;
        // For gauges and the two kinds of spin box; other controls give -1.
        case ATTR_MAX_VALUE:
            if (auto *pb = qobject_cast<QProgressBar *>(w))
                pb->setMaximum(value);
            else if (auto *s = qobject_cast<QSpinBox *>(w))
                s->setMaximum(value);
            else if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
                d->setMaximum(value);
            else
                return -1;
            return 0;
        default:
            // Display attributes the program keeps for itself; they show through
            // the style sheet (e.g. QPushButton[attr610="0"]).
            c->storedAttrs[attribute] = value;
            w->setProperty(QString("attr%1").arg(attribute).toLatin1().constData(), value);
            // Qt does not look at style sheet selectors again when a property changes; unpolish
            // and polish make it do so.
            w->style()->unpolish(w);
            w->style()->polish(w);
            return 0;
    }
}

int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    Control *c = CtrlOf(panel, control);
    if (!c) return -1;
    // Only this attribute is in seconds: 0.25 is the same as 250 for ATTR_INTERVAL_MS. The rest
    // lose their fraction and go to the integer form, which also handles the timers' other
    // attributes.
    if (c->isTimer && attribute == ATTR_INTERVAL) {
        c->intervalS = value;
        c->nextDue = GridAfter(Timer(), c->intervalS);
        ArmScheduler();
        return 0;
    }
    return SetCtrlAttribute(panel, control, attribute, static_cast<int>(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *text) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || attribute != ATTR_LABEL_TEXT) return -1;
    // May be null. The casts below then give null too, and the text is kept in a property where
    // GetCtrlAttribute finds it.
    QWidget *lw = LabelWidgetFor(w);
    QString t = Latin(text);
    if (auto *b = qobject_cast<QAbstractButton *>(lw))
        b->setText(t);
    else if (auto *g = qobject_cast<QGroupBox *>(lw))
        g->setTitle(t);
    else if (auto *l = qobject_cast<QLabel *>(lw))
        l->setText(t);
    else
        w->setProperty("qdLabel", t);
    // Set on the control itself and not on its label, so that a screen reader names the control:
    // "&Send" becomes "Send".
    w->setAccessibleName(QString(t).remove('&').trimmed());
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value) {
    Control *c = CtrlOf(panel, control);
    if (!c || !value) return -1;
    if (c->isTimer) {
        // The half added for the interval rounds it to the nearest millisecond: 1005 ms is kept as
        // 1.005 s, and times 1000 that comes out just under 1005, which a plain cast would turn
        // into 1004.
        if (attribute == ATTR_ENABLED)
            *value = c->timerEnabled ? 1 : 0;
        else if (attribute == ATTR_INTERVAL_MS)
            *value = static_cast<int>(c->intervalS * 1000.0 + 0.5);
        else
            return -1;
        return 0;
    }
    QWidget *w = c->widget;
    if (!w) return -1;
    switch (attribute) {
        case ATTR_DIMMED: *value = w->isEnabled() ? 0 : 1; return 0;
        case ATTR_VISIBLE:
            *value = w->isVisibleTo(w->parentWidget() ? w->parentWidget() : w) ? 1 : 0;
            // A control inside a panel reports its own show or hide flag, so it still reads as
            // visible while the panel around it is hidden.
            if (!w->parentWidget())
                *value = w->isVisible() ? 1 : 0;
            else
                *value = w->isHidden() ? 0 : 1;
            return 0;
        case ATTR_TOP: *value = w->y(); return 0;
        case ATTR_LEFT: *value = w->x(); return 0;
        case ATTR_WIDTH: *value = w->width(); return 0;
        case ATTR_HEIGHT: *value = w->height(); return 0;
        case ATTR_ON_COLOR: *value = c->onColor; return 0;
        case ATTR_OFF_COLOR: *value = c->offColor; return 0;
        // These are the colours set by the program. Until one is set, black text on white is
        // reported, whatever the widget's style draws.
        case ATTR_TEXT_COLOR:
            *value = w->property("qdTextColor").isValid() ? w->property("qdTextColor").toInt() : VAL_BLACK;
            return 0;
        case ATTR_TEXT_BGCOLOR:
            *value = w->property("qdBgColor").isValid() ? w->property("qdBgColor").toInt() : VAL_WHITE;
            return 0;
        default: {
            // Other attributes can be read only after they have been set; before that the result
            // is -1.
            auto it = c->storedAttrs.find(attribute);
            if (it == c->storedAttrs.end()) return -1;
            *value = it->second;
            return 0;
        }
    }
}

// Follows the same path as the setter: own text, group title, named label, and last the text kept
// in the property.
int GetCtrlAttribute(int panel, int control, int attribute, char *text, int size) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || attribute != ATTR_LABEL_TEXT) return -1;
    QWidget *lw = LabelWidgetFor(w);
    if (auto *b = qobject_cast<QAbstractButton *>(lw))
        CopyText(text, size, b->text());
    else if (auto *g = qobject_cast<QGroupBox *>(lw))
        CopyText(text, size, g->title());
    else if (auto *l = qobject_cast<QLabel *>(lw))
        CopyText(text, size, l->text());
    else
        CopyText(text, size, w->property("qdLabel").toString());
    return 0;
}

// ---------------------------------------------------------- list, ring ----

int GetCtrlIndex(int panel, int control, int *index) {
    // The index is -1 when nothing is chosen, although the call itself succeeds.
    QWidget *w = WidgetOf(panel, control);
    if (!w || !index) return -1;
    if (auto *cb = qobject_cast<QComboBox *>(w))
        *index = cb->currentIndex();
    else if (auto *l = qobject_cast<QListWidget *>(w))
        *index = l->currentRow();
    else
        return -1;
    return 0;
}

int SetCtrlIndex(int panel, int control, int index) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    QSignalBlocker block(w);
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // An index out of range is refused and the present choice stays; -1 cannot be used to
        // clear it.
        if (index < 0 || index >= cb->count()) return -1;
        cb->setCurrentIndex(index);
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        if (index < 0 || index >= l->count()) return -1;
        l->setCurrentRow(index);
    } else {
        return -1;
    }
    return 0;
}

int GetNumListItems(int panel, int control, int *count) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !count) return -1;
    if (auto *cb = qobject_cast<QComboBox *>(w))
        *count = cb->count();
    else if (auto *l = qobject_cast<QListWidget *>(w))
        *count = l->count();
    else
        return -1;
    return 0;
}

// Gives an item's text; its stored value comes from GetValueFromIndex with the same index. A bad
// index gives -1 and leaves the buffer alone.
int GetLabelFromIndex(int panel, int control, int index, char *label, int size) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        if (index < 0 || index >= cb->count()) return -1;
        CopyText(label, size, cb->itemText(index));
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        if (index < 0 || index >= l->count()) return -1;
        CopyText(label, size, l->item(index)->text());
    } else {
        return -1;
    }
    return 0;
}

// The value is the number passed to InsertListItem or ReplaceListItem. A ring's default data role
// is the same UserRole that lists use explicitly.
int GetValueFromIndex(int panel, int control, int index, int *value) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !value) return -1;
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        if (index < 0 || index >= cb->count()) return -1;
        *value = cb->itemData(index).toInt();
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        if (index < 0 || index >= l->count()) return -1;
        *value = l->item(index)->data(Qt::UserRole).toInt();
    } else {
        return -1;
    }
    return 0;
}

int InsertListItem(int panel, int control, int index, const char *label, int value) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    QSignalBlocker block(w);
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // An index out of range, such as -1, appends instead of failing.
        if (index < 0 || index > cb->count()) index = cb->count();
        cb->insertItem(index, Latin(label), value);
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        if (index < 0 || index > l->count()) index = l->count();
        auto *item = new QListWidgetItem(Latin(label));
        item->setData(Qt::UserRole, value);
        if (l->property("checkable").toBool()) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Qt draws a check box only for an item that has a check state, so one is set from the
            // start. The flag alone would show nothing.
            item->setCheckState(Qt::Unchecked);
        }
        // The list takes ownership of the item here.
        l->insertItem(index, item);
    } else {
        return -1;
    }
    return 0;
}

int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    QSignalBlocker block(w);
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // Unlike an insertion, a replacement needs an existing item. The check mark and the
        // selection of a list item stay as they were.
        if (index < 0 || index >= cb->count()) return -1;
        cb->setItemText(index, Latin(label));
        cb->setItemData(index, value);
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        if (index < 0 || index >= l->count()) return -1;
        l->item(index)->setText(Latin(label));
        l->item(index)->setData(Qt::UserRole, value);
    } else {
        return -1;
    }
    return 0;
}

int DeleteListItem(int panel, int control, int index, int count) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    QSignalBlocker block(w);
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // A negative count means everything from index on. The item at index is removed over and
        // over because the later ones move up, and the second loop condition stops a count that is
        // too large: 5 items, index 3 and count 4 remove two.
        int n = count < 0 ? cb->count() - index : count;
        for (int i = 0; i < n && index < cb->count(); ++i) cb->removeItem(index);
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        int n = count < 0 ? l->count() - index : count;
        // takeItem hands the item back to the caller, who has to delete it.
        for (int i = 0; i < n && index < l->count(); ++i) delete l->takeItem(index);
    } else {
        return -1;
    }
    return 0;
}

int ClearListCtrl(int panel, int control) { return DeleteListItem(panel, control, 0, -1); }

int CheckListItem(int panel, int control, int index, int checked) {
    auto *l = qobject_cast<QListWidget *>(WidgetOf(panel, control));
    if (!l || index < 0 || index >= l->count()) return -1;
    // Keeps a mark set by the program from coming back as a change by the user.
    QSignalBlocker block(l);
    QListWidgetItem *item = l->item(index);
    // Makes the item checkable even in a list whose design does not ask for it.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return 0;
}

// An item that has no check box counts as unchecked.
int IsListItemChecked(int panel, int control, int index, int *checked) {
    auto *l = qobject_cast<QListWidget *>(WidgetOf(panel, control));
    if (!l || !checked || index < 0 || index >= l->count()) return -1;
    *checked = l->item(index)->checkState() == Qt::Checked ? 1 : 0;
    return 0;
}

// ------------------------------------------------------------ text box ----

int ResetTextBox(int panel, int control, const char *text) {
    auto *t = qobject_cast<QPlainTextEdit *>(WidgetOf(panel, control));
    if (!t) return -1;
    QSignalBlocker block(t);
    // Replaces the whole text; null empties the box.
    t->setPlainText(Latin(text));
    return 0;
}

int InsertTextBoxLine(int panel, int control, int line, const char *text) {
    auto *t = qobject_cast<QPlainTextEdit *>(WidgetOf(panel, control));
    if (!t) return -1;
    QSignalBlocker block(t);
    QStringList lines = t->toPlainText().split('\n');
    // Splitting an empty text gives one empty line. Without this, inserting "A" into an empty box
    // would leave a blank line below it.
    if (t->toPlainText().isEmpty()) lines.clear();
    // A line number out of range appends.
    if (line < 0 || line > lines.size()) line = static_cast<int>(lines.size());
    lines.insert(line, Latin(text));
    // The box is refilled as a whole, which puts the cursor back to the start and drops the undo
    // history.
    t->setPlainText(lines.join('\n'));
    return 0;
}

int DeleteTextBoxLine(int panel, int control, int line) {
    auto *t = qobject_cast<QPlainTextEdit *>(WidgetOf(panel, control));
    if (!t) return -1;
    QSignalBlocker block(t);
    QStringList lines = t->toPlainText().split('\n');
    if (t->toPlainText().isEmpty()) lines.clear();
    // Out of range is an error here, unlike in InsertTextBoxLine, where it means the end.
    if (line < 0 || line >= lines.size()) return -1;
    lines.removeAt(line);
    t->setPlainText(lines.join('\n'));
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int *count) {
    auto *t = qobject_cast<QPlainTextEdit *>(WidgetOf(panel, control));
    if (!t || !count) return -1;
    *count = t->toPlainText().isEmpty() ? 0 : t->document()->blockCount();
    return 0;
}

int GetTextBoxLine(int panel, int control, int line, char *text, int size) {
    auto *t = qobject_cast<QPlainTextEdit *>(WidgetOf(panel, control));
    if (!t) return -1;
    QTextBlock b = t->document()->findBlockByNumber(line);
    if (!b.isValid()) return -1;
    CopyText(text, size, b.text());
    return 0;
}

// ================================================================ menus ====

int GetPanelMenuBar(int panel) {
    Panel *p = PanelOf(panel);
    // 0 both for a panel without a menu bar and for an unknown one. No menu bar has handle 0, so
    // passing it on makes the attribute functions return -1.
    return p ? p->menuBar : 0;
}

int SetMenuBarAttribute(int menuBar, int item, int attribute, int value) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action) return -1;
    switch (attribute) {
        // setChecked does not emit triggered(), so a mark set by the program does not run the
        // item's callback.
        case ATTR_CHECKED: mi->action->setChecked(value != 0); return 0;
        case ATTR_DIMMED: mi->action->setEnabled(value == 0); return 0;
        case ATTR_VISIBLE: mi->action->setVisible(value != 0); return 0;
        default: return -1;
    }
}

int SetMenuBarAttribute(int menuBar, int item, int attribute, const char *text) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || attribute != ATTR_ITEM_NAME) return -1;
    // The text may carry '&' for the access key, and GetMenuBarAttribute returns it with the mark.
    mi->action->setText(Latin(text));
    return 0;
}

int GetMenuBarAttribute(int menuBar, int item, int attribute, int *value) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || !value) return -1;
    switch (attribute) {
        case ATTR_CHECKED: *value = mi->action->isChecked() ? 1 : 0; return 0;
        case ATTR_DIMMED: *value = mi->action->isEnabled() ? 0 : 1; return 0;
        case ATTR_VISIBLE: *value = mi->action->isVisible() ? 1 : 0; return 0;
        default: return -1;
    }
}

int GetMenuBarAttribute(int menuBar, int item, int attribute, char *text, int size) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || attribute != ATTR_ITEM_NAME) return -1;
    CopyText(text, size, mi->action->text());
    return 0;
}

// ============================================================== pop-ups ====

int MessagePopup(const char *title, const char *message) {
    PopupAnswer a;
    if (TakeAnswer(POPUP_MESSAGE, title, message, &a)) return 0;
    QMessageBox box(QMessageBox::Information, Latin(title), Latin(message), QMessageBox::Ok, PopupParent());
    box.setAccessibleName(Latin(title));
    box.exec();
    return 0;
}

int ConfirmPopup(const char *title, const char *message) {
    PopupAnswer a;
    if (TakeAnswer(POPUP_CONFIRM, title, message, &a)) return a.result ? 1 : 0;
    QMessageBox box(QMessageBox::Question, Latin(title), Latin(message), QMessageBox::Yes | QMessageBox::No,
                    PopupParent());
    // Enter without a choice means no. Anything but the Yes button, closing the box included,
    // returns 0.
    box.setDefaultButton(QMessageBox::No);
    box.setAccessibleName(Latin(title));
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

// Returns the number of the button pressed, 1 to 3. When reply is given an input line is added,
// and the buffer needs replyLength + 1 bytes, because the terminator comes after up to replyLength
// characters.
int GenericMessagePopup(const char *title, const char *message, const char *button1, const char *button2,
                        const char *button3, char *reply, int replyLength) {
    PopupAnswer a;
    if (TakeAnswer(POPUP_GENERIC, title, message, &a)) {
        if (reply && replyLength >= 0) {
            int n = static_cast<int>(a.reply.size());
            if (n > replyLength) n = replyLength;
            std::memcpy(reply, a.reply.data(), static_cast<size_t>(n));
            reply[n] = 0;
        }
        return a.result;
    }
    QDialog dlg(PopupParent());
    dlg.setWindowTitle(Latin(title));
    dlg.setAccessibleName(Latin(title));
    auto *layout = new QVBoxLayout(&dlg);
    auto *text = new QLabel(Latin(message), &dlg);
    text->setWordWrap(true);
    layout->addWidget(text);
    QLineEdit *edit = nullptr;
    if (reply) {
        edit = new QLineEdit(&dlg);
        // At least 1, so that the field stays usable; the copy below still keeps to replyLength.
        edit->setMaxLength(replyLength > 0 ? replyLength : 1);
        edit->setAccessibleName("Reply");
        text->setBuddy(edit);
        layout->addWidget(edit);
    }
    auto *row = new QHBoxLayout();
    row->addStretch();
    // Stands when the dialog is closed without a button, the same answer an unanswered scripted
    // pop-up gets.
    int result = 2;
    const char *labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        // A missing label leaves its button out but does not renumber the others: with only
        // button2 given, pressing it still returns 2.
        if (!labels[i] || !*labels[i]) continue;
        // "__" marks the access key in these labels and is taken out.
        auto *b = new QPushButton(Latin(labels[i]).remove("__"), &dlg);
        int code = i + 1;
        // The references stay valid because exec() returns before dlg and result go out of scope.
        QObject::connect(b, &QPushButton::clicked, [&dlg, &result, code]() {
            result = code;
            dlg.accept();
        });
        if (i == 0) b->setDefault(true);
        row->addWidget(b);
    }
    layout->addLayout(row);
    dlg.exec();
    if (reply) {
        // The reply is handed over whichever button was pressed, so the caller has to look at the
        // result first.
        QByteArray b = edit->text().toLatin1();
        int n = static_cast<int>(b.size());
        if (n > replyLength) n = replyLength;
        if (n < 0) n = 0;
        std::memcpy(reply, b.constData(), static_cast<size_t>(n));
        reply[n] = 0;
    }
    return result;
}

// path needs room for MAX_PATHNAME_LEN bytes. It is left unchanged when the user cancels.
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                    const char *title, int buttonLabel, char *path) {
    PopupAnswer a;
    if (TakeAnswer(POPUP_FILE_SELECT, title, defaultFileSpec, &a)) {
        if (path) CopyText(path, MAX_PATHNAME_LEN, QString::fromStdString(a.reply));
        return a.result;
    }
    // Types come separated by semicolons and Qt wants spaces: "*.cfg;*.txt" becomes "*.cfg *.txt".
    QString filter = Latin(fileTypeList).replace(';', ' ');
    QString dir = Latin(defaultDirectory);
    QString spec = Latin(defaultFileSpec);
    // A specification without a wildcard is a proposed file name: "/data" and "unit.cfg" open the
    // dialog on "/data/unit.cfg". One with a wildcard serves only as the filter.
    if (!spec.contains('*')) dir = dir.isEmpty() ? spec : dir + "/" + spec;
    QString chosen;
    QString filters = QString("Files (%1);;All files (*)").arg(filter.isEmpty() ? spec : filter);
    if (buttonLabel == VAL_SAVE_BUTTON)
        chosen = QFileDialog::getSaveFileName(PopupParent(), Latin(title), dir, filters);
    else
        chosen = QFileDialog::getOpenFileName(PopupParent(), Latin(title), dir, filters);
    if (chosen.isEmpty()) return VAL_NO_FILE_SELECTED;
    // Tells a caller that saves whether the chosen file would be replaced.
    bool existed = QFileInfo::exists(chosen);
    CopyText(path, MAX_PATHNAME_LEN, chosen);
    return existed ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

// ============================================================ utilities ====

void SetProjectDir(const char *directory) {
    // Null gives the current folder; a path longer than the buffer is cut.
    std::snprintf(g_projectDir, sizeof g_projectDir, "%s", directory ? directory : ".");
}

int GetProjectDir(char *directory) {
    if (!directory) return -1;
    // The caller's buffer must hold MAX_PATHNAME_LEN bytes.
    std::snprintf(directory, MAX_PATHNAME_LEN, "%s", g_projectDir);
    return 0;
}

int GetDrive(int *currentDrive, int *numberOfDrives) {
    if (currentDrive) *currentDrive = 0;
    if (numberOfDrives) *numberOfDrives = 0;
    return -1;  // no drive letters on this system
}

int GetFileInfo(const char *path, long *size) {
    // Returns 1 for a regular file and 0 for anything else, a folder included; the size is then
    // set to 0 instead of being left open. Paths are taken in the system's encoding, not as
    // Latin-1.
    QFileInfo fi(QString::fromLocal8Bit(path ? path : ""));
    if (!fi.exists() || !fi.isFile()) {
        if (size) *size = 0;
        return 0;
    }
    if (size) *size = static_cast<long>(fi.size());
    return 1;
}

int FileToArray(const char *path, void *array, int count) {
    if (!path || !array || count < 0) return -1;
    FILE *f = std::fopen(path, "rb");
    if (!f) return -1;
    // A file shorter than count is no error: the return value is the number of bytes read, and the
    // rest of the array is untouched.
    size_t n = std::fread(array, 1, static_cast<size_t>(count), f);
    // Read before fclose, after which the stream may not be used.
    int err = std::ferror(f);
    std::fclose(f);
    return err ? -2 : static_cast<int>(n);
}

int ArrayToFile(const char *path, const void *array, int count) {
    if (!path || !array || count < 0) return -1;
    // Opening empties an existing file, so its old contents are gone even when -2 is returned.
    FILE *f = std::fopen(path, "wb");
    if (!f) return -1;
    size_t n = std::fwrite(array, 1, static_cast<size_t>(count), f);
    // fclose counts too, since buffered data may fail to reach the disk only then.
    int bad = std::fclose(f) != 0 || n != static_cast<size_t>(count);
    return bad ? -2 : 0;
}

int DisableBreakOnLibraryErrors(void) {
    // The former setting is returned so that the caller can put it back afterwards.
    int was = g_breakOnErrors;
    g_breakOnErrors = 0;
    return was;
}

int EnableBreakOnLibraryErrors(void) {
    int was = g_breakOnErrors;
    g_breakOnErrors = 1;
    return was;
}

int GetSystemMetrics(int index) {
    // Only the height of the title bar is known; any other index gives 0.
    if (index != SM_CYCAPTION) return 0;
    if (g_captionOverride >= 0) return g_captionOverride;
    for (Panel &p : g_panels) {
        if (p.handle && p.window && p.window->isVisible()) {
            // The client area's top less the frame's top is the height of the real title bar. A
            // window without a frame gives 0, so the search goes on to the next panel and at last
            // to the style's own figure.
            int h = p.window->geometry().top() - p.window->frameGeometry().top();
            if (h > 0) return h;
        }
    }
    if (g_app) return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return 0;
}

// ========================================================= test support ====

void ToolkitUseFakeClock(double startSeconds) {
    g_fakeClock = true;
    g_fakeSeconds = startSeconds;
    // From here on real time must not cause ticks; they come only when a test lets events run.
    if (g_scheduler) g_scheduler->stop();
    for (TimerRef &t : g_timers) {
        Control *c = CtrlOf(t.panel, t.control);
        // Each timer gets one full interval from the start time, so a 50 ms timer started at 0
        // first ticks at 0.05, whatever its due time on the real clock was.
        if (c) c->nextDue = g_fakeSeconds + c->intervalS;
    }
}

// Moves the time only. The timers that have become due tick on the next call of
// ProcessSystemEvents.
void ToolkitAdvanceClock(double milliseconds) { g_fakeSeconds += milliseconds / 1000.0; }

void ToolkitSetRealClockOffset(double seconds) { g_realClockOffset = seconds; }

void ToolkitUseRealClock(void) {
    g_fakeClock = false;
    for (TimerRef &t : g_timers) {
        Control *c = CtrlOf(t.panel, t.control);
        // Due times from the fake clock mean nothing on the real one and could lie far ahead or
        // behind.
        if (c) c->nextDue = Timer() + c->intervalS;
    }
    ArmScheduler();
}

// For the fake clock. Time moves in steps of stepMs, the last one shorter: 25 ms in steps of 10 go
// as 10, 10 and 5. stepMs has to be above 0 or the loop does not end. A timer ticks at most once
// in each pass, so the step should not exceed the shortest interval whose every tick matters.
void ToolkitRunFor(double totalMs, double stepMs) {
    double done = 0;
    while (done < totalMs) {
        double step = stepMs < totalMs - done ? stepMs : totalMs - done;
        g_fakeSeconds += step / 1000.0;
        done += step;
        ProcessSystemEvents();
    }
}

void ToolkitScriptPopups(bool scripted) {
    g_scriptPopups = scripted;
    // Answers left over are dropped so that they do not turn up in a later script; the record of
    // pop-ups stays for reading.
    if (!scripted) g_answers.clear();
}

void ToolkitQueuePopupAnswer(const PopupAnswer &answer) { g_answers.push_back(answer); }
// Refers to the live record, which grows with the next scripted pop-up and is emptied by
// ToolkitClearPopups.
const std::vector<PopupRecord> &ToolkitPopups(void) { return g_popups; }
void ToolkitClearPopups(void) {
    g_popups.clear();
    g_answers.clear();
}

int UserSetCtrlVal(int panel, int control, int value) {
    return UserSetCtrlVal(panel, control, static_cast<double>(value));
}

// Plays the part of a user changing a value. SetNumeric blocks the widget's signals, so the events
// are raised here by hand, each of them once.
int UserSetCtrlVal(int panel, int control, double value) {
    Control *c = CtrlOf(panel, control);
    if (!c || SetNumeric(c, value) != 0) return -1;
    if (!c->widget || !c->widget->isEnabled()) return -1;
    if (auto *b = qobject_cast<QAbstractButton *>(c->widget.data())) {
        (void)b;
        // A button reports its click before the change, as it does when really pressed.
        Fire(panel, control, EVENT_LEFT_CLICK);
    }
    Fire(panel, control, EVENT_VAL_CHANGED);
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserSetCtrlVal(int panel, int control, const char *text) {
    QWidget *w = WidgetOf(panel, control);
    // The enabled test comes before the change, so a dimmed control keeps its text and raises
    // nothing.
    if (!w || !w->isEnabled() || SetCtrlVal(panel, control, text) != 0) return -1;
    Fire(panel, control, EVENT_VAL_CHANGED);
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserSetCtrlIndex(int panel, int control, int index) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled() || SetCtrlIndex(panel, control, index) != 0) return -1;
    // The row goes along as the event's first data value, as it does for a real change in a list.
    Fire(panel, control, EVENT_VAL_CHANGED, index);
    Fire(panel, control, EVENT_COMMIT, index);
    return 0;
}

int UserCheckListItem(int panel, int control, int index, int checked) {
    QWidget *w = WidgetOf(panel, control);
    // Works on lists only, through CheckListItem; the events then follow as for a mark set with
    // the mouse.
    if (!w || !w->isEnabled() || CheckListItem(panel, control, index, checked) != 0) return -1;
    Fire(panel, control, EVENT_VAL_CHANGED, index);
    Fire(panel, control, EVENT_COMMIT, index);
    return 0;
}

int UserClick(int panel, int control) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled()) return -1;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->click();  // clicked() raises left click, value change and commit
        return 0;
    }
    // Other widgets have no click of their own, so the two events are raised directly, without a
    // change of value.
    Fire(panel, control, EVENT_LEFT_CLICK);
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserCommit(int panel, int control) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled()) return -1;
    // A commit without a change, as when Enter is pressed in a field left as it was.
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserSelectMenuItem(int menuBar, int item) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || !mi->action->isEnabled()) return -1;
    // Runs the same handler as a real choice, including the restoring of the check mark. An item
    // that is dimmed cannot be chosen and gives -1.
    mi->action->trigger();
    return 0;
}

int UserMovePanel(int panel, int top, int left) {
    Panel *p = PanelOf(panel);
    if (!p || !p->window) return -1;
    QRect g = p->window->geometry();
    p->lastSetPos = QPoint(left, top);  // the move event below is the only one
    p->window->setGeometry(left, top, g.width(), g.height());
    // Raised directly, so it arrives even while the panel is hidden, when the event filter would
    // not report a move.
    FirePanel(panel, EVENT_PANEL_MOVE);
    return 0;
}

bool ToolkitPanelVisible(int panel) {
    Panel *p = PanelOf(panel);
    return p && p->window && p->window->isVisible();
}

// Counts disabled timers too; only discarding their panel removes them.
int ToolkitTimerCount(void) { return static_cast<int>(g_timers.size()); }
int ToolkitContentHeight(int panel) {
    Panel *p = PanelOf(panel);
    // The content alone, without the menu bar that GetPanelAttribute includes; -1 for an unknown
    // panel.
    return p && p->content ? p->content->height() : -1;
}

int ToolkitModalDepth(void) { return static_cast<int>(g_modalStack.size()); }
// A negative height goes back to measuring.
void ToolkitSetCaptionHeight(int pixels) { g_captionOverride = pixels; }

// Puts the toolkit back to having no panels; handles start again at 1, so those from before must
// not be used any more. The clock in use and the scripting of pop-ups stay as they are.
void ToolkitResetAll(void) {
    // Discards through DiscardPanel while the vectors are still whole, since it looks up menu bars
    // and timers in them; they are cleared only afterwards.
    for (size_t i = 0; i < g_panels.size(); ++i)
        if (g_panels[i].handle) DiscardPanel(g_panels[i].handle);
    g_panels.clear();
    g_menuBars.clear();
    g_timers.clear();
    g_modalStack.clear();
    g_popups.clear();
    g_answers.clear();
    // DiscardPanel only asks for its windows to be deleted later. Sending those events now
    // destroys them without waiting for an event loop, which CloseCVIRTE needs before it deletes
    // the filter and the application.
    if (g_app) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
