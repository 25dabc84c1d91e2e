// Test support of the toolkit layer (app/ToolkitTest.h), built into the test
// support library only: the fake clock, scripted pop-ups, user actions.
#include "app/toolkit/ToolkitTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "app/toolkit/ToolkitInternal.h"

using namespace tk;

namespace {

// Answers wait here in the order they were queued and TakeAnswer uses up one per pop-up; g_popups
// keeps growing with what was asked until a clear or a reset.
std::vector<PopupAnswer> g_answers;
std::vector<PopupRecord> g_popups;

// Runs in place of a dialog while pop-ups are scripted. The pop-up is recorded before an answer is
// looked for, so a test sees it even when nothing was queued for it.
bool TakeAnswer(PopupKind kind, const char *title, const char *text, PopupAnswer *answer) {
    g_popups.push_back({kind, title ? title : "", text ? text : ""});
    if (!g_answers.empty()) {
        *answer = g_answers.front();
        g_answers.erase(g_answers.begin());
    } else {
        // With no answer queued, a message is acknowledged with 1, a generic pop-up gets 2
        // (VAL_CANCEL_BUTTON), and other kinds get 0, so nothing is agreed to unless the test says
        // so.
        answer->result = (kind == POPUP_MESSAGE) ? 1 : (kind == POPUP_GENERIC ? 2 : 0);
        answer->reply.clear();
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- clock ----

void ToolkitUseFakeClock(double startSeconds) {
    g_clock.fake = true;
    g_clock.fakeSeconds = startSeconds;
    // Real time must not wake the loop for ticks any more. The scheduler is null while there is no
    // run time.
    if (g_scheduler) g_scheduler->stop();
    for (TimerRef &t : g_timers) {
        Control *c = CtrlOf(t.panel, t.control);
        // Due times are absolute readings of the clock in force, so they are counted afresh. The
        // real clock starts at 86400 s; a due time kept from it would lie about a day ahead of a
        // fake clock started at 0.
        if (c) c->nextDue = g_clock.fakeSeconds + c->intervalS;
    }
}

// Only the time moves here; ticks that fall due run later, for instance with the next
// ProcessSystemEvents().
void ToolkitAdvanceClock(double milliseconds) { g_clock.fakeSeconds += milliseconds / 1000.0; }

void ToolkitUseRealClock(void) {
    g_clock.fake = false;
    for (TimerRef &t : g_timers) {
        Control *c = CtrlOf(t.panel, t.control);
        if (c) c->nextDue = Timer() + c->intervalS;
    }
    // Comes after the loop, since the scheduler is armed for the next due time and those have only
    // now been put on the real clock.
    ArmScheduler();
}

// Moves the fake clock in steps and runs events after each, so timers tick at times in between and
// not just at the end. The last step is cut to fit: 250 ms in steps of 100 gives 100, 100 and 50.
// stepMs must be above 0, or the loop makes no progress.
void ToolkitRunFor(double totalMs, double stepMs) {
    double done = 0;
    while (done < totalMs) {
        double step = stepMs < totalMs - done ? stepMs : totalMs - done;
        g_clock.fakeSeconds += step / 1000.0;
        done += step;
        ProcessSystemEvents();
    }
}

// -------------------------------------------------------------- pop-ups ----

void ToolkitScriptPopups(bool scripted) {
    g_popupScript = scripted ? TakeAnswer : nullptr;
    // Leftover answers would otherwise go to the first pop-ups of the next script. The recorded
    // pop-ups stay readable.
    if (!scripted) g_answers.clear();
}

void ToolkitQueuePopupAnswer(const PopupAnswer &answer) { g_answers.push_back(answer); }
// Refers to the live list: later pop-ups appear in it, and clearing empties it for whoever holds
// the reference.
const std::vector<PopupRecord> &ToolkitPopups(void) { return g_popups; }
void ToolkitClearPopups(void) {
    g_popups.clear();
    g_answers.clear();
}

// --------------------------------------------------------- user actions ----

int UserSetCtrlVal(int panel, int control, int value) {
    return UserSetCtrlVal(panel, control, static_cast<double>(value));
}

int UserSetCtrlVal(int panel, int control, double value) {
    Control *c = CtrlOf(panel, control);
    if (!c || SetNumeric(c, value) != 0) return -1;
    if (!c->widget || !c->widget->isEnabled()) return -1;
    // A button reports the click before its value change and commit; other controls report only
    // the last two.
    if (qobject_cast<QAbstractButton *>(c->widget.data())) Fire(panel, control, EVENT_LEFT_CLICK);
    Fire(panel, control, EVENT_VAL_CHANGED);
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserSetCtrlVal(int panel, int control, const char *text) {
    QWidget *w = WidgetOf(panel, control);
    // The enabled test comes before SetCtrlVal, so a refused action leaves the text as it was.
    if (!w || !w->isEnabled() || SetCtrlVal(panel, control, text) != 0) return -1;
    Fire(panel, control, EVENT_VAL_CHANGED);
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserSetCtrlIndex(int panel, int control, int index) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled() || SetCtrlIndex(panel, control, index) != 0) return -1;
    Fire(panel, control, EVENT_VAL_CHANGED, index);
    Fire(panel, control, EVENT_COMMIT, index);
    return 0;
}

int UserCheckListItem(int panel, int control, int index, int checked) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled() || CheckListItem(panel, control, index, checked) != 0) return -1;
    // The events carry the entry's index, not its new check state.
    Fire(panel, control, EVENT_VAL_CHANGED, index);
    Fire(panel, control, EVENT_COMMIT, index);
    return 0;
}

int UserClickListItem(int panel, int control, int index) {
    auto *l = qobject_cast<QListWidget *>(WidgetOf(panel, control));
    if (!l || !l->isEnabled() || index < 0 || index >= l->count()) return -1;
    l->setCurrentRow(index);
    // The mouse on the entry's name, right of its check box.
    QRect r = l->visualItemRect(l->item(index));
    // The item's rectangle is in viewport coordinates while the cursor is set in screen
    // coordinates, hence the mapping. For an entry starting at 0 and 200 wide, the mouse lands at
    // x = 150.
    QCursor::setPos(l->viewport()->mapToGlobal(QPoint(r.left() + r.width() * 3 / 4, r.center().y())));
    // Changing the current row does not emit itemClicked, so the click is signalled separately.
    emit l->itemClicked(l->item(index));
    return 0;
}

int UserClick(int panel, int control) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled()) return -1;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->click();  // clicked() raises left click, value change and commit
        return 0;
    }
    Fire(panel, control, EVENT_LEFT_CLICK);
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserCloseBox(int panel) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    // As the window system asks: a close request the event filter routes.
    QCloseEvent ev;
    // sendEvent returns once the request has been handled. The 0 below means it was delivered, not
    // that the window closed.
    QCoreApplication::sendEvent(p->window, &ev);
    return 0;
}

