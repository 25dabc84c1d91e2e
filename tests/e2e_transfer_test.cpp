// End to end: sending to the unit through the real panels, against kmx-sim
// over a pseudo-terminal on the real clock. A unit fresh from the box has
// its P-codes off; what is checked is what the user sees and what the
// simulated unit then holds.
#include <gtest/gtest.h>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/UnitStatus.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"
#include "settings/UnitRead.h"
#include "support/EndToEnd.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"
#include "ui/TabLibrary.h"

namespace {

using e2e::RunFor;
using e2e::RunUntil;
using e2e::Simulator;
using e2e::StateValue;

class SendEndToEnd : public e2e::ProgramTest {};

TEST_F(SendEndToEnd, UnitWithPcodesOffIsFoundThroughTheSessionRequest) {
    Simulator sim({"--pty", "--seed", "11"});
    EXPECT_EQ(StateValue(sim.Ask("state"), "pcode"), "off");
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    EXPECT_TRUE(LogHas(" P-Code's successfully enabled"));
    EXPECT_EQ(StateValue(sim.Ask("state"), "pcode"), "on");
}

// The unit holds rates of its own: the page shows them from its
// identification on, or keeps unsent edits and marks where they differ;
// the load figures follow the rates the unit runs.
TEST_F(SendEndToEnd, ThePageTellsWhatTheUnitHolds) {
    for (bool unsent : {false, true}) {
        SCOPED_TRACE(unsent ? "with unsent edits" : "without edits");
        Simulator sim({"--pty", "--seed", "14", "--channel-baud", "2:38400", "--channel-baud", "3:9600"});
        // The defaults, 4800 on every NMEA port: as the program starts, or
        // (Reset) as an edit not sent yet.
        InitConfigController(1);
        if (unsent) {
            ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_RESET_BUTTON), 0);
        }
        Open(sim);
        ASSERT_TRUE(Identified("KMX-D (10)", 6));
        ASSERT_EQ(PortConfigReadFromUnit(), 1) << (Explain(), "");
        const PortConfigData *unit = GetConfirmedConfigData();
        EXPECT_EQ(unit->baudCode[2], 5);
        EXPECT_EQ(unit->baudCode[3], 3);
        // What the unit holds, word for word.
        EXPECT_EQ(StateValue(sim.Ask("state"), "config"), ConfigHex(*unit));
        EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_2), unsent ? 2 : 5);
        EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_3), unsent ? 2 : 3);
        EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_2, 630), unsent ? 1 : 0);
        EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_3, 630), unsent ? 1 : 0);
        EXPECT_EQ(CtrlAttr(_Main, MAIN_BAUD_RING_1, 630), 0);
        EXPECT_EQ(TabLabel(), unsent ? "&Port Config *" : "&Port Config");
        // NMEA Port 2's traffic is measured against 38400 bit/s, not 4800.
        // A figure shown before the read finished (a slow machine, an
        // emulator) was measured against the default rate; the unit's next
        // status after the read is measured against its own, and so are
        // those that follow.
        ASSERT_TRUE(RunUntil(
            [] {
                int load = CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_2);
                return load > 0 && load < 100;
            },
            6))
            << CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_2) << " %";
        RunFor(1.5);
        EXPECT_LT(CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_2), 100);
        EXPECT_TRUE(LogHas(" Unit's settings read: Port Config, operating mode")) << (Explain(), "");
        CloseCommPort(0);
    }
}

// The unit's lists are long: they are read once their page is shown, not
// with the rest while it is not.
TEST_F(SendEndToEnd, TheListsAreReadWhenTheirPageIsShown) {
    Simulator sim({"--pty", "--seed", "14"});
    DisplayActiveTab(2);
    SetInclusionPageShown(0);
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    RunFor(1.0);
    EXPECT_EQ(InclusionListReadFromUnit(), 0) << "read while the Port Config page is shown";
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_TAB), 0);
    ASSERT_TRUE(RunUntil([] { return InclusionListReadFromUnit() == 1; }, 8)) << (Explain(), "");
    EXPECT_TRUE(LogHas(" Unit's settings read: Inclusion List")) << (Explain(), "");
    EXPECT_EQ(GetInclusionModified(), 0);
    CloseCommPort(0);
}

