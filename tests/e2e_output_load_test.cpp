// End to end: the predicted output load against kmx-sim, whose outputs carry
// what its inclusion lists pass at their rates and whose combined output
// drops whole sentences when its buffer is full. The inputs carry scripted
// talkers; the prediction shown before a send is held to what the unit
// reports after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "hardware/UnitStatus.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"
#include "support/EndToEnd.h"
#include "support/InclusionTestData.h"
#include "support/UiFixture.h"
#include "transfer/UIRFlash.h"
#include "ui/TabLibrary.h"

namespace {

using e2e::RunFor;
using e2e::RunUntil;
using e2e::Simulator;
using e2e::StateValue;

class OutputLoadEndToEnd : public e2e::ProgramTest {
  protected:
    // The inputs carry only these talkers.
    static void Talkers(Simulator &sim, const std::vector<std::string> &lines) {
        ASSERT_EQ(sim.Ask("traffic off").substr(0, 2), "ok");
        for (const std::string &line : lines) ASSERT_EQ(sim.Ask(line).substr(0, 2), "ok") << line;
    }
    // NMEA Port 1's rate, which the combined output runs at, edited on the
    // page: the change is accepted when the page asks about it.
    static void EditPort1(int code) {
        ToolkitQueuePopupAnswer({1, ""});
        ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_BAUD_RING_1, RingIndexOf(_Main, MAIN_BAUD_RING_1, code)), 0);
        ASSERT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_1), code);
        ToolkitClearPopups();
        RunFor(1.2);  // the bars are redrawn once a second
    }
    // The combined output's load as the unit reports it, over several
    // status reports.
    static int ReportedCombinedPct(int bitRate, int reports) {
        double sum = 0.0;
        for (int i = 0; i < reports; ++i) {
            RunFor(1.0);
            SystemStatusInfo *status = nullptr;
            GetKMXSystemStatus(&status);
            sum += status->outputRate[1];
        }
        return static_cast<int>(sum / reports * 100.0 / (bitRate / 10.0) + 0.5);
    }
    static void SendPortConfig(int answers) {
        for (int i = 0; i < answers; ++i) ToolkitQueuePopupAnswer({1, ""});  // Send, Send anyway
        ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON), 0);
        ASSERT_EQ(FlashControllerActive(), 1) << (Explain(), "");
        ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 8));
        ASSERT_TRUE(LogHas(" Port Config transferred to KMX successfully")) << (Explain(), "");
    }
};

