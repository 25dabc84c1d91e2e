// What the program relies on of the toolkit layer: events reach only the
// callbacks they are meant for, timer ticks follow the layer's clock and run
// inside long operations, pop-ups can be scripted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"

namespace {

struct EventLog {
    std::vector<int> events;
    int depth = 0;
    int maxDepth = 0;
};
EventLog eventLog;

int Recorder(int, int, int event, void *, int, int) {
    eventLog.events.push_back(event);
    return 0;
}

// A tick that lets events run inside itself while the clock moves on.
int NestingTick(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    eventLog.events.push_back(event);
    eventLog.depth++;
    if (eventLog.depth > eventLog.maxDepth) eventLog.maxDepth = eventLog.depth;
    if (eventLog.depth == 1) Delay(0.08);
    eventLog.depth--;
    return 0;
}

class ToolkitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        eventLog = EventLog();
        ToolkitUseFakeClock(10.0);
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        main_ = LoadPanel(0, "", RES_MAIN);
        ASSERT_GT(main_, 0);
        // Keep the program's own callbacks out of the way.
        for (int timer : {MAIN_IDLE_TIMER, MAIN_UPDATE_TIMER, MAIN_SIM_TIMER})
            InstallCtrlCallback(main_, timer, nullptr, nullptr);
    }
    void TearDown() override {
        ToolkitResetAll();
        ToolkitScriptPopups(false);
        ToolkitUseRealClock();
    }
    int main_ = 0;
};

// The top-level window of a panel.
QWidget *WindowOf(int panel) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->property("qdWindowOf").toInt() == panel) return w;
    return nullptr;
}

// Runs the fake clock in 1 ms steps until the recorder has seen a tick;
// returns the milliseconds that took (-1: none within limitMs).
int MsUntilTick(int limitMs) {
    size_t before = eventLog.events.size();
    for (int ms = 1; ms <= limitMs; ++ms) {
        ToolkitAdvanceClock(1);
        ProcessSystemEvents();
        if (eventLog.events.size() != before) return ms;
    }
    return -1;
}

TEST_F(ToolkitTest, TimerTicksFollowTheFakeClock) {
    InstallCtrlCallback(main_, MAIN_SIM_TIMER, Recorder, nullptr);
    int interval = 0;
    ASSERT_EQ(GetCtrlAttribute(main_, MAIN_SIM_TIMER, ATTR_INTERVAL_MS, &interval), 0);
    ASSERT_GT(interval, 10);
    ProcessSystemEvents();
    EXPECT_TRUE(eventLog.events.empty());
    // The first tick comes within one interval, then one every interval.
    int first = MsUntilTick(interval);
    ASSERT_GT(first, 0);
    EXPECT_EQ(eventLog.events.back(), EVENT_TIMER_TICK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MsUntilTick(interval * 2), interval);
    // Nothing runs while the clock stands still, however often events run.
    size_t seen = eventLog.events.size();
    for (int i = 0; i < 5; ++i) ProcessSystemEvents();
    EXPECT_EQ(eventLog.events.size(), seen);
}

TEST_F(ToolkitTest, DisabledTimerDoesNotTick) {
    InstallCtrlCallback(main_, MAIN_SIM_TIMER, Recorder, nullptr);
    int interval = 0;
    GetCtrlAttribute(main_, MAIN_SIM_TIMER, ATTR_INTERVAL_MS, &interval);
    SetCtrlAttribute(main_, MAIN_SIM_TIMER, ATTR_ENABLED, 0);
    ToolkitRunFor(interval * 4.0, 10);
    EXPECT_TRUE(eventLog.events.empty());
    SetCtrlAttribute(main_, MAIN_SIM_TIMER, ATTR_ENABLED, 1);
    EXPECT_GT(MsUntilTick(interval), 0);
}

double lastIdleTick = -1, lastDisplayTick = -1;

