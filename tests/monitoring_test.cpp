// The connection-status log, the activity LEDs, the request-button
// re-enables, the system-status display and the port status panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/ConnectionLog.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "hardware/UnitStatus.h"
#include "link/Timers.h"
#include "settings/UIRPortConfig.h"
#include "support/HardwareFixture.h"

namespace {

// Checks the displays that follow the unit: log, lights, Get buttons, load and buffer figures, and
// the panels that show them. Tests identify a unit from a sentence or write figures straight into
// the live status record, then call the display update or the timer callback directly. The clock
// is moved by hand too, which lets limits be tested to the millisecond. Port configuration is
// shared program state, so set-up copies it and tear-down puts it back.
class MonitoringTest : public HardwareFixture {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        PortConfigData *config = GetConfigureTempData();
        saved = *config;
    }
    void TearDown() override {
        *GetConfigureTempData() = saved;
        // Byte rates are worked out from the rate codes, so they have to follow the restored codes
        // before the next test.
        SetBytePerSecs();
        HardwareFixture::TearDown();
    }
    void Tick(void) {
        HardwareUpdateTimerCallback(_KMXConnex, KMXCONNEX_UPDATE_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    }
    // Field 7 carries the firmware version in every layout's first sub-type.
    void Identify(const std::string &productHex, const char *firmwareHex) {
        // Products 3, 4 and 6 are sent with sub-type 6, the others with 1. Product and firmware
        // are hexadecimal: 43D is 1085.
        const char *subType = productHex == "3" || productHex == "4" || productHex == "6" ? "6" : "1";
        std::string body =
            "PQVRIHS,1," + std::string(subType) + "," + productHex + ",1,1,1," + firmwareHex + ",1,1,1,1";
        SentenceFields f = Fields(body);
        ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    }
    // Hands out the program's own record, not a copy: what a test writes here is what the next
    // display update reads.
    SystemStatusInfo *Status(void) {
        SystemStatusInfo *s = nullptr;
        GetKMXSystemStatus(&s);
        return s;
    }
    PortConfigData saved;
};

// ------------------------------------------------------------ log

TEST_F(MonitoringTest, LogKeepsTheNewest22OnTop) {
    for (int i = 1; i <= 22; ++i) AddToConnStatusBox((" line " + std::to_string(i)).c_str());
    EXPECT_EQ(LogLines(), 23);  // the blank line of the clear stays at the bottom
    EXPECT_EQ(LogLine(0), " line 22");
    EXPECT_EQ(LogLine(22), " ");
    AddToConnStatusBox(" line 23");
    EXPECT_EQ(LogLines(), 23);
    EXPECT_EQ(LogLine(0), " line 23");
    EXPECT_EQ(LogLine(21), " line 2");
    for (int i = 24; i <= 40; ++i) AddToConnStatusBox((" line " + std::to_string(i)).c_str());
    EXPECT_EQ(LogLines(), 23);
    EXPECT_EQ(LogLine(21), " line 19");
}

TEST_F(MonitoringTest, LogClearedAfter90SecondsOnlyWhileShown) {
    AddToConnStatusBox(" old news");
    ToolkitAdvanceClock(91000);
    Tick();  // panel hidden: the log keeps its lines
    EXPECT_EQ(LogLine(0), " old news");
    SetWindowVisible(WINDOW_KMXCONNEX, 1);
    Tick();
    EXPECT_EQ(LogLines(), 1);
    EXPECT_EQ(LogLine(0), " ");
    AddToConnStatusBox(" fresh");
    // Exactly 90 seconds after the clear is not yet too old; the limit has to be passed.
    ToolkitAdvanceClock(90000);
    Tick();
    EXPECT_EQ(LogLine(0), " fresh");
}

TEST_F(MonitoringTest, ClearButtonEmptiesTheLog) {
    AddToConnStatusBox(" a");
    UserClick(_KMXConnex, KMXCONNEX_CLEAR_BUTTON);
    EXPECT_EQ(LogLines(), 1);
    EXPECT_EQ(LogLine(0), " ");
}

// ------------------------------------------------------------ LEDs and buttons

TEST_F(MonitoringTest, HardwareLedsLightForHalfASecond) {
    struct {
        uint8_t led;
        int panel, control;
    } leds[] = {{HARDWARE_INFO_LED, _KMXInfo, KMXINFO_LED}, {HARDWARE_LINK_LED, _KMXConnex, KMXCONNEX_LINK_LED}};
    for (const auto &l : leds) {
        SCOPED_TRACE(l.led);
        SetCtrlVal(l.panel, l.control, 0);
        SetHardwareLED(l.led, 1);
        EXPECT_EQ(CtrlInt(l.panel, l.control), 1);
        ToolkitAdvanceClock(300);
        SetHardwareLED(l.led, 1);  // already lit: the stamp stays
        ToolkitAdvanceClock(200);
        // Now 500 ms after lighting, the light stays on although 0 is asked for. One millisecond
        // later it goes out although 1 is asked for: time decides, not the value.
        SetHardwareLED(l.led, 0);
        EXPECT_EQ(CtrlInt(l.panel, l.control), 1);
        ToolkitAdvanceClock(1);
        SetHardwareLED(l.led, 1);
        EXPECT_EQ(CtrlInt(l.panel, l.control), 0);
    }
    // Numbers 4 and 1 stand for neither light, so a lit light that is long overdue must stay as it
    // is.
    SetCtrlVal(_KMXInfo, KMXINFO_LED, 1);
    ToolkitAdvanceClock(1000);
    SetHardwareLED(4, 0);
    SetHardwareLED(1, 0);
    EXPECT_EQ(CtrlInt(_KMXInfo, KMXINFO_LED), 1);
}

// Both Get buttons, clicked with a unit that can answer but does not: each
// comes back one second after its own click, whenever the timer last ran.
TEST_F(MonitoringTest, RequestButtonsComeBackAfterASecond) {
    Identify("A", "43D");  // KMX-D 1.085
    ASSERT_EQ(GetHardwareDetection(), 1);
    Tick();  // the timer's own last renewal
    // Puts 600 ms between the timer's last run and the clicks. If the wait were counted from that
    // run, the buttons would come back 600 ms early.
    ToolkitAdvanceClock(600);
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_GET_BUTTON), 0);
    ASSERT_EQ(UserClick(_Main, MAIN_PORTCFG_GET_BUTTON), 0);
    auto dimmed = [](int control) {
        int value = 0;
        GetCtrlAttribute(_Main, control, ATTR_DIMMED, &value);
        return value;
    };
    // At 0 and at exactly 1000 ms the buttons are still dimmed; the 1 ms added afterwards brings
    // them back.
    for (int advance : {0, 1000}) {
        SCOPED_TRACE(advance);
        ToolkitAdvanceClock(advance);
        Tick();
        EXPECT_EQ(dimmed(MAIN_INCL_GET_BUTTON), 1);
        EXPECT_EQ(dimmed(MAIN_PORTCFG_GET_BUTTON), 1);
    }
    ToolkitAdvanceClock(1);
    Tick();
    EXPECT_EQ(dimmed(MAIN_INCL_GET_BUTTON), 0);
    EXPECT_EQ(dimmed(MAIN_PORTCFG_GET_BUTTON), 0);
}

