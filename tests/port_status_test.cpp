// The port status panel, the page selectors' neighbours on the main panel's
// service side: link figures, the received-data box, the simulation panel's
// running-time counter and EEPROM reset. The port is the in-memory one.
#include <gtest/gtest.h>

#include <string>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "hardware/UnitStatus.h"
#include "link/BufferDispatch.h"
#include "link/Comms.h"
#include "support/HardwareFixture.h"
#include "support/MemorySerial.h"

namespace {

class PortStatusTest : public HardwareFixture {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        UseMemorySerial();
        MemorySerialAddPort(1);
    }
    void TearDown() override {
        CloseComms();
        UsePosixSerial();
        HardwareFixture::TearDown();
    }
    void Open(int baudCode) {
        ASSERT_EQ(OpenCommPort(0, 1, baudCode, OPEN_QUIET), 0);
        MemorySerialTakeWritten(1);
    }
    void Refresh(void) { QuaydeskPortStatusUpdate(); }
    void Receive(const std::string &body) {
        FeedBytes(Framed(body));
        SeperateNMEAChannels();
    }
};

TEST_F(PortStatusTest, ActivityIsAShareOfTheLinkCapacity) {
    Open(2);  // 4800 bit/s: 480 bytes per second
    PutByteCountToUIR(240, 48);
    Refresh();
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_BAUD), 4800);
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_RX_ACTIVITY), 50);
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_TX_ACTIVITY), 10);
    // A window is slightly longer than a second: more than 100 can show.
    PutByteCountToUIR(490, 0);
    Refresh();
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_RX_ACTIVITY), 102);
}

TEST_F(PortStatusTest, BufferFillOfTheRings) {
    Open(5);
    // 32 sentences of 112 bytes wait for dispatch: 3584 of 35840 bytes.
    for (int i = 0; i < 32; ++i) FeedBytes("$GPTXT," + std::string(103, 'A') + "\r\n");
    char body[64] = "PQVRRHI";
    for (int i = 0; i < 4; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "%s", body);
        PutFullTxString(b);  // 13 bytes each
    }
    Refresh();
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_RX_BUFFER), 10);
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_TX_BUFFER), 10);  // 52 of 512 bytes
    SeperateNMEAChannels();
    Refresh();
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_RX_BUFFER), 0);
}

TEST_F(PortStatusTest, ChannelChoiceRebuildsTheBox) {
    Open(5);
    Receive("PQVRICI,2");
    Receive("WIMWV,1");
    Receive("PQVRICI,3");
    Receive("SDDBT,2");
    Refresh();
    std::string all = PanelText(_QDStatus, QDSTATUS_DATA_BOX);
    EXPECT_EQ(all.find("$SDDBT,2"), 0u);
    UserSetCtrlIndex(_QDStatus, QDSTATUS_CHANNEL, 2);
    Refresh();
    std::string two = PanelText(_QDStatus, QDSTATUS_DATA_BOX);
    EXPECT_EQ(two.find("$WIMWV,1"), 0u);
    EXPECT_EQ(two.find("SDDBT"), std::string::npos);
    // Nothing new: the box is left as it is.
    ResetTextBox(_QDStatus, QDSTATUS_DATA_BOX, "untouched");
    Refresh();
    EXPECT_EQ(PanelText(_QDStatus, QDSTATUS_DATA_BOX), "untouched");
    // An empty ring empties the box.
    UserSetCtrlIndex(_QDStatus, QDSTATUS_CHANNEL, 4);
    Refresh();
    EXPECT_EQ(PanelText(_QDStatus, QDSTATUS_DATA_BOX), "");
}

// A full link brings new lines at every display tick; the box takes them
// at most every 250 ms, and the first after a quiet spell at once.
TEST_F(PortStatusTest, NewLinesShowAtMostFourTimesASecond) {
    Open(5);
    UserSetCtrlIndex(_QDStatus, QDSTATUS_CHANNEL, 0);  // all received
    Receive("WIMWV,1");
    Refresh();
    EXPECT_EQ(PanelText(_QDStatus, QDSTATUS_DATA_BOX).find("$WIMWV,1"), 0u);
    const struct {
        double afterMs;
        const char *top;
    } ticks[] = {{45, "$WIMWV,1"}, {180, "$WIMWV,1"}, {45, "$SDDBT,2"}, {45, "$SDDBT,2"}};
    Receive("SDDBT,2");
    for (const auto &t : ticks) {
        ToolkitAdvanceClock(t.afterMs);
        Refresh();
        EXPECT_EQ(PanelText(_QDStatus, QDSTATUS_DATA_BOX).find(t.top), 0u) << t.afterMs;
    }
}

