// Start-up, the exit query and the main panel's activity LEDs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <cstdlib>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"
#include "support/MemorySerial.h"

namespace {

const char *kRest =
    "settings have been modified.\n\nClosing the Quaydesk program now will cancel any changes and stop the\n"
    "attached Kemmix unit from being updated with the new settings.\n\nDo you wish to cancel the modifications?";

class MainLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolkitUseFakeClock(50.0);
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        // A program directory of its own: the settings file that start-up
        // reads and shutdown writes is no other test's.
        char dir[] = "/tmp/qd-main-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        SetProjectDir(dir_.c_str());
        ASSERT_EQ(LoadQuaydeskPanels(), 0);
        OpenQuaydesk();
    }
    void TearDown() override {
        CloseQuaydesk();
        ToolkitResetAll();
        ToolkitScriptPopups(false);
        ToolkitUseRealClock();
        if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

TEST_F(MainLoopTest, StartUpShowsTheMainPanel) {
    EXPECT_TRUE(ToolkitPanelVisible(_Main));
    EXPECT_GT(_QDStatus, 0);
    EXPECT_GT(_About, 0);
    EXPECT_GT(GetPanelMenuBar(_Main), 0);
}

TEST_F(MainLoopTest, ExitQueryTexts) {
    struct Case {
        int inclusion, portConfig;
        std::string text;  // empty: no question, the program quits
    } cases[] = {
        {0, 0, ""},
        {0, 1, std::string("The Port Configuration ") + kRest},
        {1, 0, std::string("The Inclusion List ") + kRest},
        {1, 1, std::string("The Inclusion List and Port Configuration ") + kRest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ToolkitClearPopups();
        SetInclusionModified(c.inclusion);
        SetPortConfigModified(c.portConfig);
        ToolkitQueuePopupAnswer({0, ""});  // answer no
        ControlExitUserInterface();
        if (c.text.empty()) {
            EXPECT_TRUE(ToolkitPopups().empty());
            continue;
        }
        ASSERT_EQ(ToolkitPopups().size(), 1u);
        EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_CONFIRM);
        EXPECT_EQ(ToolkitPopups()[0].title, "Quaydesk data modified query");
        EXPECT_EQ(ToolkitPopups()[0].text, c.text);
        // No: the edits stay.
        EXPECT_EQ(GetInclusionModified(), c.inclusion);
        EXPECT_EQ(GetPortConfigModified(), c.portConfig);
    }
}

TEST_F(MainLoopTest, AnsweringYesCancelsTheEditsAndQuits) {
    SetInclusionModified(1);
    SetPortConfigModified(1);
    ToolkitQueuePopupAnswer({1, ""});
    ControlExitUserInterface();
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_EQ(GetPortConfigModified(), 0);
    // The quit asked for ends the next run of the event loop at once.
    EXPECT_EQ(RunUserInterface(), 0);
}

TEST_F(MainLoopTest, ExitFromTheMenuAsksToo) {
    SetPortConfigModified(1);
    ToolkitQueuePopupAnswer({0, ""});
    ASSERT_EQ(UserSelectMenuItem(GetPanelMenuBar(_Main), MENUBAR_FILE_EXIT), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Quaydesk data modified query");
    SetPortConfigModified(0);
}

TEST_F(MainLoopTest, IdleTickWithoutPortOnlyMeasuresItsInterval) {
    // Without a port the tick slows to the display tick's 45 ms.
    ToolkitRunFor(100.0, 1.0);
    int interval = 0;
    ASSERT_EQ(GetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_INTERVAL_MS, &interval), 0);
    EXPECT_EQ(interval, 45);
    ToolkitRunFor(interval * 3.0, 1.0);
    EXPECT_EQ(GetIdleTickInterval(), static_cast<uint32_t>(interval));
}

// Each tick moves at most 251 bytes: the interval keeps a line's bytes per
// tick at what 15 ms is for 115200 bit/s, and wakes the program less often
// on a slower line.
TEST(IdleTickInterval, FollowsTheLine) {
    const struct {
        int open, playing, bitsPerSecond, ms;
    } cases[] = {{1, 0, 115200, 15}, {1, 0, 57600, 30}, {1, 0, 38400, 45}, {1, 0, 4800, 45},
                 {1, 0, 0, 15},      {0, 0, 0, 45},     {0, 1, 0, 15},     {1, 1, 4800, 15}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bitsPerSecond);
        int ms = IdleTickFor(c.open, c.playing, c.bitsPerSecond);
        EXPECT_EQ(ms, c.ms);
        if (c.open && c.bitsPerSecond > 0) {
            EXPECT_LE(c.bitsPerSecond / 10.0 * ms / 1000.0, 251.0);
        }
    }
}