int UserSortTable(int panel, int control, int column, int ascending) {
    auto *t = qobject_cast<QTableWidget *>(WidgetOf(panel, control));
    if (!t || !t->isSortingEnabled()) return -1;
    // As a click on the column's title does: the header's sort indicator
    // moves and the table sorts by it.
    t->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    return 0;
}

int UserSelectPage(int panel, int control, int index) {
    auto *t = qobject_cast<QTabWidget *>(WidgetOf(panel, control));
    if (!t || index < 0 || index >= t->count()) return -1;
    // Choosing the page already shown changes nothing, so Qt emits no change signal for it.
    t->setCurrentIndex(index);
    return 0;
}

// Returns 0 when the key press was delivered, 1 when the key was left to a shortcut, and -1
// without a widget.
int UserKeyCopy(int panel, int control) {
    QWidget *w = WidgetOf(panel, control);
    if (!w) return -1;
    // First the question whether the focused widget takes the key itself;
    // when it does not, the window's shortcut would have it instead.
    QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, "c");
    // Qt events start out accepted; without this the test below would pass even if no widget
    // claimed the key.
    over.ignore();
    QCoreApplication::sendEvent(w, &over);
    if (!over.isAccepted()) return 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    QCoreApplication::sendEvent(w, &press);
    return 0;
}

