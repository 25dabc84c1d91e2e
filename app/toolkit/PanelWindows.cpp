// Panels as windows: loading a design and binding its callbacks, the events
// its widgets raise, showing, hiding and modal panels (their place, size and
// other attributes are in app/toolkit/PanelAttributes.cpp, their fitting to
// the screen in app/toolkit/PanelFit.cpp).
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/panels/PanelTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/PanelFit.h"
#include "app/toolkit/ToolkitInternal.h"

namespace tk {

std::vector<Panel> g_panels;
std::vector<int> g_modalStack;
int g_captionOverride = -1;

int Fire(int panel, int control, int event, int data1, int data2) {
    Control *c = CtrlOf(panel, control);
    if (!c || !c->callback) return 0;
    CtrlCallbackPtr cb = c->callback;
    void *cbData = c->callbackData;
    return cb(panel, control, event, cbData, data1, data2);
}

void FirePanel(int panel, int event, int data1) {
    Panel *p = PanelOf(panel);
    if (!p || !p->callback) return;
    p->callback(panel, event, nullptr, data1, 0);
}

namespace {

class EventFilter : public QObject {
  public:
    bool eventFilter(QObject *obj, QEvent *ev) override {
        // A table's copy key (Ctrl+C) is its commit: the program decides
        // what is copied (the whole table, not the one cell the view would
        // copy), whether the table has the focus or a button's shortcut.
        if ((ev->type() == QEvent::ShortcutOverride || ev->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent *>(ev)->matches(QKeySequence::Copy) && qobject_cast<QTableView *>(obj)) {
            QVariant ph = obj->property("qdPanel");
            QVariant ci = obj->property("qdCtrl");
            if (ph.isValid() && ci.isValid()) {
                ev->accept();
                if (ev->type() == QEvent::KeyPress) Fire(ph.toInt(), ci.toInt(), EVENT_COMMIT);
                return true;
            }
        }
        // Escape on a floating panel or a pop-up panel is its close box (a
        // pop-up's close box is its Cancel or Close). The main panel's close
        // box leaves the program, which Escape must not do.
        if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent *>(ev)->modifiers() == Qt::NoModifier) {
            QVariant wp = obj->property("qdWindowOf");
            Panel *p = wp.isValid() ? PanelOf(wp.toInt()) : nullptr;
            if (p && p->callback && !p->menuBar) {
                ev->accept();
                FirePanel(p->handle, EVENT_CLOSE);
                return true;
            }
        }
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
            if (p && p->callback) {
                // The program decides what the close box does.
                ev->ignore();
                FirePanel(p->handle, EVENT_CLOSE);
                return true;
            }
        } else if (ev->type() == QEvent::Resize && obj->property("qdFollowsSize").toBool()) {
            FollowDesignSize(qobject_cast<QWidget *>(obj));
        } else if (ev->type() == QEvent::Resize) {
            // A window the user (or the window system) sized: its panel
            // keeps the new size in its place.
            QVariant ph = obj->property("qdWindowOf");
            auto *w = qobject_cast<QWidget *>(obj);
            Panel *p = ph.isValid() ? PanelOf(ph.toInt()) : nullptr;
            if (p && w && w->isVisible() && p->scroll && w->size() != p->lastSetSize) {
                p->lastSetSize = w->size();
                FirePanel(p->handle, EVENT_PANEL_SIZE);
            }
        } else if (ev->type() == QEvent::Move) {
            QVariant ph = obj->property("qdWindowOf");
            if (ph.isValid()) {
                Panel *p = PanelOf(ph.toInt());
                auto *w = qobject_cast<QWidget *>(obj);
                if (p && w && w->isVisible() && w->geometry().topLeft() != p->lastSetPos) {
                    p->lastSetPos = w->geometry().topLeft();
                    // Until the window is first drawn, a move is the window
                    // system's placing of it (its frame, a place it
                    // prefers), which no user could have made.
                    FirePanel(p->handle, EVENT_PANEL_MOVE, p->placing ? PANEL_MOVE_PLACED : 0);
                }
            }
        } else if (ev->type() == QEvent::Paint) {
            QVariant ph = obj->property("qdWindowOf");
            if (ph.isValid()) {
                Panel *p = PanelOf(ph.toInt());
                if (p) p->placing = false;
            }
        }
        return false;
    }
};

EventFilter *g_filter = nullptr;

// A lamp that sits on the panel's own background fills its square with it:
// the receive lamp blinks many times a second, and a lamp that is not
// opaque has the panel under it drawn again at every blink.
void StartLed(Control &c, const QWidget *content) {
    c.isLed = IsLed(c.widget);
    if (!c.isLed) return;
    if (c.widget->parentWidget() == content) c.widget->setAutoFillBackground(true);
    PaintLed(c);
}

// Whether the mouse, as a click on a list entry ends, is on the entry's
// check box.
bool ClickOnCheckBox(QListWidget *l, QListWidgetItem *item) {
    if (!(item->flags() & Qt::ItemIsUserCheckable)) return false;
    QStyleOptionViewItem opt;
    opt.initFrom(l->viewport());
    opt.rect = l->visualItemRect(item);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    QRect box = l->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, l);
    return box.adjusted(-2, -2, 2, 2).contains(l->viewport()->mapFromGlobal(QCursor::pos()));
}