TEST_F(MainLoopTest, ActivityLedGoesDarkAfter25Ms) {
    int lit = 0;
    SetMainLED(MAIN_RX_LED, 1);
    GetCtrlVal(_Main, MAIN_RX_LED, &lit);
    EXPECT_EQ(lit, 1);
    ToolkitAdvanceClock(25);
    SetMainLED(MAIN_RX_LED, 0);
    GetCtrlVal(_Main, MAIN_RX_LED, &lit);
    EXPECT_EQ(lit, 1) << "dark at exactly 25 ms";
    ToolkitAdvanceClock(1);
    SetMainLED(MAIN_RX_LED, 1);  // a byte while lit and past its time: dark
    GetCtrlVal(_Main, MAIN_RX_LED, &lit);
    EXPECT_EQ(lit, 0);
    SetMainLED(MAIN_RX_LED, 1);
    GetCtrlVal(_Main, MAIN_RX_LED, &lit);
    EXPECT_EQ(lit, 1);
    // The display tick darkens it once its time has passed.
    ToolkitRunFor(200, 5);
    GetCtrlVal(_Main, MAIN_RX_LED, &lit);
    EXPECT_EQ(lit, 0);
}

// A settings file and a connection log that cannot be written at exit are
// told in pop-ups while the windows are still there, and the shutdown ends.
struct ExitPopup {
    std::string title, text;
    bool mainPanelThere;
};
std::vector<ExitPopup> exitPopups;

TEST(ShutdownOrder, SettingsAndLogThatCannotBeSavedAreTold) {
    ToolkitUseFakeClock(50.0);
    char made[] = "/tmp/qd-exit-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    SetProjectDir(dir.c_str());
    ASSERT_EQ(LoadQuaydeskPanels(), 0);
    OpenQuaydesk();
    // Folders where the files go: no write replaces them, also for root.
    ASSERT_EQ(mkdir((dir + "/Quaydesk.ini").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/Quaydesk.ini/keep").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/connection-log.txt").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/connection-log.txt/keep").c_str(), 0700), 0);
    exitPopups.clear();
    SetPopupAnswerer([](PopupAskKind, const char *title, const char *text, char *, int) {
        int visible = 0;
        exitPopups.push_back({title, text, _Main > 0 && GetPanelAttribute(_Main, ATTR_VISIBLE, &visible) == 0});
        return 0;
    });
    CloseQuaydesk();
    SetPopupAnswerer(nullptr);
    ASSERT_EQ(exitPopups.size(), 2u);
    EXPECT_EQ(exitPopups[0].title, "Settings not saved");
    EXPECT_NE(exitPopups[0].text.find(dir + "/Quaydesk.ini"), std::string::npos) << exitPopups[0].text;
    EXPECT_EQ(exitPopups[1].title, "Connection log not saved");
    EXPECT_EQ(exitPopups[1].text,
              "The connection log of this session could not be kept in the configuration folder:\nIs a directory");
    for (const ExitPopup &p : exitPopups) EXPECT_TRUE(p.mainPanelThere) << p.title;
    ToolkitResetAll();
    ToolkitUseRealClock();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

// Shutdown sends the end-of-session sentence before it closes the port.
TEST(ShutdownOrder, EndOfSessionLeavesBeforeThePortCloses) {
    ToolkitUseFakeClock(50.0);
    ToolkitScriptPopups(true);
    UseMemorySerial();
    MemorySerialAddPort(3);
    // Time passes on the line while a reply wait polls it (the idle tick
    // that shutdown lets run may send the session request and wait).
    MemorySerialSetPollHook([] { ToolkitAdvanceClock(1.0); });
    ASSERT_EQ(LoadQuaydeskPanels(), 0);
    OpenQuaydesk();
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
    MemorySerialTakeWritten(3);
    CloseQuaydesk();
    MemorySerialSetPollHook(nullptr);
    std::string written = MemorySerialTakeWritten(3);
    EXPECT_NE(written.find("$PQVRRRM*"), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_FALSE(MemorySerialIsOpen(3));
    EXPECT_EQ(GetPortNumber(0), 0);
    ToolkitResetAll();
    UsePosixSerial();
    ToolkitScriptPopups(false);
    ToolkitUseRealClock();
}

// The port goes while the program ends (Ctrl+C ends the demo's simulator
// too): the shutdown's last exchange finds it gone and says nothing, while a
// loss before the quit is told.
TEST(ShutdownOrder, APortLostDuringShutdownOpensNoPopUp) {
    ToolkitUseFakeClock(50.0);
    ToolkitScriptPopups(true);
    ToolkitClearPopups();
    UseMemorySerial();
    ASSERT_EQ(LoadQuaydeskPanels(), 0);
    OpenQuaydesk();
    auto lostPortPopups = [] {
        int n = 0;
        for (const PopupRecord &p : ToolkitPopups()) n += p.title == "Comms Port Error";
        return n;
    };
    for (bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quitting" : "running");
        MemorySerialAddPort(3);
        ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_AS_USER), 0);
        ToolkitClearPopups();
        MemorySerialLosePort(3);
        if (quitting) {
            QuitUserInterface(0);
            CloseQuaydesk();
        } else {
            EndSessionPortConfig();
            ToolkitRunFor(100, 5);
        }
        EXPECT_EQ(GetPortNumber(0), 0);
        EXPECT_EQ(lostPortPopups(), quitting ? 0 : 1);
        CloseComms();
        MemorySerialRemovePort(3);
    }
    ToolkitResetAll();
    UsePosixSerial();
    ToolkitScriptPopups(false);
    ToolkitUseRealClock();
}

}  // namespace