TEST_F(ToolkitTest, TimersWithCommonMultiplesShareWakeUps) {
    // Display ticks fall on idle ticks, so one wake-up serves both.
    int idle = 0, display = 0;
    GetCtrlAttribute(main_, MAIN_IDLE_TIMER, ATTR_INTERVAL_MS, &idle);
    GetCtrlAttribute(main_, MAIN_UPDATE_TIMER, ATTR_INTERVAL_MS, &display);
    ASSERT_EQ(display % idle, 0);
    // Switched on at different moments, they still tick together.
    SetCtrlAttribute(main_, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
    ToolkitAdvanceClock(7);
    SetCtrlAttribute(main_, MAIN_UPDATE_TIMER, ATTR_ENABLED, 1);
    InstallCtrlCallback(
        main_, MAIN_IDLE_TIMER,
        [](int, int, int, void *, int, int) {
            lastIdleTick = Timer();
            return 0;
        },
        nullptr);
    InstallCtrlCallback(
        main_, MAIN_UPDATE_TIMER,
        [](int, int, int, void *, int, int) {
            lastDisplayTick = Timer();
            return 0;
        },
        nullptr);
    for (int i = 0; i < 3; ++i) {
        lastDisplayTick = -1;
        for (int ms = 0; ms < display * 2 && lastDisplayTick < 0; ++ms) ToolkitRunFor(1, 1);
        ASSERT_GE(lastDisplayTick, 0);
        EXPECT_DOUBLE_EQ(lastIdleTick, lastDisplayTick);
    }
}

TEST_F(ToolkitTest, TicksNestInsideADelay) {
    // The display timer (short interval) ticks again inside its own delay.
    InstallCtrlCallback(main_, MAIN_UPDATE_TIMER, NestingTick, nullptr);
    int interval = 0;
    GetCtrlAttribute(main_, MAIN_UPDATE_TIMER, ATTR_INTERVAL_MS, &interval);
    ASSERT_LT(interval, 80);
    ToolkitAdvanceClock(interval);
    ProcessSystemEvents();
    EXPECT_EQ(eventLog.maxDepth, 2);
    EXPECT_GE(eventLog.events.size(), 2u);
}

// A message raised inside a tick (the port's loss, found by the idle tick)
// is shown from the event loop: the tick goes on at once, and every timer,
// the raising one too, keeps ticking while the message waits for its OK.
int raisingTicks;
bool returnedAtOnce;

int RaiseMessageOnFirstTick(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK || ++raisingTicks != 1) return 0;
    MessagePopup("Comms Port Error", "gone");
    returnedAtOnce = true;
    return 0;
}

QWidget *MessageUp(const char *title) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

void RunRealFor(double seconds) {
    double end = Timer() + seconds;
    while (Timer() < end) {
        ProcessSystemEvents();
        usleep(1000);
    }
}

TEST_F(ToolkitTest, AMessageRaisedInATickLeavesEveryTickRunning) {
    ToolkitUseRealClock();
    ToolkitScriptPopups(false);
    raisingTicks = 0;
    returnedAtOnce = false;
    InstallCtrlCallback(main_, MAIN_IDLE_TIMER, RaiseMessageOnFirstTick, nullptr);
    SetCtrlAttribute(main_, MAIN_IDLE_TIMER, ATTR_INTERVAL_MS, 20);
    SetCtrlAttribute(main_, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
    double end = Timer() + 2.0;
    while (!MessageUp("Comms Port Error") && Timer() < end) {
        ProcessSystemEvents();
        usleep(1000);
    }
    ASSERT_NE(MessageUp("Comms Port Error"), nullptr);
    EXPECT_TRUE(returnedAtOnce);
    int before = raisingTicks;
    RunRealFor(0.3);
    EXPECT_GE(raisingTicks - before, 5) << "the ticks stopped while the message is up";
    EXPECT_NE(MessageUp("Comms Port Error"), nullptr) << "nobody answered it";
    ClosePostedMessages("Comms Port Error");
    RunRealFor(0.05);
    EXPECT_EQ(MessageUp("Comms Port Error"), nullptr);
}

// Posted messages: scripts hear of them at once; one still waiting for the
// event loop when the program quits is never shown, nor any posted after.
TEST_F(ToolkitTest, PostedMessagesAreHeardAtOnceAndNotShownOnceQuitting) {
    ToolkitUseRealClock();
    PostMessagePopup("Posted", "scripted");
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Posted");
    ToolkitScriptPopups(false);
    PostMessagePopup("Before quit", "pending");
    QuitUserInterface(0);
    PostMessagePopup("After quit", "dropped");
    RunRealFor(0.05);
    EXPECT_EQ(MessageUp("Before quit"), nullptr);
    EXPECT_EQ(MessageUp("After quit"), nullptr);
}

TEST_F(ToolkitTest, DeferredCallRunsOnceWithTheNextEvents) {
    static int calls;
    static void *seen;
    calls = 0;
    seen = nullptr;
    int data = 7;
    ASSERT_EQ(PostDeferredCall(
                  [](void *d) {
                      ++calls;
                      seen = d;
                  },
                  &data),
              0);
    EXPECT_EQ(calls, 0) << "not at once";
    ProcessSystemEvents();  // the clock stands still: no timer is due
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &data);
    for (int i = 0; i < 3; ++i) ProcessSystemEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_LT(PostDeferredCall(nullptr, nullptr), 0);
}