void Connect(Panel &p, Control &c) {
    QWidget *w = c.widget;
    int ph = p.handle, ci = c.id;
    w->setProperty("qdPanel", ph);
    w->setProperty("qdCtrl", ci);
    w->installEventFilter(g_filter);
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), [ph, ci](int) {
            Fire(ph, ci, EVENT_VAL_CHANGED);
            Fire(ph, ci, EVENT_COMMIT);
        });
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // A check box or toggle reports through toggled(): a click, a key and
        // assistive technology (which toggles without clicking) all change
        // it that way. The program's own SetCtrlVal blocks the signal.
        QObject::connect(b, &QAbstractButton::toggled, [ph, ci, b](bool on) {
            if (!on && b->autoExclusive()) return;  // the other half of a radio pick
            Fire(ph, ci, EVENT_LEFT_CLICK);
            Fire(ph, ci, EVENT_VAL_CHANGED);
            Fire(ph, ci, EVENT_COMMIT);
        });
        QObject::connect(b, &QAbstractButton::clicked, [ph, ci, b](bool) {
            if (!b->isCheckable()) {
                Fire(ph, ci, EVENT_LEFT_CLICK);
                Fire(ph, ci, EVENT_COMMIT);
            }
            // A design may let a button stand for a click on its panel, so
            // that the keyboard reaches what a click on the panel does.
            if (b->property("panelClick").toBool()) FirePanel(ph, EVENT_LEFT_CLICK);
        });
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        QObject::connect(l, &QListWidget::itemChanged, [ph, ci, l](QListWidgetItem *item) {
            if (l->signalsBlocked()) return;
            Fire(ph, ci, EVENT_VAL_CHANGED, l->row(item));
            Fire(ph, ci, EVENT_COMMIT, l->row(item));
        });
        QObject::connect(l, &QListWidget::itemActivated,
                         [ph, ci, l](QListWidgetItem *item) { Fire(ph, ci, EVENT_COMMIT, l->row(item)); });
        // A design may let a click on an entry's name commit it as a tick
        // does; a click on the check box itself commits through its tick.
        if (l->property("commitOnClick").toBool())
            QObject::connect(l, &QListWidget::itemClicked, [ph, ci, l](QListWidgetItem *item) {
                if (ClickOnCheckBox(l, item)) return;
                Fire(ph, ci, EVENT_COMMIT, l->row(item));
            });
        QObject::connect(l, &QListWidget::currentRowChanged,
                         [ph, ci](int row) { Fire(ph, ci, EVENT_VAL_CHANGED, row); });
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        // Typed or clicked values commit when the field is left; a value set
        // from outside the field (assistive technology) commits at once.
        QObject::connect(s, QOverload<int>::of(&QSpinBox::valueChanged), [ph, ci, s](int) {
            Fire(ph, ci, EVENT_VAL_CHANGED);
            if (!s->hasFocus()) Fire(ph, ci, EVENT_COMMIT);
        });
        QObject::connect(s, &QAbstractSpinBox::editingFinished, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
        QObject::connect(d, QOverload<double>::of(&QDoubleSpinBox::valueChanged), [ph, ci, d](double) {
            Fire(ph, ci, EVENT_VAL_CHANGED);
            if (!d->hasFocus()) Fire(ph, ci, EVENT_COMMIT);
        });
        QObject::connect(d, &QAbstractSpinBox::editingFinished, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        QObject::connect(sl, &QSlider::valueChanged, [ph, ci](int) { Fire(ph, ci, EVENT_VAL_CHANGED); });
        QObject::connect(sl, &QSlider::sliderReleased, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        QObject::connect(le, &QLineEdit::textEdited, [ph, ci](const QString &) { Fire(ph, ci, EVENT_VAL_CHANGED); });
        QObject::connect(le, &QLineEdit::returnPressed, [ph, ci]() { Fire(ph, ci, EVENT_COMMIT); });
    }
}

}  // namespace