// QD_SCREENSHOT_DIR=DIR: the Port Config page before and after the read of
// a unit that holds rates of its own, with edits not sent yet and without.
TEST_F(SendEndToEnd, DISABLED_PicturesOfTheRead) {
    const char *dir = std::getenv("QD_SCREENSHOT_DIR");
    ASSERT_NE(dir, nullptr) << "QD_SCREENSHOT_DIR names the folder for the pictures";
    auto shot = [dir](const char *name) {
        RunFor(0.3);
        EXPECT_EQ(ToolkitSavePanelImage(_Main, (std::string(dir) + "/" + name + ".png").c_str()), 0);
    };
    for (bool unsent : {false, true}) {
        Simulator sim({"--pty", "--seed", "14", "--channel-baud", "2:38400", "--channel-baud", "3:9600"});
        InitConfigController(1);
        if (unsent) {
            ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_RESET_BUTTON), 0);
        }
        DisplayActiveTab(2);
        shot(unsent ? "unsent-before-read" : "before-read");
        Open(sim);
        ASSERT_TRUE(Identified("KMX-D (10)", 6));
        shot(unsent ? "unsent-after-read" : "after-read");
        CloseCommPort(0);
    }
    // The connection log of the two runs.
    SetWindowVisible(WINDOW_KMXCONNEX, 1);
    DisplayActiveWindows();
    RunFor(0.3);
    EXPECT_EQ(ToolkitSavePanelImage(_KMXConnex, (std::string(dir) + "/connection-log.png").c_str()), 0);
}

TEST_F(SendEndToEnd, GetShowsTheUnitsConfiguration) {
    Simulator sim({"--pty", "--seed", "12"});
    ASSERT_EQ(sim.Ask("channel-baud 1 9600").substr(0, 2), "ok");
    ASSERT_EQ(sim.Ask("channel-baud 3 19200").substr(0, 2), "ok");
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
    ASSERT_TRUE(RunUntil([] { return CtrlInt(_Main, MAIN_BAUD_RING_1) == 3; }, 3)) << (Explain(), "");
    EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_3), 4);
    EXPECT_TRUE(LogHas(" Port Config Received"));
    EXPECT_EQ(EditedHex(), StateValue(sim.Ask("state"), "config"));
    EXPECT_EQ(GetPortConfigModified(), 0);
    EXPECT_EQ(TabLabel(), "&Port Config");
}

TEST_F(SendEndToEnd, SendingANewPort0RateIsFollowedByThePort) {
    Simulator sim({"--pty", "--seed", "13"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_BAUD_RING_0, RingIndexOf(_Main, MAIN_BAUD_RING_0, 6)), 0);  // 57600
    EXPECT_EQ(TabLabel(), "&Port Config *");
    ToolkitQueuePopupAnswer({1, ""});  // Send
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON), 0);
    EXPECT_EQ(FlashControllerActive(), 1);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 5));
    EXPECT_TRUE(LogHas(" Port Config transferred to KMX successfully")) << (Explain(), "");
    EXPECT_EQ(GetPortBaudRate(0), 57600);
    EXPECT_EQ(TabLabel(), "&Port Config");
    std::string state = sim.Ask("state");
    EXPECT_EQ(StateValue(state, "baud"), "57600");
    EXPECT_EQ(StateValue(state, "config"), EditedHex());
    // Found again at the new rate without the user doing anything.
    EXPECT_TRUE(Identified("KMX-D (10)", 8));
    EXPECT_EQ(GetPortBaudRate(0), 57600);
    // The one pop-up: what the send would change, and whether to send. The
    // unit read back agrees.
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_SEND);
    EXPECT_EQ(ToolkitPopups()[0].title, "Port Configuration transfer to hardware");
    // The rate, then each output's predicted load before and after: the
    // same bytes over one and a half times the capacity.
    const std::string &text = ToolkitPopups()[0].text;
    const std::string head =
        "The send changes the unit's Port Configuration:\n\n  Port 0/RS232/USB: 38400 \u2192 57600 bit/s\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    int before = 0, after = 0;
    const size_t arrow = text.find("\u2192", head.size());
    ASSERT_NE(arrow, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + head.size(), "  RS-232 output: %d", &before), 1) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + arrow + 3, "%d", &after), 1) << text;
    EXPECT_GT(before, 5);
    EXPECT_NEAR(after, before * 2 / 3.0, 1.0) << text;
    EXPECT_NE(text.find("\n  NMEA combined output: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 19), "\n\nSend to the unit?") << text;
    EXPECT_TRUE(LogHas(" Port Config verified in KMX"));
}

// The real question, answered as a user would: only Send sends. While it
// is up (a user thinking it over) the unit is still heard.
TEST_F(SendEndToEnd, CancelEscapeAndTheCloseBoxSendNothing) {
    Simulator sim({"--pty", "--pcode", "--seed", "16"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_EQ(UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 0);
    const std::string held = StateValue(sim.Ask("state"), "config");
    struct Case {
        const char *legend;
        void (*answer)(QMessageBox *);
        bool sends;
    } cases[] = {
        {"Escape",
         [](QMessageBox *box) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(box, &key);
         },
         false},
        {"close box", [](QMessageBox *box) { box->close(); }, false},
        {"Cancel", [](QMessageBox *box) { box->button(QMessageBox::Cancel)->click(); }, false},
        {"Send",
         [](QMessageBox *box) {
             for (QAbstractButton *b : box->buttons())
                 if (b->text().remove('&') == "Send") b->click();
         },
         true},
    };
    ToolkitScriptPopups(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend);
        static uint32_t statusAge;
        static bool answered;
        answered = false;
        statusAge = 99999;
        static void (*answer)(QMessageBox *);
        answer = c.answer;
        QTimer::singleShot(1500, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            GetLastStatusAge(&statusAge);
            answered = true;
            answer(box);
        });
        UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
        EXPECT_TRUE(answered);
        EXPECT_LT(statusAge, 1000u) << "the status went unheard while the question was up";
        EXPECT_EQ(FlashControllerActive(), c.sends ? 1 : 0);
        ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 10));
        RunFor(0.3);
        EXPECT_EQ(StateValue(sim.Ask("state"), "config") == held, !c.sends);
        EXPECT_EQ(LogHas(" New Port Configuration data download."), c.sends);
    }
    ToolkitScriptPopups(true);
}