// The text of a text box, its lines joined by '|'.
std::string BoxText(int panel, int control) {
    int n = 0;
    GetNumTextBoxLines(panel, control, &n);
    std::string text;
    for (int i = 0; i < n; ++i) {
        char line[64] = "";
        GetTextBoxLine(panel, control, i, line, sizeof line);
        text += (i ? "|" : "") + std::string(line);
    }
    return text;
}

TEST_F(ToolkitTest, TextBoxLinesAreInsertedAndDeleted) {
    struct Step {
        char op;  // 'r' reset to text, 'i' insert text at line, 'd' delete line
        int line;
        const char *text;
        int result;
        const char *after;
    };
    struct Case {
        const char *legend;
        std::vector<Step> steps;
    } cases[] = {
        {"into an empty box", {{'r', 0, "", 0, ""}, {'i', 0, "a", 0, "a"}, {'i', 0, "b", 0, "b|a"}}},
        {"at the top, in the middle, at the end and past it",
         {{'r', 0, "a\nb", 0, "a|b"},
          {'i', 0, "top", 0, "top|a|b"},
          {'i', 2, "mid", 0, "top|a|mid|b"},
          {'i', 4, "end", 0, "top|a|mid|b|end"},
          {'i', 9, "past", 0, "top|a|mid|b|end|past"},
          {'i', -1, "neg", 0, "top|a|mid|b|end|past|neg"}}},
        {"a text of two lines is two lines", {{'r', 0, "a", 0, "a"}, {'i', 0, "x\ny", 0, "x|y|a"}}},
        {"empty lines count", {{'r', 0, "a", 0, "a"}, {'i', 1, "", 0, "a|"}, {'i', 1, "b", 0, "a|b|"}}},
        {"deleting the first, a middle, the last and the only line",
         {{'r', 0, "a\nb\nc\nd", 0, "a|b|c|d"},
          {'d', 0, nullptr, 0, "b|c|d"},
          {'d', 1, nullptr, 0, "b|d"},
          {'d', 1, nullptr, 0, "b"},
          {'d', 0, nullptr, 0, ""},
          {'i', 0, "new", 0, "new"}}},
        {"deleting outside the lines changes nothing",
         {{'r', 0, "a\nb", 0, "a|b"}, {'d', 2, nullptr, -1, "a|b"}, {'d', -1, nullptr, -1, "a|b"}}},
        {"nothing to delete in an empty box", {{'r', 0, "", 0, ""}, {'d', 0, nullptr, -1, ""}}},
        {"a full log: a line in at the top, the oldest out",
         {{'r', 0, "3\n2\n1", 0, "3|2|1"}, {'d', 2, nullptr, 0, "3|2"}, {'i', 0, "4", 0, "4|3|2"}}},
        // The received-data view: newest first, each line ended by its CR.
        {"a view reset with lines in at the top and out at the bottom",
         {{'r', 0, "3\r2\r1\r", 0, "3|2|1|"},
          {'r', 0, "5\r4\r3\r2\r", 0, "5|4|3|2|"},
          {'r', 0, "5\r4\r3\r2\r", 0, "5|4|3|2|"},
          {'r', 0, "6\r5\r", 0, "6|5|"},
          {'r', 0, "8\r7\r6\r5\r", 0, "8|7|6|5|"},
          {'r', 0, "9\r8\r7\r5\r", 0, "9|8|7|5|"},
          {'r', 0, "9\n9\r8\r", 0, "9|9|8|"},
          {'i', 1, "x", 0, "9|x|9|8|"},
          {'r', 0, "a\r9\r9\r8\r", 0, "a|9|9|8|"},
          {'r', 0, "b\ra\r9", 0, "b|a|9"},
          {'r', 0, "", 0, ""}}},
    };
    for (int built = 0; built < 2; ++built) {
        // The box before its page is built (its lines kept), then as drawn.
        if (built) {
            int visible = 0;
            GetCtrlAttribute(main_, MAIN_TEST_FIRST_BOX, ATTR_VISIBLE, &visible);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.legend);
            for (const Step &s : c.steps) {
                SCOPED_TRACE(s.op);
                int r = s.op == 'r'   ? ResetTextBox(main_, MAIN_TEST_FIRST_BOX, s.text)
                        : s.op == 'i' ? InsertTextBoxLine(main_, MAIN_TEST_FIRST_BOX, s.line, s.text)
                                      : DeleteTextBoxLine(main_, MAIN_TEST_FIRST_BOX, s.line);
                EXPECT_EQ(r, s.result);
                EXPECT_EQ(BoxText(main_, MAIN_TEST_FIRST_BOX), s.after);
            }
        }
    }
}