// ------------------------------------------------------------ status display

TEST_F(MonitoringTest, LoadAveragesOverTheFirstFourSnapshots) {
    GetConfigureTempData()->baudCode[1] = 2;  // 4800 bit/s: 480 bytes/s
    SetBytePerSecs();
    // The history is never cleared: four idle snapshots empty it.
    FreshStatusHistory();
    ASSERT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1), 0);
    // 240 of 480 bytes/s is a load of 50. Averaged over four snapshots with zeros in the rest, it
    // climbs as 12.5, 25, 37.5 and 50, with fractions cut off, and then stays level.
    const int expected[] = {12, 25, 37, 50, 50};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Status()->inputRate[1] = 240;
        HardwareStatusUpdate();
        EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1), expected[i]);
    }
}

// Once the unit has said what it runs, an edit it was not sent does not
// change its figures.
TEST_F(MonitoringTest, LoadIsOfTheRatesTheUnitRuns) {
    Identify("A", "438");
    GetConfigureTempData()->baudCode[1] = 2;  // edited: 4800 bit/s, not sent
    SetPortConfigModified(1);
    SetBytePerSecs();
    FreshStatusHistory();
    auto load = [this] {
        // Four snapshots fill the averaging history, so nothing of an earlier load is left in the
        // figure.
        for (int i = 0; i < 4; ++i) {
            Status()->inputRate[1] = 480;
            HardwareStatusUpdate();
        }
        return CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1);
    };
    EXPECT_EQ(load(), 100) << "before the unit has answered, the edited rate is all there is";
    // Asked for as on the unit's identification; it runs NMEA Port 1 at
    // 9600 bit/s: 960 bytes/s.
    RequestUnitPortConfig(0);
    // The reply changes the rate used for the load, 480 / 960 = 50, but must not overwrite the
    // edit still waiting in the configuration.
    SentenceFields f = Fields("PQVRIHP,2A17,1,15,010203040005060708050302020202020202000100");
    ASSERT_EQ(ConvertHardConfigToDisplay(&f), 0);
    EXPECT_EQ(GetConfigureTempData()->baudCode[1], 2) << "the edit stays";
    EXPECT_EQ(load(), 50);
}

