// End to end: the program's start-up, timers and panels, offscreen, against
// kmx-sim over a pseudo-terminal on the real clock. What is checked is what
// a user reads on the panels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Toolkit.h"
#include "app/ToolkitTest.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "support/ChildProcess.h"
#include "support/HardwareFixture.h"
#include "support/SimProcess.h"

namespace {

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(simExe.c_str(), X_OK), 0) << simExe << " not built";
        // As if the program had been running a while: rules such as the
        // error pop-up's 10 seconds count from its start.
        ToolkitSetRealClockOffset(60.0);
        ToolkitUseRealClock();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        char dir[] = "/tmp/quaydesk-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        configDir = dir;
        SetProjectDir(configDir.c_str());
        if (_Main <= 0) {
            ASSERT_EQ(LoadQuaydeskPanels(), 0);
        }
        OpenQuaydesk();
        for (int w : {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS}) SetWindowVisible(w, 1);
        DisplayActiveWindows();
    }
    void TearDown() override {
        if (configDir.empty()) return;
        CloseComms();
        while (ToolkitModalDepth() > 0) RemovePopup(0);
        ToolkitScriptPopups(false);
        std::string cmd = "rm -rf '" + configDir + "'";
        (void)std::system(cmd.c_str());
    }
    void Open(const Simulator &sim) {
        ASSERT_FALSE(sim.path.empty());
        ASSERT_EQ(SetSerialDevicePath(9, sim.path.c_str()), 0);
        ASSERT_EQ(OpenCommPort(0, 9, 5, 3), 0);
    }
    bool Identified(const char *product) {
        bool ok = RunUntil([&] { return PanelText(_KMXInfo, KMXINFO_PRODUCT) == product; }, 10);
        if (!ok) {
            // What the user would see instead.
            std::fprintf(stderr, "port %d at %d bit/s\n", GetPortNumber(0), GetPortBaudRate(0));
            for (int i = 0; i < LogLines() && i < 8; ++i) std::fprintf(stderr, "log: %s\n", LogLine(i).c_str());
            for (const PopupRecord &p : ToolkitPopups())
                std::fprintf(stderr, "pop-up: %s / %s\n", p.title.c_str(), p.text.c_str());
        }
        return ok;
    }
    std::string configDir;
};

TEST_F(EndToEndTest, KmxDIsIdentifiedAndMonitored) {
    Simulator sim({"--pty", "--pcode", "--seed", "3", "--serial", "210345", "--uptime", "90061"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    EXPECT_EQ(GetHardwareDetection(), 1);
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_SERIAL), "210345");
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_FIRMWARE_VERSION), "1.085");
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_UPTIME).substr(0, 10), " 1 Day, 01");
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_FIRMWARE_DATE).size(), 21u);  // DD/MM/YYYY   HH:MM:SS

    // Loads and buffer fills appear once a few status cycles have passed.
    EXPECT_TRUE(RunUntil([] { return CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1) > 0; }, 6));

    // The port status panel shows everything received, newest first, and
    // then the chosen input's sentences only.
    EXPECT_TRUE(
        RunUntil([] { return PanelText(_QDStatus, QDSTATUS_DATA_BOX).find("$GPRMC") != std::string::npos; }, 2));
    UserSetCtrlIndex(_QDStatus, QDSTATUS_CHANNEL, 2);
    RunFor(0.5);
    std::string box = PanelText(_QDStatus, QDSTATUS_DATA_BOX);
    EXPECT_NE(box.find("$WIMWV"), std::string::npos);
    EXPECT_EQ(box.find("$GPRMC"), std::string::npos);
    EXPECT_EQ(box.find("$PQVR"), std::string::npos);
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_BAUD), 38400);
    EXPECT_GT(CtrlInt(_QDStatus, QDSTATUS_RX_ACTIVITY), 0);

    // Under an X server (QT_QPA_PLATFORM=xcb), QD_SCREENSHOT=FILE.png keeps
    // a picture of the screen as the user sees it now.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        // Side by side, so that none hides another.
        int top = 0, left = 0, rowHeight = 0;
        for (int panel : {_Main, _KMXInfo, _KMXStatus, _QDStatus, _KMXConnex}) {
            int width = 0, height = 0;
            GetPanelAttribute(panel, ATTR_WIDTH, &width);
            GetPanelAttribute(panel, ATTR_HEIGHT, &height);
            if (left + width > 1900) {
                left = 0;
                top += rowHeight + 40;
                rowHeight = 0;
            }
            SetPanelPos(panel, top + 30, left);
            left += width + 10;
            rowHeight = height > rowHeight ? height : rowHeight;
        }
        RunFor(2);
        std::string cmd = std::string("xwd -root -silent | convert xwd:- '") + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST_F(EndToEndTest, KmxBIsIdentified) {
    Simulator sim({"--pty", "--pcode", "--product", "0", "--seed", "4", "--serial", "4242"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-B (0)"));
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_SERIAL), "4242");
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_FIRMWARE_VERSION), "1.15");
    // The counters and running time come with the second sub-type.
    EXPECT_TRUE(RunUntil([] { return !PanelText(_KMXInfo, KMXINFO_COUNTERS).empty(); }, 5));
}

TEST_F(EndToEndTest, SilentUnitIsForgottenAndFoundAgain) {
    Simulator sim({"--pty", "--pcode", "--seed", "5"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    sim.Command("silent 8000");
    EXPECT_TRUE(RunUntil([] { return GetHardwareDetection() == 0; }, 7.5));
    EXPECT_EQ(PanelText(_KMXInfo, KMXINFO_PRODUCT), "");
    EXPECT_TRUE(Identified("KMX-D (10)"));
}

TEST_F(EndToEndTest, ErrorReportRaisesThePopup) {
    Simulator sim({"--pty", "--pcode", "--seed", "6", "--faults", "eeprom,watchdog"});
    Open(sim);
    EXPECT_TRUE(RunUntil([] { return GetWindowVisible(WINDOW_ERROR) == 1; }, 6));
    EXPECT_EQ(PanelText(_Error, ERROR_MESSAGE), "EEPROM and WATCHDOG");
}

TEST_F(EndToEndTest, PulledPortGoesOfflineWithItsPopup) {
    Simulator sim({"--pty", "--pcode", "--seed", "7"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    sim.Command("unplug");
    EXPECT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));
    EXPECT_FALSE(ToolkitPopups().empty());
}

}  // namespace
