// The load history: its ring on its own, and the port status panel's plots
// after a minute of status on the fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/LoadHistory.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitStatus.h"
#include "link/Timers.h"
#include "settings/UIRPortConfig.h"
#include "support/HardwareFixture.h"

namespace {

LoadPoint PointAt(uint32_t ms, int load) {
    LoadPoint p{};
    p.ms = ms;
    for (int k = 0; k < LOAD_HISTORY_INPUTS; ++k) {
        p.inputLoad[k] = static_cast<int16_t>(load + k);
        p.inputBuffer[k] = static_cast<int16_t>(load / 2);
    }
    p.outputLoad[0] = static_cast<int16_t>(load);
    return p;
}

TEST(LoadHistoryRing, KeepsTheNewestInOrder) {
    ClearLoadHistory();
    EXPECT_EQ(GetLoadPointCount(), 0);
    EXPECT_EQ(GetLoadPoint(0), nullptr);
    EXPECT_EQ(FirstRecentLoadPoint(1000), 0);
    const int total = LOAD_HISTORY_POINTS + 100;
    for (int i = 0; i < total; ++i) AddLoadPoint(PointAt(1000u + 500u * static_cast<uint32_t>(i), i % 100));
    ASSERT_EQ(GetLoadPointCount(), LOAD_HISTORY_POINTS);
    EXPECT_EQ(GetLoadPoint(0)->ms, 1000u + 500u * 100u);  // the first hundred went
    EXPECT_EQ(GetLoadPoint(LOAD_HISTORY_POINTS - 1)->ms, 1000u + 500u * (total - 1));
    EXPECT_EQ(GetLoadPoint(LOAD_HISTORY_POINTS), nullptr);
    EXPECT_EQ(GetLoadPoint(-1), nullptr);
    for (int i = 1; i < LOAD_HISTORY_POINTS; ++i) ASSERT_GT(GetLoadPoint(i)->ms, GetLoadPoint(i - 1)->ms);
}

TEST(LoadHistoryRing, TheLastTenMinutes) {
    ClearLoadHistory();
    // One a second for twenty minutes, from 5 s before the millisecond
    // clock wraps: the ages stay right across the wrap.
    const uint32_t start = 0u - 5000u;
    for (uint32_t s = 0; s < 1200; ++s) AddLoadPoint(PointAt(start + s * 1000u, 1));
    uint32_t now = start + 1199u * 1000u;
    int first = FirstRecentLoadPoint(now);
    EXPECT_EQ(GetLoadPointCount() - first, 601);  // 0 to 600 s old, both ends in
    EXPECT_EQ(now - GetLoadPoint(first)->ms, static_cast<uint32_t>(LOAD_HISTORY_MS));
    EXPECT_EQ(FirstRecentLoadPoint(now + LOAD_HISTORY_MS + 1000000u), GetLoadPointCount());
}

TEST(LoadHistoryRing, PercentsAreClamped) {
    EXPECT_EQ(LoadPercent(-5), 0);
    EXPECT_EQ(LoadPercent(57), 57);
    EXPECT_EQ(LoadPercent(1 << 20), INT16_MAX);
}

class LoadPlotTest : public HardwareFixture {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        saved = *GetConfigureTempData();
        ClearLoadHistory();
    }
    void TearDown() override {
        *GetConfigureTempData() = saved;
        SetBytePerSecs();
        SetWindowVisible(WINDOW_KMXSTATUS, 0);
        HardwareFixture::TearDown();
    }
    PortConfigData saved;
};