struct OutputBufferCase {
    const char *legend;
    const char *product;
    const char *firmware;
    int free0, free1, level0, level1;
    int shown0, shown1;
};

TEST_F(MonitoringTest, OutputBufferRuleByProduct) {
    // For KMX-C and PVX-A the used share comes from the free count: output 0 has 31 places, output
    // 1 has 7 at firmware 3.09 and 4 at 3.10. So PVX-A shows (31 - 15) * 100 / 31 = 51 and (4 - 2)
    // * 100 / 4 = 50. KMX-B goes by level out of 2048. Figures a product does not use get values
    // such as 77 to expose a mix-up.
    const OutputBufferCase cases[] = {
        {"KMX-C 3.09: output 1 of 7", "3", "135", 31, 0, 0, 0, 0, 100},
        {"KMX-C 3.10: output 1 of 4", "3", "136", 0, 1, 0, 0, 100, 75},
        {"PVX-A as used share", "4", "136", 15, 2, 9, 9, 51, 50},
        {"KMX-D unscaled free", "A", "43D", 1, 0, 77, 77, 1, 0},
        {"KMX-DF unscaled free", "D", "43D", 0, 1, 77, 77, 0, 1},
        {"KMX-B level share", "0", "73", 5, 5, 1024, 512, 50, 25},
    };
    for (const OutputBufferCase &c : cases) {
        SCOPED_TRACE(c.legend);
        ClearAllHardwareInfo();
        Identify(c.product, c.firmware);
        Status()->outputBufferFree[0] = c.free0;
        Status()->outputBufferFree[1] = c.free1;
        Status()->outputBufferLevel[0] = c.level0;
        Status()->outputBufferLevel[1] = c.level1;
        HardwareStatusUpdate();
        EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_OUTPUT_BUFFER_0), c.shown0);
        EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_OUTPUT_BUFFER_1), c.shown1);
        // An unscaled free figure is labelled free, so 100 does not read as full.
        char caption[80] = "";
        GetCtrlAttribute(_KMXStatus, KMXSTATUS_OUTPUT_BUFFER_1, ATTR_LABEL_TEXT, caption, sizeof caption);
        bool freeShown = std::string(c.product) == "A" || std::string(c.product) == "D";
        // Both words have four letters, so the word must begin five characters before the end: it
        // comes last, with one character after it.
        EXPECT_EQ(std::string(caption).find(freeShown ? "free" : "used"), std::string(caption).size() - 5) << caption;
    }
}