TEST_F(PortStatusTest, OfflinePortKeepsTheLastFigures) {
    Open(2);
    PutByteCountToUIR(240, 0);
    Refresh();
    CloseComms();
    PutByteCountToUIR(0, 0);
    Refresh();
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_BAUD), 4800);
    EXPECT_EQ(CtrlInt(_QDStatus, QDSTATUS_RX_ACTIVITY), 50);
}

struct UpTimeCase {
    unsigned seconds;
    const char *field;
};

TEST_F(PortStatusTest, RunningTimeIsSentByteSwapped) {
    Open(5);
    const UpTimeCase cases[] = {{74565, "45230100"}, {256, "10000"}, {3600, "100E0000"}, {0, "0"}};
    for (const UpTimeCase &c : cases) {
        SCOPED_TRACE(c.seconds);
        SentenceFields f = Fields("PQVRIHS,1,1,A,1,1,1,1,1,1,1,1");
        ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
        SetCtrlVal(_Simulate, SIMULATE_UPTIME, c.seconds);  // typed
        UserClick(_Simulate, SIMULATE_UPTIME_SET);
        EXPECT_EQ(MemorySerialTakeWritten(1), Framed(std::string("PQVRRCT,") + c.field));
        EXPECT_EQ(GetHardwareDetection(), 0);  // detected anew with the new value
    }
}

// Arrow steps on the way to a value write nothing; Enter writes the value
// reached, once; a running time of 2^31 s or more is kept whole.
TEST_F(PortStatusTest, RunningTimeIsSentOnlyWhenCommitted) {
    Open(5);
    for (unsigned v : {10u, 11u, 12u}) {
        SetCtrlVal(_Simulate, SIMULATE_UPTIME, v);
        UpdateHardwareTOTCallback(_Simulate, SIMULATE_UPTIME, EVENT_VAL_CHANGED, nullptr, 0, 0);
    }
    EXPECT_EQ(MemorySerialTakeWritten(1), "");
    UserCommit(_Simulate, SIMULATE_UPTIME);
    EXPECT_EQ(MemorySerialTakeWritten(1), Framed("PQVRRCT,C000000"));
    UserCommit(_Simulate, SIMULATE_UPTIME);  // focus leaving the box, nothing changed
    EXPECT_EQ(MemorySerialTakeWritten(1), "");
    SetCtrlVal(_Simulate, SIMULATE_UPTIME, 0x80000001u);
    UserClick(_Simulate, SIMULATE_UPTIME_SET);
    EXPECT_EQ(MemorySerialTakeWritten(1), Framed("PQVRRCT,1000080"));
}

TEST_F(PortStatusTest, EepromResetIsSentAndTheUnitForgotten) {
    Open(5);
    SentenceFields f = Fields("PQVRIHS,1,1,A,1,1,1,1,1,1,1,1");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    // Asked first: no writes nothing.
    ToolkitQueuePopupAnswer({0, ""});
    UserClick(_Simulate, SIMULATE_RESET_EEPROM);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_CONFIRM);
    EXPECT_EQ(MemorySerialTakeWritten(1), "");
    EXPECT_EQ(GetHardwareInfo()->productId, 10);
    ToolkitQueuePopupAnswer({1, ""});
    UserClick(_Simulate, SIMULATE_RESET_EEPROM);
    EXPECT_EQ(MemorySerialTakeWritten(1), Framed("PQVRRCE,01"));
    EXPECT_EQ(GetHardwareInfo()->productId, NO_PRODUCT);
}

TEST_F(PortStatusTest, SimulationPanelShowsTheUnitsCounterOnlyWhenItChanges) {
    SetWindowVisible(WINDOW_SIMULATE, 1);
    auto tick = [] { SimUpdateTimerCallback(_Main, MAIN_SIM_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0); };
    SentenceFields f = Fields("PQVRIHS,1,1,A,1,1,1,1,1,1,1,3E8");
    ASSERT_EQ(ConvertHardInfoStatusToDisplay(&f), 0);
    tick();
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_UPTIME), 1000);
    SetCtrlVal(_Simulate, SIMULATE_UPTIME, 1234);  // the user typing
    tick();
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_UPTIME), 1234);
    SystemStatusInfo *s = nullptr;
    GetKMXSystemStatus(&s);
    s->outputBufferFree[2] = 17;
    tick();
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_OUTBUF_2), 17);
}

TEST_F(PortStatusTest, EndOfPlaybackSwitchesItsToggleOff) {
    SetCtrlVal(_Simulate, SIMULATE_PLAYBACK, 1);
    ResetControl(1);
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_PLAYBACK), 1);
    ResetControl(0);
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_PLAYBACK), 0);
}

}  // namespace