TEST_F(ToolkitTest, UserActionsRaiseTheirEventsOnly) {
    // LEDs are indicators: user actions raise events on the control's own
    // callback only, and a program write raises none.
    InstallCtrlCallback(main_, MAIN_RX_LED, Recorder, nullptr);
    SetCtrlVal(main_, MAIN_RX_LED, 1);
    EXPECT_TRUE(eventLog.events.empty());
    int lit = 0;
    GetCtrlVal(main_, MAIN_RX_LED, &lit);
    EXPECT_EQ(lit, 1);
    UserClick(main_, MAIN_RX_LED);
    EXPECT_EQ(eventLog.events, (std::vector<int>{EVENT_LEFT_CLICK, EVENT_COMMIT}));
    eventLog.events.clear();
    UserClick(main_, MAIN_TX_LED);  // no callback there
    EXPECT_TRUE(eventLog.events.empty());
}

// A page hidden at start-up is built the first time a control of it is
// read for something the program has not set; what the program set before
// is then on the widgets, which raise their events from then on.
TEST_F(ToolkitTest, APageIsBuiltWhenFirstReadWithWhatWasSetBefore) {
    const int box = MAIN_SENTENCE_BOX + 3, other = MAIN_SENTENCE_BOX + 4;
    ASSERT_FALSE(ToolkitPageBuilt(main_, 1));
    InstallCtrlCallback(main_, box, Recorder, nullptr);
    SetCtrlVal(main_, box, 0);
    SetCtrlVal(main_, box, 1);  // the later value counts
    SetCtrlAttribute(main_, box, ATTR_DIMMED, 1);
    SetCtrlAttribute(main_, box, ATTR_LABEL_TEXT, "ACA *");
    int value = -1, dimmed = -1;
    char label[32] = "";
    EXPECT_EQ(GetCtrlVal(main_, box, &value), 0);
    EXPECT_EQ(value, 1);
    GetCtrlAttribute(main_, box, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    GetCtrlAttribute(main_, box, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_STREQ(label, "ACA *");
    EXPECT_FALSE(ToolkitPageBuilt(main_, 1)) << "what the program set is answered without the page";

    int designed = -1;
    EXPECT_EQ(GetCtrlVal(main_, other, &designed), 0);
    EXPECT_EQ(designed, 1) << "the design's own value";
    EXPECT_TRUE(ToolkitPageBuilt(main_, 1));
    EXPECT_FALSE(ToolkitPageBuilt(main_, 2)) << "only the page used";
    value = dimmed = -1;
    label[0] = 0;
    GetCtrlVal(main_, box, &value);
    GetCtrlAttribute(main_, box, ATTR_DIMMED, &dimmed);
    GetCtrlAttribute(main_, box, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(dimmed, 1);
    EXPECT_STREQ(label, "ACA *");
    EXPECT_TRUE(eventLog.events.empty()) << "the program's own sets raise no events";
    SetCtrlAttribute(main_, box, ATTR_DIMMED, 0);
    UserClick(main_, box);
    EXPECT_FALSE(eventLog.events.empty());
    GetCtrlVal(main_, box, &value);
    EXPECT_EQ(value, 0);
}

// Showing a control of a page not built yet builds the page.
TEST_F(ToolkitTest, APageIsBuiltWhenAControlOfItIsShown) {
    SetCtrlAttribute(main_, MAIN_TEST_START_BUTTON, ATTR_VISIBLE, 0);
    EXPECT_FALSE(ToolkitPageBuilt(main_, 2));
    SetCtrlAttribute(main_, MAIN_TEST_START_BUTTON, ATTR_VISIBLE, 1);
    EXPECT_TRUE(ToolkitPageBuilt(main_, 2));
    EXPECT_FALSE(ToolkitPageBuilt(main_, 1));
}

// A widget of the panel's own design that sits among a page's widgets stays
// above them once the page is built, and takes its place in the page's tab
// order.
TEST_F(ToolkitTest, ADesignWidgetAmongAPagesWidgetsKeepsItsPlace) {
    int value = 0;
    GetCtrlVal(main_, MAIN_SENTENCE_BOX, &value);
    ASSERT_TRUE(ToolkitPageBuilt(main_, 1));
    QWidget *window = WindowOf(main_);
    ASSERT_NE(window, nullptr);
    QWidget *before = window->findChild<QWidget *>("group15");
    QWidget *box = window->findChild<QWidget *>("group16");
    QWidget *frame = window->findChild<QWidget *>("inclGroupFrame");
    ASSERT_TRUE(before && box && frame);
    EXPECT_EQ(before->nextInFocusChain(), box);
    const QObjectList &stack = box->parentWidget()->children();
    EXPECT_GT(stack.indexOf(box), stack.indexOf(frame)) << "under the page's group frame";
}

int panelsBuilt = 0;
void CountBuilt(int) { ++panelsBuilt; }

// A panel loaded to be built when used keeps what the program sets on it,
// the lines written to its text box and its place, and answers for them,
// until a use that needs its widgets; then they are all on the widgets.
TEST_F(ToolkitTest, APanelLoadedWhenUsedIsBuiltOnFirstRealUse) {
    panelsBuilt = 0;
    SetPanelBuiltHandler(CountBuilt);
    const int log = LoadPanelWhenUsed(0, "", RES_KMXCONNEX);
    ASSERT_GT(log, 0);
    SetCtrlVal(log, KMXCONNEX_LINK_LED, 1);
    InsertTextBoxLine(log, KMXCONNEX_LOG, 0, "first");
    InsertTextBoxLine(log, KMXCONNEX_LOG, 0, "second");
    InsertTextBoxLine(log, KMXCONNEX_LOG, -1, "third");
    DeleteTextBoxLine(log, KMXCONNEX_LOG, 1);
    SetPanelPos(log, 120, 140);
    HidePanel(log);
    auto expectKept = [log](const char *when) {
        SCOPED_TRACE(when);
        int lit = -1, lines = -1, visible = -1, top = -1, left = -1;
        char line[32] = "";
        GetCtrlVal(log, KMXCONNEX_LINK_LED, &lit);
        GetNumTextBoxLines(log, KMXCONNEX_LOG, &lines);
        GetPanelAttribute(log, ATTR_TOP, &top);
        GetPanelAttribute(log, ATTR_LEFT, &left);
        EXPECT_EQ(lit, 1);
        EXPECT_EQ(lines, 2);
        GetTextBoxLine(log, KMXCONNEX_LOG, 0, line, sizeof line);
        EXPECT_STREQ(line, "second");
        GetTextBoxLine(log, KMXCONNEX_LOG, 1, line, sizeof line);
        EXPECT_STREQ(line, "third");
        EXPECT_EQ(top, 120);
        EXPECT_EQ(left, 140);
        EXPECT_EQ(GetPanelAttribute(log, ATTR_VISIBLE, &visible), 0);
        EXPECT_EQ(visible, 0);
    };
    expectKept("kept");
    EXPECT_FALSE(ToolkitPageBuilt(log, 0));
    EXPECT_EQ(panelsBuilt, 0);

    DisplayPanel(log);
    EXPECT_TRUE(ToolkitPageBuilt(log, 0));
    EXPECT_EQ(panelsBuilt, 1);
    HidePanel(log);
    expectKept("built");

    // A read of what the design holds builds the panel.
    const int other = LoadPanelWhenUsed(0, "", RES_KMXCONNEX);
    int lit = -1;
    EXPECT_EQ(GetCtrlVal(other, KMXCONNEX_LINK_LED, &lit), 0);
    EXPECT_EQ(lit, 0);
    EXPECT_TRUE(ToolkitPageBuilt(other, 0));
    EXPECT_EQ(panelsBuilt, 2);
    SetPanelBuiltHandler(nullptr);
}

// A control whose value the unit has not confirmed is marked, and the mark
// goes when it is cleared; the shown page's selector is bold.
TEST_F(ToolkitTest, UnsentMarksAndTheShownSelectorShowAndClear) {
    const int kUnsentMark = 630;
    QWidget *window = WindowOf(main_);
    ASSERT_NE(window, nullptr);
    // Each marked control and the colour its mark changes.
    const struct {
        int control;
        const char *name;
        QPalette::ColorRole role;
    } marked[] = {{MAIN_BAUD_RING_1, "baudRing1", QPalette::Button},
                  {MAIN_PRIORITY_LIST, "priorityList", QPalette::Base},
                  {MAIN_PCODE_SWITCH, "pcodeSwitch", QPalette::WindowText}};
    for (const auto &m : marked) {
        SCOPED_TRACE(m.name);
        QWidget *w = window->findChild<QWidget *>(m.name);
        ASSERT_NE(w, nullptr);
        const QColor plain = w->palette().color(m.role);
        SetCtrlAttribute(main_, m.control, kUnsentMark, 1);
        EXPECT_NE(w->palette().color(m.role), plain);
        EXPECT_EQ(w->font().bold(), m.control == MAIN_PCODE_SWITCH) << "a switch's caption is bold";
        SetCtrlAttribute(main_, m.control, kUnsentMark, 0);
        EXPECT_EQ(w->palette().color(m.role), plain);
        EXPECT_FALSE(w->font().bold());
    }

    QWidget *tab = window->findChild<QWidget *>("portCfgTab");
    ASSERT_NE(tab, nullptr);
    SetCtrlAttribute(main_, MAIN_PORTCFG_TAB, ATTR_SELECTOR_MARK, 0);
    EXPECT_TRUE(tab->font().bold());
    SetCtrlAttribute(main_, MAIN_PORTCFG_TAB, ATTR_SELECTOR_MARK, 200);
    EXPECT_FALSE(tab->font().bold());
}

TEST_F(ToolkitTest, ScriptedPopupsRecordAndAnswer) {
    ToolkitQueuePopupAnswer({1, ""});
    ToolkitQueuePopupAnswer({0, ""});
    EXPECT_EQ(ConfirmPopup("Title A", "Question?"), 1);
    EXPECT_EQ(ConfirmPopup("Title B", "Again?"), 0);
    EXPECT_EQ(ConfirmPopup("Title C", "Unanswered"), 0);  // default: no
    MessagePopup("Note", "Text");
    const auto &p = ToolkitPopups();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].title, "Title A");
    EXPECT_EQ(p[1].text, "Again?");
    EXPECT_EQ(p[3].kind, POPUP_MESSAGE);
}

// The question before a send, on the screen: only Send sends. Cancel is
// the default (Return answers it), and Escape and the window's close box
// are Cancel.
TEST_F(ToolkitTest, SendPopupSendsOnlyOnSend) {
    ToolkitScriptPopups(false);
    struct Case {
        const char *legend;
        std::function<void(QMessageBox *)> act;
        int result;
    } cases[] = {
        {"Escape",
         [](QMessageBox *box) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &key);
         },
         0},
        {"Return, the default",
         [](QMessageBox *box) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &key);
         },
         0},
        {"close box", [](QMessageBox *box) { box->close(); }, 0},
        {"Cancel", [](QMessageBox *box) { box->button(QMessageBox::Cancel)->click(); }, 0},
        {"Send",
         [](QMessageBox *box) {
             for (QAbstractButton *b : box->buttons())
                 if (b->text().remove('&') == "Send") b->click();
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend);
        bool seen = false;
        std::vector<std::string> labels;
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            seen = true;
            for (QAbstractButton *b : box->buttons()) labels.push_back(b->text().remove('&').toStdString());
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
            EXPECT_EQ(box->windowTitle().toStdString(), "Port Configuration transfer to hardware");
            EXPECT_NE(box->text().indexOf("Duplicate deletion: on \u2192 off"), -1);
            c.act(box);
        });
        // Should nothing answer, the pop-up goes after 3 s as cancelled.
        QTimer::singleShot(3000, [] {
            if (QWidget *m = QApplication::activeModalWidget()) m->close();
        });
        int r = SendChangesPopup("Port Configuration transfer to hardware",
                                 "The send changes:\n\n  Duplicate deletion: on \u2192 off\n\nSend to the unit?");
        EXPECT_TRUE(seen);
        EXPECT_EQ(r, c.result);
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, (std::vector<std::string>{"Cancel", "Send"}));
        ProcessSystemEvents();
    }
}