// A minute of status at one display a second: every display is a point,
// each channel a line of the plot, the values those of the gauges.
TEST_F(LoadPlotTest, AMinuteOfStatusIsPlotted) {
    PortConfigData *config = GetConfigureTempData();
    for (int ch = 0; ch < 5; ++ch) config->baudCode[ch] = 2;  // 4800 bit/s: 480 bytes a second
    SetBytePerSecs();
    FreshStatusHistory();
    ClearLoadHistory();
    SetWindowVisible(WINDOW_KMXSTATUS, 1);
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    for (int s = 0; s < 60; ++s) {
        ToolkitAdvanceClock(1000);
        status->inputRate[1] = s < 30 ? 240 : 480;  // 50 %, then 100 %
        status->inputRate[2] = 48;                  // 10 %
        status->bufferLevel[3] = 45;                // half the 90 bytes of no identified product
        status->outputRate[0] = 96;                 // 20 %
        HardwareStatusUpdate();
    }
    ASSERT_EQ(GetLoadPointCount(), 60 + 0);
    const LoadPoint *last = GetLoadPoint(59);
    EXPECT_EQ(last->ms, GetMilliseconds());
    EXPECT_EQ(last->inputLoad[1], CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1));
    EXPECT_EQ(last->inputLoad[1], 100);
    EXPECT_EQ(last->inputLoad[2], 10);
    EXPECT_EQ(last->inputBuffer[3], CtrlInt(_KMXStatus, KMXSTATUS_INPUT_BUFFER_3));
    EXPECT_EQ(last->inputBuffer[3], 50);
    EXPECT_EQ(last->outputLoad[0], 20);
    // The gauges average four displays; the plot follows them.
    EXPECT_EQ(GetLoadPoint(29)->inputLoad[1], 50);
    EXPECT_EQ(GetLoadPoint(31)->inputLoad[1], 75);

    ASSERT_EQ(GetPlotLineCount(_KMXStatus, KMXSTATUS_LOAD_PLOT), 5);
    ASSERT_EQ(GetPlotLineCount(_KMXStatus, KMXSTATUS_BUFFER_PLOT), 5);
    ASSERT_EQ(GetPlotLineCount(_KMXStatus, KMXSTATUS_OUTPUT_PLOT), 2);
    float x[100], y[100];
    char label[32];
    ASSERT_EQ(GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, 1, x, y, 100, label, sizeof label), 60);
    EXPECT_STREQ(label, "1");
    EXPECT_FLOAT_EQ(x[59], 0.0f);   // now
    EXPECT_FLOAT_EQ(x[0], -59.0f);  // a minute ago
    EXPECT_FLOAT_EQ(y[0], 12.0f);   // a quarter of 50 %: the average starts from empty
    EXPECT_FLOAT_EQ(y[29], 50.0f);
    EXPECT_FLOAT_EQ(y[59], 100.0f);
    ASSERT_EQ(GetPlotLinePoints(_KMXStatus, KMXSTATUS_OUTPUT_PLOT, 0, x, y, 100, label, sizeof label), 60);
    EXPECT_FLOAT_EQ(y[59], 20.0f);
    // The time axis holds the history there is, in whole minutes, not ten
    // minutes with the data in a sliver at the right.
    double xMin = 0, xMax = 1;
    ASSERT_EQ(GetPlotRange(_KMXStatus, KMXSTATUS_LOAD_PLOT, &xMin, &xMax), 0);
    EXPECT_DOUBLE_EQ(xMin, -60.0);
    EXPECT_DOUBLE_EQ(xMax, 0.0);
    ToolkitAdvanceClock(150000.0);
    HardwareStatusUpdate();
    ASSERT_EQ(GetPlotRange(_KMXStatus, KMXSTATUS_OUTPUT_PLOT, &xMin, &xMax), 0);
    EXPECT_DOUBLE_EQ(xMin, -240.0);  // 209 s of history

    // Ten minutes on, the minute has left the plot; the ring still holds it.
    ToolkitAdvanceClock(static_cast<double>(LOAD_HISTORY_MS) + 1000.0);
    HardwareStatusUpdate();
    EXPECT_EQ(GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, 1, x, y, 100, label, sizeof label), 1);
    EXPECT_EQ(GetLoadPointCount(), 62);  // the minute, the point 150 s on and this one
}

// A burst on one channel for a single status report, and a buffer filling
// up once, are still on the plots minutes later, long after the gauges
// moved on.
TEST_F(LoadPlotTest, ABurstStaysInSight) {
    PortConfigData *config = GetConfigureTempData();
    for (int ch = 0; ch < 5; ++ch) config->baudCode[ch] = 2;  // 480 bytes a second
    SetBytePerSecs();
    FreshStatusHistory();
    ClearLoadHistory();
    SetWindowVisible(WINDOW_KMXSTATUS, 1);
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    for (int s = 0; s < 600; ++s) {
        ToolkitAdvanceClock(1000);
        for (int ch = 1; ch <= 4; ++ch) status->inputRate[ch] = 96 * ch + (s * 7 % 11) * 4;
        status->inputRate[2] = s == 200 ? 4 * 480 : 144;  // a burst in one report
        status->bufferLevel[3] = s >= 300 && s < 303 ? 90 : 9;
        status->outputRate[0] = 150;
        status->outputRate[1] = 200 + s % 60;
        HardwareStatusUpdate();
    }
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_2), 30);  // the gauge shows today's load
    float x[LOAD_HISTORY_POINTS], y[LOAD_HISTORY_POINTS];
    int n = GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, 2, x, y, LOAD_HISTORY_POINTS, nullptr, 0);
    ASSERT_EQ(n, 600);
    float peak = 0, at = 0;
    for (int i = 0; i < n; ++i)
        if (y[i] > peak) {
            peak = y[i];
            at = x[i];
        }
    EXPECT_FLOAT_EQ(peak, 122.0f);  // (1920 + 3 x 144) / 4 = 588 bytes a second of 480
    EXPECT_FLOAT_EQ(at, -399.0f);   // 400 reports ago, the newest at 0
    n = GetPlotLinePoints(_KMXStatus, KMXSTATUS_BUFFER_PLOT, 3, x, y, LOAD_HISTORY_POINTS, nullptr, 0);
    ASSERT_EQ(n, 600);
    EXPECT_FLOAT_EQ(y[300], 100.0f);
    EXPECT_FLOAT_EQ(y[303], 10.0f);
    // QD_SCREENSHOT=FILE.png keeps a picture of the history page.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        UserSelectPage(_KMXStatus, KMXSTATUS_TABS, 1);
        EXPECT_EQ(ToolkitSavePanelImage(_KMXStatus, shot), 0);
        UserSelectPage(_KMXStatus, KMXSTATUS_TABS, 0);
    }
}

// Hidden, the panel's plots are left alone: they are drawn when shown.
TEST_F(LoadPlotTest, NotDrawnWhileHidden) {
    SetWindowVisible(WINDOW_KMXSTATUS, 1);
    HardwareStatusUpdate();
    float x[10], y[10];
    int before = GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, 0, x, y, 10, nullptr, 0);
    SetWindowVisible(WINDOW_KMXSTATUS, 0);
    ToolkitAdvanceClock(1000);
    HardwareStatusUpdate();
    EXPECT_EQ(GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, 0, x, y, 10, nullptr, 0), before);
    DrawLoadHistory();
    EXPECT_EQ(GetPlotLinePoints(_KMXStatus, KMXSTATUS_LOAD_PLOT, 0, x, y, 10, nullptr, 0), before + 1);
}

}  // namespace
