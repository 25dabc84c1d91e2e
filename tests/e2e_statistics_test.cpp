// End to end: the sentence statistics of a scripted mix of sentences and
// the load history of fast status, against kmx-sim over a pseudo-terminal
// on the real clock, read as a user reads them (the copied CSV, the plots).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/LoadHistory.h"
#include "link/SentenceStats.h"
#include "support/EndToEnd.h"
#include "ui/UIRMenu.h"
#include "ui/UIRSentenceStats.h"

namespace {

using EndToEndTest = e2e::ProgramTest;

struct CsvRow {
    int channel = 0;
    std::string talker, formatter;
    long count = 0;
    double rate = 0;
    long checksumErrors = 0, noChecksum = 0;
};

// The copied table of a channel, by talker and formatter.
std::map<std::string, CsvRow> CopiedTable(int channelIndex) {
    UserSetCtrlIndex(_SentStats, SENTSTATS_CHANNEL, channelIndex);
    UserClick(_SentStats, SENTSTATS_COPY_BUTTON);
    char text[8192] = "";
    GetClipboardText(text, sizeof text);
    std::map<std::string, CsvRow> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the titles
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
        if (f.size() != 9) continue;
        CsvRow r;
        r.channel = std::atoi(f[0].c_str());
        r.talker = f[1];
        r.formatter = f[2];
        r.count = std::atol(f[3].c_str());
        r.rate = std::atof(f[4].c_str());
        r.checksumErrors = std::atol(f[7].c_str());
        r.noChecksum = std::atol(f[8].c_str());
        rows[r.talker + r.formatter] = r;
    }
    return rows;
}

// Each kind at its own rate on its channel, some with a wrong checksum or
// none; the ordinary traffic is off, so that the mix is all there is.
TEST_F(EndToEndTest, StatisticsOfAScriptedMix) {
    Simulator sim({"--pty", "--pcode", "--seed", "21", "--no-traffic"});
    ASSERT_FALSE(sim.path.empty());
    const struct {
        int channel;
        int periodMs;
        const char *body;
        const char *check;
    } mix[] = {
        {1, 100, "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", ""},
        {1, 250, "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", ""},
        {2, 200, "WIMWV,214.8,R,10.1,N,A", "none"},
        {3, 200, "HCHDG,98.3,0.0,E,12.6,W", "bad"},
        {3, 250, "HEHDT,97.1,T", ""},
        {4, 125, "SDDBT,12.3,f,3.7,M,2.0,F", ""},
    };
    for (const auto &m : mix) {
        std::string cmd = "inject " + std::to_string(m.channel) + " " + std::to_string(m.periodMs) + " " + m.body;
        if (*m.check) cmd += std::string(" ") + m.check;
        ASSERT_EQ(sim.Ask(cmd), "ok") << cmd;
    }
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    UserSelectMenuItem(_Menu, MENUBAR_WINDOW_SENTSTATS);
    ASSERT_TRUE(ToolkitPanelVisible(_SentStats));
    // The rate is taken over the last ten whole seconds.
    RunFor(12.5);

    for (const auto &m : mix) {
        std::string tag = std::string(m.body).substr(0, 5);
        SCOPED_TRACE(tag);
        std::map<std::string, CsvRow> rows = CopiedTable(m.channel - 1);
        ASSERT_TRUE(rows.count(tag)) << "channel " << m.channel;
        const CsvRow &r = rows[tag];
        EXPECT_EQ(r.channel, m.channel);
        EXPECT_EQ(r.talker + r.formatter, tag);
        double expected = 1000.0 / m.periodMs;
        EXPECT_NEAR(r.rate, expected, expected * 0.05);
        EXPECT_GT(r.count, 0);
        EXPECT_EQ(r.checksumErrors, std::string(m.check) == "bad" ? r.count : 0);
        EXPECT_EQ(r.noChecksum, std::string(m.check) == "none" ? r.count : 0);
        // No kind turns up on a channel it was not sent on.
        for (const auto &other : mix) {
            if (other.channel != m.channel) {
                EXPECT_FALSE(rows.count(std::string(other.body).substr(0, 5)));
            }
        }
    }
    // Every channel holds its kinds and nothing else (no status, no
    // channel indicators).
    EXPECT_EQ(GetChannelStats(1)->rows, 2);
    EXPECT_EQ(GetChannelStats(2)->rows, 1);
    EXPECT_EQ(GetChannelStats(3)->rows, 2);
    EXPECT_EQ(GetChannelStats(4)->rows, 1);

    // QD_SCREENSHOT=FILE.png keeps a picture of the panel: channel 3,
    // sorted by rate, fastest first.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        UserSetCtrlIndex(_SentStats, SENTSTATS_CHANNEL, 2);
        UserSortTable(_SentStats, SENTSTATS_TABLE, STATS_COL_RATE, 0);
        RunFor(0.2);
        EXPECT_EQ(ToolkitSavePanelImage(_SentStats, shot), 0);
    }

    // Stopped: greyed more than 5 s later, the rate falling.
    ASSERT_EQ(sim.Ask("inject clear"), "ok");
    RunFor(6.5);
    std::map<std::string, CsvRow> rows = CopiedTable(3);
    EXPECT_LT(rows["SDDBT"].rate, 8.0 * 0.6);
    int dimmed = -1;
    GetTableRowDimmed(_SentStats, SENTSTATS_TABLE, 0, &dimmed);
    EXPECT_EQ(dimmed, 1);
    ShowSentenceStats(0);
}