// A GPS, a wind sensor and a compass: about 250 bytes a second. At 9600
// bit/s the combined output carries about a quarter of its 960 bytes.
TEST_F(OutputLoadEndToEnd, AMixThatFitsIsPredictedWithinTenPerCent) {
    Simulator sim({"--pty", "--seed", "31"});
    Talkers(sim, {"talker 1 GPGGA 1", "talker 1 GPRMC 1", "talker 2 WIMWV 2", "talker 3 HCHDG 2"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    // The rates are counted in whole seconds over up to ten: over four, a
    // 1 Hz sentence counted four or five times is a fifth apart.
    RunFor(9.0);
    EditPort1(3);  // 9600
    const int predicted = CtrlInt(_Main, MAIN_PORTCFG_LOAD_BAR_1);
    EXPECT_GT(predicted, 15);
    EXPECT_LT(predicted, 40);
    EXPECT_EQ(PanelText(_Main, MAIN_PORTCFG_LOAD_TEXT_1).find("overflow"), std::string::npos);
    // What the ordinary traffic overflowed before the talkers took over.
    const std::string dropped = StateValue(sim.Ask("state"), "combined-dropped");
    SendPortConfig(1);
    ASSERT_EQ(ToolkitPopups().size(), 1u) << "no second question for an output that fits";
    RunFor(2.0);
    const int reported = ReportedCombinedPct(9600, 6);
    EXPECT_NEAR(reported, predicted, predicted * 0.1) << "predicted " << predicted << " %";
    EXPECT_EQ(StateValue(sim.Ask("state"), "combined-dropped"), dropped);
    CloseCommPort(0);
}

// The same mix and an AIS receiver that delivers ten sentences a second in
// bursts of two: at 9600 bit/s the combined output is three quarters full, at
// 4800 it overflows. The page says so before the send and names AIVDM; the
// send asks once more; the unit then carries all it can and drops the rest.
TEST_F(OutputLoadEndToEnd, AnAisBurstThatOverflowsIsNamedBeforeTheSend) {
    Simulator sim({"--pty", "--seed", "32", "--channel-baud", "1:9600"});
    Talkers(sim, {"talker 1 GPGGA 1", "talker 1 GPRMC 1", "talker 2 WIMWV 2", "talker 3 HCHDG 2",
                  "talker 4 AIVDM 10 burst 200"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_1), 3);
    RunFor(4.0);
    const int before = CtrlInt(_Main, MAIN_PORTCFG_LOAD_BAR_1);
    EXPECT_LE(before, 100);
    EditPort1(2);  // 4800
    const int predicted = CtrlInt(_Main, MAIN_PORTCFG_LOAD_BAR_1);
    EXPECT_NEAR(predicted, before * 2, 4);
    EXPECT_GT(predicted, 120);
    const std::string advice = PanelText(_Main, MAIN_PORTCFG_LOAD_TEXT_1);
    EXPECT_EQ(advice.rfind("It will overflow: sentences will be lost. AIVDM from NMEA Port 4: ", 0), 0u) << advice;
    EXPECT_NE(advice.find("set NMEA Port 1 to 9600 bit/s"), std::string::npos) << advice;
    EXPECT_EQ(CtrlAttr(_Main, MAIN_PORTCFG_LOAD_TEXT_1, ATTR_TEXT_COLOR), VAL_RED);
    if (const char *dir = std::getenv("QD_PICTURES")) {
        ToolkitSavePanelImage(_Main, (std::string(dir) + "/port-config-overflow.png").c_str());
        DisplayActiveTab(1);
        RunFor(1.5);
        ToolkitSavePanelImage(_Main, (std::string(dir) + "/inclusion-overflow.png").c_str());
        DisplayActiveTab(2);
    }

    SendPortConfig(2);
    ASSERT_EQ(ToolkitPopups().size(), 2u) << (Explain(), "");
    // The list of changes: the combined output before and after.
    const std::string changes = ToolkitPopups()[0].text;
    const size_t at = changes.find("\n  NMEA combined output: ");
    ASSERT_NE(at, std::string::npos) << changes;
    int from = 0, to = 0;
    ASSERT_EQ(std::sscanf(changes.c_str() + at, "\n  NMEA combined output: %d", &from), 1) << changes;
    const size_t arrow = changes.find("\u2192 ", at);
    ASSERT_NE(arrow, std::string::npos) << changes;
    ASSERT_EQ(std::sscanf(changes.c_str() + arrow + 4, "%d", &to), 1) << changes;
    EXPECT_NEAR(from, before, 3) << changes;
    EXPECT_NEAR(to, predicted, 3) << changes;
    EXPECT_EQ(changes.compare(changes.find('%', arrow), 18, "%, will overflow\n\n"), 0) << changes;
    EXPECT_EQ(ToolkitPopups()[1].text.rfind("The NMEA combined output will carry ", 0), 0u) << ToolkitPopups()[1].text;
    EXPECT_NE(ToolkitPopups()[1].text.find("Send anyway?"), std::string::npos);

    // The unit carries what 4800 bit/s can and turns whole sentences away.
    RunFor(2.0);
    EXPECT_GE(ReportedCombinedPct(4800, 4), 90);
    EXPECT_NE(StateValue(sim.Ask("state"), "combined-dropped"), "0");
    // Thirty seconds after the send the log compares the two.
    const std::string prefix = " Combined output: predicted ";
    std::string line;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (int i = 0; i < LogLines(); ++i)
                if (LogLine(i).rfind(prefix, 0) == 0) line = LogLine(i);
            return !line.empty();
        },
        40))
        << (Explain(), "");
    int said = 0, unit = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), " Combined output: predicted %d %%, the unit reports %d %%", &said, &unit), 2)
        << line;
    EXPECT_NEAR(said, predicted, 3) << line;
    EXPECT_GE(unit, 90) << line;
    CloseCommPort(0);
}

// Input 4's AIS is dropped by the unit's list: the link never shows it, so
// passing VDM again gives a range, bounded by the input rate the unit
// reports for input 4. After the send the unit carries the top of it.
TEST_F(OutputLoadEndToEnd, SentencesFilteredOutTodayGiveARange) {
    Simulator sim({"--pty", "--pcode", "--seed", "33", "--channel-baud", "1:9600"});
    Talkers(sim, {"talker 1 GPGGA 1", "talker 4 AIVDM 4"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)", 6));
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_TAB), 0);
    ASSERT_TRUE(RunUntil([] { return InclusionListReadFromUnit() == 1; }, 8)) << (Explain(), "");
    ASSERT_EQ(UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 4), 0);
    const int vdm = MAIN_SENTENCE_BOX + SentenceIndex("VDM");
    auto sendList = [] {
        ToolkitClearPopups();
        ToolkitQueuePopupAnswer({1, ""});  // Send
        ASSERT_EQ(UserClick(_Main, MAIN_INCL_SEND_BUTTON), 0);
        ASSERT_TRUE(RunUntil([] { return FlashControllerActive() == 0; }, 10)) << (Explain(), "");
        ASSERT_TRUE(LogHas(" Inclusion List verified in KMX")) << (Explain(), "");
    };
    ASSERT_EQ(UserClick(_Main, vdm), 0);  // off
    sendList();
    ASSERT_NE(StateValue(sim.Ask("state"), "incl4"), "all");
    // The AIS rate measured before fades out of the statistics' window.
    RunFor(12.0);
    ASSERT_EQ(UserClick(_Main, vdm), 0);  // on again
    RunFor(1.2);
    const int high = CtrlInt(_Main, MAIN_INCL_LOAD_BAR_1);
    const std::string advice = PanelText(_Main, MAIN_INCL_LOAD_TEXT_1);
    EXPECT_EQ(advice.rfind("Sentences NMEA Port 4 does not pass today: up to ", 0), 0u) << advice;
    sendList();
    RunFor(2.0);
    const int reported = ReportedCombinedPct(9600, 6);
    EXPECT_NEAR(reported, high, high * 0.1 + 1) << "the top of the range";
    CloseCommPort(0);
}

}  // namespace
