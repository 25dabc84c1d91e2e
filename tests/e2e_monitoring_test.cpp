// End to end: the program's start-up, timers and panels, offscreen, against
// kmx-sim over a pseudo-terminal on the real clock. What is checked is what
// a user reads on the panels.
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "support/ChildProcess.h"
#include "support/EndToEnd.h"
#include "support/HardwareFixture.h"
#include "support/SimProcess.h"

namespace {

// The shared end-to-end fixture: the program on the real clock with the
// unit's panels shown.
using EndToEndTest = e2e::ProgramTest;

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

// The unit reports its fault within its first status cycles, a second or
// two after the program started: the pop-up must not wait for the 10 s
// that follow an acknowledged one.
TEST_F(EndToEndTest, ErrorReportRaisesThePopup) {
    Simulator sim({"--pty", "--pcode", "--seed", "6", "--faults", "eeprom,watchdog"});
    Open(sim);
    EXPECT_TRUE(RunUntil([] { return GetWindowVisible(WINDOW_ERROR) == 1; }, 3));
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

// True while the bytes received last are the first part of a status
// sentence: its start has arrived, its end of line not yet.
bool InsideStatusSentence(void) {
    const SentenceRing *r = GetSentenceRing(0);
    for (int back = 1; back < 140; ++back) {
        int at = (r->writeIndex - back + RX_RING_SIZE) % RX_RING_SIZE;
        char c = r->bytes[at];
        if (c == '\r' || c == '\n') return false;
        if (c == '$') {
            std::string tag;
            for (int i = 1; i < 8 && i < back; ++i) tag += r->bytes[(at + i) % RX_RING_SIZE];
            return tag == "PQVRISS";
        }
    }
    return false;
}

// A rate change half-way through a status sentence: the rest of that line
// at the new rate must not make a corrupt sentence with what the ring held.
TEST_F(EndToEndTest, RateChangeInsideASentenceLogsNothingFalse) {
    Simulator sim({"--pty", "--pcode", "--seed", "8"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    for (int change = 0; change < 3; ++change) {
        SCOPED_TRACE(change);
        ASSERT_TRUE(RunUntil(InsideStatusSentence, 5));
        ASSERT_EQ(OpenCommPort(0, 9, 2, OPEN_AS_USER), 0);  // 4800: the unit's bytes are noise now
        RunFor(0.2);
        ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
        ASSERT_TRUE(Identified("KMX-D (10)"));
    }
    for (int i = 0; i < LogLines(); ++i) EXPECT_EQ(LogLine(i).find("corrupted"), std::string::npos) << LogLine(i);
}

int Attribute(int panel, int control, int attribute) {
    int v = -1;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
}

std::string StatusLine(void) { return PanelText(_Main, MAIN_STATUS_LINE); }

bool StatusLineHas(const std::string &text, double seconds) {
    bool ok = RunUntil([&] { return StatusLine().find(text) != std::string::npos; }, seconds);
    if (!ok) std::fprintf(stderr, "status line: %s\n", StatusLine().c_str());
    return ok;
}

// The status line tells the four states apart at a glance.
TEST_F(EndToEndTest, StatusLineTellsTheState) {
    RunFor(0.2);
    EXPECT_EQ(StatusLine().rfind("Offline", 0), 0u) << StatusLine();

    Simulator sim({"--pty", "--pcode", "--seed", "10", "--serial", "210345"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    EXPECT_TRUE(StatusLineHas("KMX-D 1.085 #210345", 2));
    EXPECT_NE(StatusLine().find("Port 9 " + sim.path), std::string::npos) << StatusLine();
    EXPECT_NE(StatusLine().find("38400 8N1"), std::string::npos) << StatusLine();
    EXPECT_NE(StatusLine().find("last status 0 s ago"), std::string::npos) << StatusLine();

    sim.Command("silent 12000");
    EXPECT_TRUE(StatusLineHas("no unit answering", 7));

    Simulator other({"--pty", "--pcode", "--seed", "11", "--baud", "4800"});
    ASSERT_FALSE(other.path.empty());
    ASSERT_EQ(SetSerialDevicePath(10, other.path.c_str()), 0);
    ASSERT_EQ(OpenCommPort(0, 10, 5, OPEN_AS_USER), 0);
    EXPECT_TRUE(StatusLineHas("searching 38400...", 3));
    EXPECT_NE(StatusLine().find("no status yet"), std::string::npos) << StatusLine();
}

// Figures that are no longer live say so: after the port is pulled, and
// after the unit has fallen silent.
TEST_F(EndToEndTest, StaleFiguresAreMarked) {
    Simulator sim({"--pty", "--pcode", "--seed", "12"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    RunFor(0.5);
    EXPECT_EQ(Attribute(_KMXStatus, KMXSTATUS_NO_DATA, ATTR_VISIBLE), 0);
    EXPECT_EQ(Attribute(_KMXStatus, KMXSTATUS_INPUT_LOAD_1, ATTR_DIMMED), 0);

    sim.Command("silent 9000");
    EXPECT_TRUE(RunUntil([] { return Attribute(_KMXStatus, KMXSTATUS_NO_DATA, ATTR_VISIBLE) == 1; }, 7));
    EXPECT_NE(PanelText(_KMXStatus, KMXSTATUS_NO_DATA).find("no status from the unit"), std::string::npos);
    EXPECT_EQ(Attribute(_KMXStatus, KMXSTATUS_INPUT_LOAD_1, ATTR_DIMMED), 1);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    EXPECT_TRUE(RunUntil([] { return Attribute(_KMXStatus, KMXSTATUS_NO_DATA, ATTR_VISIBLE) == 0; }, 3));

    sim.Command("unplug");
    ASSERT_TRUE(RunUntil([] { return GetPortNumber(0) == 0; }, 5));
    RunFor(0.3);
    const std::pair<int, int> marks[] = {{_KMXStatus, static_cast<int>(KMXSTATUS_NO_DATA)},
                                         {_QDStatus, static_cast<int>(QDSTATUS_NO_DATA)},
                                         {_KMXInfo, static_cast<int>(KMXINFO_NO_DATA)}};
    for (const auto &[panel, label] : marks) {
        EXPECT_EQ(Attribute(panel, label, ATTR_VISIBLE), 1);
        EXPECT_NE(PanelText(panel, label).find("offline"), std::string::npos) << PanelText(panel, label);
    }
    EXPECT_EQ(Attribute(_QDStatus, QDSTATUS_RX_ACTIVITY, ATTR_DIMMED), 1);
    // A pulled adapter is waited for under its number (e2e_reconnect_test).
    EXPECT_NE(StatusLine().find("Port 9 " + sim.path + "  |  waiting for adapter..."), std::string::npos)
        << StatusLine();
}

// A unit at another rate than the program's 38400 is found by the rate
// search alone, on its schedule: the first step more than 15 s after the
// open keeps 38400, the next comes more than 3 s later (4800), then one step
// more than 15 s after each change (57600, 9600, 19200, 115200). Each rate
// runs as its own test, so that they can run side by side. The 57600 row,
// whose search takes every kind of wait once, runs on the program's own
// schedule; the others on the same schedule ten times faster (the line's
// own evidence of a wrong rate still takes its real time).
struct SearchRate {
    int rate;
    double due;    // seconds after the open when the search opens this rate
    double scale;  // the rate search's time scale for this row
};

void PrintTo(const SearchRate &c, std::ostream *os) { *os << c.rate << " bit/s"; }

class RateSearchEndToEnd : public EndToEndTest, public ::testing::WithParamInterface<SearchRate> {
  protected:
    void TearDown() override {
        SetRateSearchTimeScale(1.0);
        EndToEndTest::TearDown();
    }
};

TEST_P(RateSearchEndToEnd, UnitIsFoundAndIdentified) {
    const SearchRate c = GetParam();
    SetRateSearchTimeScale(c.scale);
    const double due = c.due * c.scale;
    Simulator sim({"--pty", "--pcode", "--seed", "9", "--baud", std::to_string(c.rate)});
    Open(sim);
    double opened = Timer();
    ASSERT_TRUE(RunUntil([] { return GetHardwareDetection() == 1; }, due + 12.0));
    double found = Timer() - opened;
    EXPECT_EQ(GetPortBaudRate(0), c.rate);
    EXPECT_GT(found, due);
    EXPECT_LT(found, due + 12.0);
    EXPECT_TRUE(Identified("KMX-D (10)"));
}

INSTANTIATE_TEST_SUITE_P(Rates, RateSearchEndToEnd,
                         ::testing::Values(SearchRate{4800, 18.0, 0.1}, SearchRate{57600, 33.0, 1.0},
                                           SearchRate{9600, 48.0, 0.1}, SearchRate{19200, 63.0, 0.1},
                                           SearchRate{115200, 78.0, 0.1}),
                         [](const ::testing::TestParamInfo<SearchRate> &info) {
                             return "At" + std::to_string(info.param.rate);
                         });

}  // namespace