// A unit's free count can be any 32-bit value: the used share of a huge one
// is taken in 64 bits and clamped, not wrapped into a positive or negative
// figure.
TEST_F(MonitoringTest, HugeFreeCountGivesAClampedShare) {
    Identify("3", "136");
    // With 31 places the used share would be about 6.9 thousand million, past the 32-bit top. With
    // 4 places and the largest free count it falls below the bottom. Each sticks at its own end.
    Status()->outputBufferFree[0] = INT32_MIN;
    Status()->outputBufferFree[1] = INT32_MAX;
    HardwareStatusUpdate();
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_OUTPUT_BUFFER_0), INT32_MAX);
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_OUTPUT_BUFFER_1), INT32_MIN);
}

TEST_F(MonitoringTest, BuffersAndRateSetsAsShares) {
    Identify("A", "43D");
    GetConfigureTempData()->baudCode[0] = 5;  // 38400: 3840 bytes/s
    GetConfigureTempData()->baudCode[2] = 3;  // 9600: 960 bytes/s
    SetBytePerSecs();
    SetBytePerSecs();               // twice: the total stays the same
    Status()->bufferLevel[2] = 60;  // of 120
    Status()->bufferLevel[9] = 33;
    // 480 of 960 bytes/s gives 50, and 384 of 3840 gives 10: each port is measured against its own
    // rate.
    Status()->rateSetA[2] = 480;
    Status()->rateSetB[0] = 384;
    HardwareStatusUpdate();
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_INPUT_BUFFER_2), 50);
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_BUFFER_LEVEL), 33);
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_RATE_A_2), 50);
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_RATE_B_0), 10);
}

TEST_F(MonitoringTest, UnknownPcRateCountsAs48BytesPerSecond) {
    GetConfigureTempData()->baudCode[0] = -1;
    SetBytePerSecs();
    // 24 of 48 gives 50; without a substitute rate there would be nothing to divide by.
    Status()->rateSetA[0] = 24;
    HardwareStatusUpdate();
    EXPECT_EQ(CtrlInt(_KMXStatus, KMXSTATUS_RATE_A_0), 50);
}

TEST_F(MonitoringTest, StatusLoopTimeIsTheTimeBetweenDisplays) {
    HardwareStatusUpdate();
    ToolkitAdvanceClock(1234);
    HardwareStatusUpdate();
    EXPECT_EQ(_SystemStatusLoopTime, 1234);
}

// ------------------------------------------------------------ close buttons

TEST_F(MonitoringTest, CloseButtonsHideTheirPanels) {
    struct {
        int window, panel, control;
    } closes[] = {{WINDOW_KMXCONNEX, _KMXConnex, KMXCONNEX_CLOSE_BUTTON},
                  {WINDOW_KMXINFO, _KMXInfo, KMXINFO_CLOSE_BUTTON},
                  {WINDOW_KMXSTATUS, _KMXStatus, KMXSTATUS_CLOSE_BUTTON},
                  {WINDOW_QDSTATUS, _QDStatus, QDSTATUS_CLOSE_BUTTON}};
    for (const auto &c : closes) {
        SCOPED_TRACE(c.window);
        SetWindowVisible(c.window, 1);
        // Brings up the panels marked visible. The check that follows makes sure of it, so that a
        // hidden panel after the click is the button's doing.
        DisplayActiveWindows();
        ASSERT_TRUE(ToolkitPanelVisible(c.panel));
        UserClick(c.panel, c.control);
        EXPECT_EQ(GetWindowVisible(c.window), 0);
        EXPECT_FALSE(ToolkitPanelVisible(c.panel));
    }
}

}  // namespace