void StartEventFilter() {
    if (!g_filter) g_filter = new EventFilter();
}

void StopEventFilter() {
    delete g_filter;
    g_filter = nullptr;
}

void DropAllPanels() {
    for (size_t i = 0; i < g_panels.size(); ++i)
        if (g_panels[i].handle) DiscardPanel(g_panels[i].handle);
    g_panels.clear();
    DropHelpWindow();
    g_menuBars.clear();
    g_timers.clear();
    g_modalStack.clear();
    if (g_app) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tk

using namespace tk;

namespace {

void ReportBinding(const PanelDesc &d, const char *name, CallbackKind kind) {
    CallbackBinding binding = CheckCallbackBinding(name, kind);
    if (binding == BINDING_WRONG_KIND)
        std::fprintf(stderr, "panel %d: callback %s is registered as another kind\n", d.resource, name);
    else if (binding != BINDING_REGISTERED)
        std::fprintf(stderr, "panel %d: no callback named %s\n", d.resource, name);
}

// Every callback the description names is registered with its kind; a name
// the registry does not know would leave its control dead, and is reported.
void ReportBindings(const PanelDesc &d) {
    if (d.callback) ReportBinding(d, d.callback, CALLBACK_PANEL);
    for (int i = 0; i < d.menuCount; ++i)
        if (d.menu[i].callback) ReportBinding(d, d.menu[i].callback, CALLBACK_MENU);
    for (int i = 0; i < d.controlCount; ++i)
        if (d.controls[i].callback) ReportBinding(d, d.controls[i].callback, CALLBACK_CONTROL);
}

}  // namespace

namespace {

void (*g_panelBuilt)(int panel) = nullptr;

// A design's widget marked qdStatusBar becomes the window's status bar,
// where desktops and screen readers look for the state at a glance.
void AdoptStatusBar(Panel &p, QVBoxLayout *windowLayout) {
    for (QWidget *w : p.content->findChildren<QWidget *>())
        if (w->property("qdStatusBar").toBool()) {
            auto *bar = new QStatusBar(p.window);
            bar->setSizeGripEnabled(false);
            bar->setAccessibleName(w->accessibleName());
            bar->addWidget(w, 1);
            windowLayout->addWidget(bar);
            FitWindowToScreen(p);
            break;
        }
}

// Builds a panel's own design: its window, menu bar and status bar and the
// widgets of its controls (those on deferred pages wait for their page).
// Returns 0, or a negative code with nothing built when the design lacks a
// control its table names.
int BuildPanel(Panel &p) {
    const PanelDesc *d = p.desc;
    QWidget *content = d->create();
    if (!content) return -3;
    // The controls' widgets, found before the status bar takes its widget
    // out of the design.
    std::vector<QWidget *> widgets(static_cast<size_t>(d->controlCount), nullptr);
    for (int i = 0; i < d->controlCount; ++i) {
        const ControlDesc &cd = d->controls[i];
        if (cd.kind != CTRL_WIDGET || cd.page > 0) continue;
        QWidget *w = content->findChild<QWidget *>(Latin(cd.objectName));
        if (!w && content->objectName() == Latin(cd.objectName)) w = content;
        if (!w) {
            std::fprintf(stderr, "panel %d: no control named %s\n", p.resource, cd.objectName);
            delete content;
            return -4;
        }
        widgets[static_cast<size_t>(i)] = w;
    }
    p.content = content;
    // A design laid out by positions keeps its designed size, and grows
    // with its window as its widgets' qdFollow say.
    if (!content->layout()) {
        content->setMinimumSize(content->size());
        content->setProperty("qdFollowsSize", true);
        content->installEventFilter(g_filter);
    }
    QVBoxLayout *windowLayout = FrameDesign(p, content, d->menu != nullptr);
    if (windowLayout) {
        if (d->menu) {
            p.menuBar = BuildMenuBar(p, *d);
            windowLayout->setMenuBar(MenuBarOf(p.menuBar)->bar);
        }
        FitWindowToScreen(p);  // the size it will show with, menu bar included
    }
    p.window->setWindowFlag(Qt::Window, true);
    p.window->setWindowTitle(Latin(d->title));
    p.window->setAccessibleName(Latin(d->title));
    p.window->setProperty("qdWindowOf", p.handle);
    p.window->installEventFilter(g_filter);
    if (windowLayout) AdoptStatusBar(p, windowLayout);
    p.built = true;
    if (p.hasKeptPos) {
        QRect g = p.window->geometry();
        p.window->setGeometry(p.lastSetPos.x(), p.lastSetPos.y(), g.width(), g.height());
        p.hasKeptPos = false;
    }
    for (int i = 0; i < d->controlCount && i < static_cast<int>(p.controls.size()); ++i) {
        Control &c = p.controls[static_cast<size_t>(i)];
        const ControlDesc &cd = d->controls[i];
        if (cd.kind != CTRL_WIDGET || cd.page > 0) continue;
        c.widget = widgets[static_cast<size_t>(i)];
        c.waiting = false;
        Connect(p, c);
        StartLed(c, p.content);
    }
    return 0;
}

// Loads a panel's description and, unless whenUsed, builds it.
int LoadPanelAs(int resource, bool whenUsed) {
    if (!g_app) return -1;
    const PanelDesc *d = FindPanelDesc(resource);
    if (!d || !d->create) return -2;
    ReportBindings(*d);

    Panel p;
    p.handle = static_cast<int>(g_panels.size()) + 1;
    p.resource = resource;
    p.desc = d;
    if (d->callback) {
        const CallbackEntry *e = FindCallback(d->callback);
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
        if (cd.kind == CTRL_WIDGET && cd.page > 0) {
            // On a page built when first used.
            if (cd.page > d->pageCount || cd.page > 31) {
                std::fprintf(stderr, "panel %d: %s is on page %d, which it does not have\n", resource, cd.objectName,
                             cd.page);
                return -4;
            }
            c.page = cd.page;
        }
        // Until its page (0: the panel's own design) is built.
        c.waiting = cd.kind == CTRL_WIDGET;
        p.controls.push_back(c);
    }
    g_panels.push_back(p);
    if (!whenUsed) {
        int built = BuildPanel(g_panels.back());
        if (built < 0) {
            g_panels.pop_back();
            return built;
        }
    }
    Panel &stored = g_panels.back();
    for (size_t i = 0; i < stored.controls.size(); ++i)
        if (d->controls[i].kind == CTRL_TIMER)
            AddTimer(stored, stored.controls[i], d->controls[i].timerMs > 0 ? d->controls[i].timerMs : 100);
    ArmScheduler();
    return stored.handle;
}

}  // namespace

int LoadPanel(int parent, const char *file, int resource) {
    (void)parent;
    (void)file;
    return LoadPanelAs(resource, false);
}

int LoadPanelWhenUsed(int parent, const char *file, int resource) {
    (void)parent;
    (void)file;
    return LoadPanelAs(resource, true);
}

void SetPanelBuiltHandler(void (*handler)(int panel)) { g_panelBuilt = handler; }

int IsPanelBuilt(int panel) {
    Panel *p = PanelOf(panel);
    return p && p->built ? 1 : 0;
}

namespace tk {

int KeepPending(Control &c, const PendingSet &set) {
    // A later set of the same value or attribute replaces the earlier one.
    for (size_t i = 0; i < c.pending.size(); ++i) {
        const PendingSet &old = c.pending[i];
        bool sameValue = (old.kind == PENDING_NUMBER || old.kind == PENDING_TEXT) &&
                         (set.kind == PENDING_NUMBER || set.kind == PENDING_TEXT);
        bool sameAttr = old.kind == set.kind && (set.kind == PENDING_ATTR || set.kind == PENDING_ATTR_TEXT) &&
                        old.attribute == set.attribute;
        if (sameValue || sameAttr) {
            c.pending.erase(c.pending.begin() + static_cast<long>(i));
            break;
        }
    }
    c.pending.push_back(set);
    return 0;
}

namespace {

// What the program set on the controls of a page (0: the panel's own
// design) while it was not built, in the order set.
void ApplyPending(int panel, int page) {
    Panel *p = PanelOf(panel);
    if (!p || !p->desc) return;
    const PanelDesc &d = *p->desc;
    for (int i = 0; i < d.controlCount && i < static_cast<int>(p->controls.size()); ++i) {
        Control &c = p->controls[static_cast<size_t>(i)];
        if (c.page != page) continue;
        if (c.textKept && !c.waiting) {
            c.textKept = false;
            QByteArray text = c.keptLines.empty() ? QByteArray() : c.keptLines.front();
            for (size_t k = 1; k < c.keptLines.size(); ++k) text += '\n' + c.keptLines[k];
            c.keptLines.clear();
            ResetTextBox(panel, c.id, text.constData());
        }
        if (c.pending.empty()) continue;
        std::vector<PendingSet> sets;
        sets.swap(c.pending);
        for (const PendingSet &set : sets) {
            switch (set.kind) {
                case PENDING_NUMBER: SetCtrlVal(panel, c.id, set.number); break;
                case PENDING_TEXT: SetCtrlVal(panel, c.id, set.text.constData()); break;
                case PENDING_ATTR: SetCtrlAttribute(panel, c.id, set.attribute, static_cast<int>(set.number)); break;
                case PENDING_ATTR_TEXT: SetCtrlAttribute(panel, c.id, set.attribute, set.text.constData()); break;
                default: break;
            }
        }
    }
}

}  // namespace

Panel *BuiltPanelOf(int handle) {
    Panel *p = PanelOf(handle);
    if (!p || p->built) return p;
    int built = BuildPanel(*p);
    if (built < 0) {
        p->built = true;  // not tried again: the panel stays without widgets
        return p;
    }
    ApplyPending(handle, 0);
    if (g_panelBuilt) g_panelBuilt(handle);
    return PanelOf(handle);
}

void BuildPage(int panel, int page) {
    if (page == 0) {
        BuiltPanelOf(panel);
        return;
    }
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->content || !p->desc || page < 1 || page > p->desc->pageCount || page > 31) return;
    if (p->pagesBuilt & (1u << page)) return;
    p->pagesBuilt |= 1u << page;
    QWidget *root = p->desc->pages[page - 1].create();
    if (!root) return;
    // The page's widgets move onto the panel in the page's own tab order,
    // each shown or hidden as the page's design has it.
    std::vector<QWidget *> order;
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (w->parentWidget() == root) order.push_back(w);
    for (QObject *o : root->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && std::find(order.begin(), order.end(), w) == order.end()) order.push_back(w);
    }
    for (QWidget *w : order) {
        bool hidden = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
        w->setParent(p->content);
        w->setVisible(!hidden);
    }
    delete root;
    // Widgets of the panel's own design that sit among the page's (marked
    // qdPage) stay above them, and take their place in the page's tab order
    // after the widget their qdTabAfter names.
    for (QObject *o : p->content->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->property("qdPage").toInt() != page) continue;
        w->raise();
        QString after = w->property("qdTabAfter").toString();
        QWidget *before = after.isEmpty() ? nullptr : p->content->findChild<QWidget *>(after);
        if (before) QWidget::setTabOrder(before, w);
    }
    const PanelDesc &d = *p->desc;
    for (int i = 0; i < d.controlCount && i < static_cast<int>(p->controls.size()); ++i) {
        Control &c = p->controls[static_cast<size_t>(i)];
        if (!c.waiting || c.page != page) continue;
        c.widget = p->content->findChild<QWidget *>(Latin(d.controls[i].objectName));
        c.waiting = false;
        if (!c.widget) {
            std::fprintf(stderr, "panel %d: no control named %s on page %d\n", p->resource, d.controls[i].objectName,
                         page);
            continue;
        }
        Connect(*p, c);
        StartLed(c, p->content);
    }
    ApplyPending(panel, page);
    // The page's widgets take the share of the panel's size their design
    // gives them.
    FollowDesignSize(p->content);
}

}  // namespace tk