TEST_F(SendEndToEnd, ModeButtonSwitchesAKmxD1085) {
    Simulator sim({"--pty", "--seed", "14", "--firmware", "1085"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_TRUE(RunUntil([] { return CtrlAttr(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE) == 1; }, 3));
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_MODE), "Combiner (KMX-D)");
    ToolkitQueuePopupAnswer({1, ""});
    ASSERT_EQ(UserClick(_Main, MAIN_MODE_BUTTON), 0);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 5));
    EXPECT_EQ(GetModeID(), MODE_AUTOSWITCH);
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_MODE), "Autoswitch (KMX-D-AX)");
    EXPECT_EQ(StateValue(sim.Ask("state"), "mode"), "1");
    char label[40] = "";
    GetCtrlAttribute(_Main, MAIN_MODE_BUTTON, ATTR_LABEL_TEXT, label, sizeof label);
    EXPECT_STREQ(label, "Change To \nCombiner");
}

// Under an X server (QT_QPA_PLATFORM=xcb), QD_SCREENSHOT_DIR=DIR keeps
// pictures of the screen as the user sees it: the Port Config page with an
// unsent edit and the mode button, the hardware control panel while a send
// waits for an acknowledgement the unit dropped, and after a success.
// Pictures, not a check: scripts/send_pictures.sh runs it under Xvfb.
TEST_F(SendEndToEnd, DISABLED_PicturesOfASend) {
    const char *dir = std::getenv("QD_SCREENSHOT_DIR");
    ASSERT_NE(dir, nullptr) << "QD_SCREENSHOT_DIR names the folder for the pictures";
    static std::string folder;
    folder = dir;
    auto shot = [](const char *name) {
        std::string cmd = "xwd -root -silent | convert xwd:- '" + folder + "/" + name + ".png'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // The job's panel as the program draws it, also where the X server
        // has not shown it yet.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().contains("Hardware Control"))
                w->grab().save(QString::fromStdString(folder + "/" + name + "-panel.png"));
    };
    Simulator sim({"--pty", "--seed", "15"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    SetPanelPos(_Main, 30, 0);
    SetPanelPos(_KMXConnex, 30, 960);
    SetPanelPos(_KMXInfo, 560, 960);
    ASSERT_TRUE(RunUntil([] { return CtrlAttr(_Main, MAIN_MODE_BUTTON, ATTR_VISIBLE) == 1; }, 3));
    UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH);
    UserSetCtrlIndex(_Main, MAIN_BAUD_RING_2, RingIndexOf(_Main, MAIN_BAUD_RING_2, 3));
    RunFor(0.5);
    shot("port-config-unsent");
    sim.Ask("drop-acks 1");
    QTimer::singleShot(1000, [&shot] { shot("job-waiting"); });
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 5));
    RunFor(0.5);
    // The failed job's panel stays up with its reason until closed; the
    // status line tells it too.
    shot("after-dropped-ack");
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->property("qdWindowOf").toInt() == _Main)
            w->grab().save(QString::fromStdString(folder + "/after-dropped-ack-main.png"));
    UserClick(_Flash, FLASH_CLOSE_BUTTON);
    RunFor(0.3);
    QTimer::singleShot(300, [&shot] { shot("job-success"); });
    ToolkitQueuePopupAnswer({1, ""});  // Send
    UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
    ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 5));
    RunFor(0.5);
    shot("after-success");
}

}  // namespace
