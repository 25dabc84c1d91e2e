// End to end: who supplies what, against kmx-sim's talkers. A sentence that
// stops is told within three of its intervals and cleared when it returns;
// two inputs with a heading, and an input that repeats another, are told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "support/EndToEnd.h"
#include "support/UiFixture.h"
#include "ui/LinkState.h"
#include "ui/UIRSentenceStats.h"

namespace {

using e2e::RunFor;
using e2e::RunUntil;
using e2e::Simulator;

class SuppliesEndToEnd : public e2e::ProgramTest {
  protected:
    static void Talkers(Simulator &sim, const std::vector<std::string> &lines) {
        ASSERT_EQ(sim.Ask("traffic off").substr(0, 2), "ok");
        for (const std::string &line : lines) ASSERT_EQ(sim.Ask(line).substr(0, 2), "ok") << line;
    }
    static bool LogStartsWith(const std::string &prefix) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i).rfind(prefix, 0) == 0) return true;
        return false;
    }
    static bool StatusBarHas(const std::string &text) {
        return std::string(GetStatusLineText()).find(text) != std::string::npos;
    }
};

// A compass at 1 Hz: silent once no HDG has come for 3 s, told within a
// second of that; back with its next sentence.
TEST_F(SuppliesEndToEnd, ASilentTalkerIsToldAndClearedWhenItReturns) {
    Simulator sim({"--pty", "--seed", "41"});
    Talkers(sim, {"talker 1 GPRMC 1", "talker 2 HCHDG 1"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    RunFor(5.0);
    EXPECT_FALSE(LogStartsWith(" NMEA Port 2: HDG silent"));
    ASSERT_EQ(sim.Ask("talker-silent 2 HCHDG on").substr(0, 2), "ok");
    // The last HDG came within the second before: three intervals after it,
    // and the once-a-second watch.
    ASSERT_TRUE(RunUntil([] { return LogStartsWith(" NMEA Port 2: HDG silent for "); }, 5.0)) << (Explain(), "");
    EXPECT_TRUE(StatusBarHas("NMEA Port 2: HDG silent for ")) << GetStatusLineText();
    EXPECT_FALSE(LogStartsWith(" NMEA Port 1: RMC silent")) << "a talker that goes on is not silent";
    // The statistics panel's view of who supplies what: the compass's row red.
    ShowSentenceStats(1);
    ASSERT_EQ(UserSetCtrlIndex(_SentStats, SENTSTATS_CHANNEL, 4), 0);
    RunFor(1.2);
    bool found = false;
    for (int r = 0; r < 20; ++r) {
        char tag[24] = "", state[24] = "", quantity[24] = "";
        if (GetTableCellText(_SentStats, SENTSTATS_SUPPLIES_TABLE, r, 2, tag, sizeof tag) != 0) break;
        GetTableCellText(_SentStats, SENTSTATS_SUPPLIES_TABLE, r, 5, state, sizeof state);
        GetTableCellText(_SentStats, SENTSTATS_SUPPLIES_TABLE, r, 0, quantity, sizeof quantity);
        if (std::string(tag) != "HCHDG") continue;
        found = true;
        EXPECT_STREQ(quantity, "Heading");
        EXPECT_STREQ(state, "silent");
    }
    EXPECT_TRUE(found);
    if (const char *dir = std::getenv("QD_PICTURES")) {
        ToolkitSavePanelImage(_SentStats, (std::string(dir) + "/supplies.png").c_str());
    }
    RunFor(2.0);
    ASSERT_EQ(sim.Ask("talker-silent 2 HCHDG off").substr(0, 2), "ok");
    ASSERT_TRUE(RunUntil([] { return LogStartsWith(" NMEA Port 2: HDG back after "); }, 4.0)) << (Explain(), "");
    RunFor(1.2);
    EXPECT_FALSE(StatusBarHas("silent")) << GetStatusLineText();
    CloseCommPort(0);
}

TEST_F(SuppliesEndToEnd, TwoHeadingsAndALoopAreTold) {
    Simulator sim({"--pty", "--seed", "42"});
    Talkers(sim, {"talker 1 HCHDG 2", "talker 3 HEHDT 2", "talker 2 WIMWV 2", "mirror 4 2"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_TRUE(RunUntil([] { return LogStartsWith(" Heading from NMEA Port 1 (HDG) and NMEA Port 3 (HDT)"); }, 8))
        << (Explain(), "");
    ASSERT_TRUE(RunUntil(
        [] {
            return LogStartsWith(
                " NMEA Port 4 repeats NMEA Port 2 sentence for sentence: a loop, or one talker wired to two inputs");
        },
        10))
        << (Explain(), "");
    // Wind from ports 2 and 4 is the loop's doing, told as such too.
    EXPECT_TRUE(LogStartsWith(" Wind from NMEA Port 2 (MWV) and NMEA Port 4 (MWV)"));
    EXPECT_FALSE(LogStartsWith(" NMEA Port 3 repeats")) << "a different heading is no loop";
    CloseCommPort(0);
}

}  // namespace