int ToolkitSavePanelImage(int panel, const char *path) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window || !path) return -1;
    // Lamps are drawn with a delay (PaintLedSoon), so without this the image could show old
    // colours.
    PaintDueLeds();
    return p->window->grab().save(QString::fromLocal8Bit(path), "PNG") ? 0 : -1;
}

int UserCommit(int panel, int control) {
    QWidget *w = WidgetOf(panel, control);
    if (!w || !w->isEnabled()) return -1;
    Fire(panel, control, EVENT_COMMIT);
    return 0;
}

int UserSelectMenuItem(int menuBar, int item) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || !mi->action->isEnabled()) return -1;
    mi->action->trigger();
    return 0;
}

bool ToolkitMenuItemIsChoice(int menuBar, int item) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    // A checkable item outside an action group is a mere on/off mark and gives false.
    return mi && mi->action && mi->action->isCheckable() && mi->action->actionGroup() != nullptr;
}

int UserOpenMenu(int menuBar, int menu) {
    MenuItem *mi = MenuItemOf(menuBar, menu);
    if (!mi || !mi->menu || !mi->menu->isEnabled()) return -1;
    // Runs what is connected to the menu's opening without putting the menu on the screen.
    emit mi->menu->aboutToShow();
    return 0;
}

int UserMovePanel(int panel, int top, int left) {
    Panel *p = BuiltPanelOf(panel);
    if (!p || !p->window) return -1;
    QRect g = p->window->geometry();
    p->lastSetPos = QPoint(left, top);  // the move event below is the only one
    // The size is passed back unchanged, so this is purely a move. Geometry leaves out the window
    // frame, so top and left are those of the client area.
    p->window->setGeometry(left, top, g.width(), g.height());
    FirePanel(panel, EVENT_PANEL_MOVE);
    return 0;
}

// -------------------------------------------------------- introspection ----

bool ToolkitPanelVisible(int panel) {
    // Uses PanelOf, because asking must not build a panel that waits for its first use; such a
    // panel has no window and reads as hidden.
    Panel *p = PanelOf(panel);
    return p && p->window && p->window->isVisible();
}

int ToolkitTimerCount(void) { return static_cast<int>(g_timers.size()); }

int ToolkitContentHeight(int panel) {
    // Unlike the visibility query, this builds the panel if needed, as the height comes from its
    // widgets.
    Panel *p = BuiltPanelOf(panel);
    return p && p->content ? p->content->height() : -1;
}

bool ToolkitPageBuilt(int panel, int page) {
    Panel *p = PanelOf(panel);
    if (page == 0) return p && p->built;
    // Page N is bit N of pagesBuilt, so page 3 tests mask 8. The limit of 32 keeps the shift
    // within the width of an unsigned.
    return p && page > 0 && page < 32 && (p->pagesBuilt & (1u << page)) != 0;
}

int ToolkitModalDepth(void) { return static_cast<int>(g_modalStack.size()); }
// A value of -1 makes GetScreenMetric ask the system again.
void ToolkitSetCaptionHeight(int pixels) { g_captionOverride = pixels; }

// Clears panels, timers, a pending quit and the pop-up lists between tests. The clock in use, the
// pop-up script and the caption height are not reset here and carry over.
void ToolkitResetAll(void) {
    DropAllPanels();
    ForgetQuit();
    g_popups.clear();
    g_answers.clear();
}