// A minute of status in a few seconds (a status every 100 ms): every status
// display is a point of the plots, the newest the figures the gauges show.
TEST_F(EndToEndTest, LoadHistoryOfAMinuteOfStatus) {
    Simulator sim({"--pty", "--pcode", "--seed", "22", "--status-interval", "100"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-D (10)"));
    ClearLoadHistory();
    ASSERT_TRUE(RunUntil([] { return GetLoadPointCount() >= 60; }, 15));
    RunFor(0.2);
    int count = GetLoadPointCount();
    const LoadPoint *last = GetLoadPoint(count - 1);
    for (int ch = 0; ch < 5; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(last->inputLoad[ch], CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_0 + ch));
        EXPECT_EQ(last->inputBuffer[ch], CtrlInt(_KMXStatus, KMXSTATUS_INPUT_BUFFER_0 + ch));
    }
    EXPECT_EQ(last->outputLoad[0], CtrlInt(_KMXStatus, KMXSTATUS_OUTPUT_LOAD_0));
    // The traffic of channels 1-4 shows as load.
    for (int ch = 1; ch <= 4; ++ch) EXPECT_GT(last->inputLoad[ch], 0) << ch;
    // The plots show every point, a line per channel and output.
    float x[LOAD_HISTORY_POINTS], y[LOAD_HISTORY_POINTS];
    char label[32];
    for (int ch = 0; ch < 5; ++ch) {
        int n = GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, ch, x, y, LOAD_HISTORY_POINTS, label, sizeof label);
        ASSERT_EQ(n, count) << ch;
        EXPECT_FLOAT_EQ(y[n - 1], last->inputLoad[ch]);
        for (int i = 1; i < n; ++i) ASSERT_GE(x[i], x[i - 1]);
        EXPECT_GE(x[0], -16.0f);  // all within the seconds the test ran
    }
    EXPECT_EQ(GetPlotLineCount(_KMXStatus, KMXSTATUS_OUTPUT_PLOT), 2);

    // QD_SCREENSHOT=FILE.png keeps a picture of the panel's history page.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        UserSelectPage(_KMXStatus, KMXSTATUS_TABS, 1);
        RunFor(0.2);
        EXPECT_EQ(ToolkitSavePanelImage(_KMXStatus, shot), 0);
        UserSelectPage(_KMXStatus, KMXSTATUS_TABS, 0);
    }
}

}  // namespace