TEST_F(ToolkitTest, SendPopupScriptedAndAnswered) {
    ToolkitQueuePopupAnswer({1, ""});
    EXPECT_EQ(SendChangesPopup("T", "Changes"), 1);
    EXPECT_EQ(SendChangesPopup("T", "Unanswered"), 0);  // default: Cancel
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_SEND);
    EXPECT_EQ(ToolkitPopups()[1].text, "Unanswered");
    // A run without a window: its answerer says.
    ToolkitScriptPopups(false);
    static PopupAskKind asked;
    SetPopupAnswerer([](PopupAskKind kind, const char *, const char *, char *, int) {
        asked = kind;
        return 1;
    });
    EXPECT_EQ(SendChangesPopup("T", "Changes"), 1);
    EXPECT_EQ(asked, POPUP_ASK_SEND);
    SetPopupAnswerer(nullptr);
}

TEST_F(ToolkitTest, GenericPopupReplyIsCutToItsLength) {
    struct Case {
        const char *typed;
        int length;
        const char *expected;
    } cases[] = {{"12", 3, "12"}, {"123", 3, "123"}, {"12345", 3, "123"}, {"", 3, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        char reply[8];
        std::memset(reply, 'X', sizeof reply);
        ToolkitQueuePopupAnswer({1, c.typed});
        EXPECT_EQ(GenericMessagePopup("Port", "Number?", "OK", "Cancel", nullptr, reply, c.length), 1);
        EXPECT_STREQ(reply, c.expected);
        EXPECT_EQ(reply[c.length + 1], 'X') << "wrote past the reply";
    }
}

TEST_F(ToolkitTest, CaptionHeightCanBeSetForTests) {
    ToolkitSetCaptionHeight(23);
    EXPECT_EQ(GetScreenMetric(SCREEN_CAPTION_HEIGHT), 23);
    ToolkitSetCaptionHeight(-1);
    EXPECT_GE(GetScreenMetric(SCREEN_CAPTION_HEIGHT), 0);
}

TEST(ToolkitFiles, ArrayRoundTripAndFileInfo) {
    char path[] = "/tmp/qd-toolkit-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const char data[] = "abc\0def";
    ASSERT_EQ(ArrayToFile(path, data, 7), 0);
    long size = 0;
    EXPECT_EQ(GetFileInfo(path, &size), 1);
    EXPECT_EQ(size, 7);
    char back[16] = {};
    EXPECT_EQ(FileToArray(path, back, 16), 7);
    EXPECT_EQ(std::memcmp(back, data, 7), 0);
    unlink(path);
    EXPECT_EQ(GetFileInfo(path, &size), 0);
    EXPECT_LT(FileToArray(path, back, 16), 0);
}

}  // namespace