int DisplayPanel(int panel) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    KeepOnScreen(*p);
    if (!p->window->isVisible()) p->placing = true;
    p->window->show();
    p->window->raise();
    return 0;
}

int HidePanel(int panel) {
    Panel *p = PanelOf(panel);
    if (p && !p->built) return 0;  // never shown
    if (!p || !p->window) return -1;
    // A pop-up that is hidden is removed, wherever it stands among the others.
    for (size_t i = 0; i < g_modalStack.size();)
        if (g_modalStack[i] == panel)
            g_modalStack.erase(g_modalStack.begin() + static_cast<long>(i));
        else
            ++i;
    // Hidden first, then made non-modal: Qt takes a window off its list of
    // modal windows only when it hides a modal one, and a window left on
    // that list outlives its deletion there.
    p->window->hide();
    if (p->modal) {
        p->window->setWindowModality(Qt::NonModal);
        p->modal = false;
    }
    return 0;
}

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
        if (m) m->handle = 0;
    }
    for (size_t i = 0; i < g_timers.size();)
        if (g_timers[i].panel == panel)
            g_timers.erase(g_timers.begin() + static_cast<long>(i));
        else
            ++i;
    QWidget *w = p->window;
    p->handle = 0;
    p->controls.clear();
    if (w) {
        w->hide();
        w->deleteLater();
    }
    return 0;
}

int InstallPopup(int panel) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    p->modal = true;
    g_modalStack.push_back(panel);
    p->window->setWindowModality(Qt::ApplicationModal);
    if (!p->window->isVisible()) p->placing = true;
    p->window->show();
    p->window->raise();
    return 0;
}

int ModalWindowUp(void) { return !g_modalStack.empty() || QApplication::activeModalWidget() ? 1 : 0; }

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

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData) {
    Control *c = FindCtrl(panel, control);
    if (!c) return -1;
    c->callback = callback;
    c->callbackData = callbackData;
    return 0;
}

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *) {
    Panel *p = PanelOf(panel);
    if (!p) return -1;
    p->callback = callback;
    return 0;
}

// The menu bar is built with its panel (BuildMenuBar in Menus.cpp), which
// keeps its handle.
int GetPanelMenuBar(int panel) {
    Panel *p = BuiltPanelOf(panel);
    return p ? p->menuBar : 0;
}
