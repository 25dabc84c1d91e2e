// End to end: a session with kmx-sim recorded through the service panel,
// then played back with no port open, brings up the same identification
// and status figures as the live session did.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/SpoolFile.h"
#include "support/EndToEnd.h"
#include "support/HardwareFixture.h"
#include "support/SimProcess.h"

namespace {

// What the user reads of the unit, and the figures behind the status panel.
struct Seen {
    std::string product, serial, firmware, firmwareDate, upTime, counters;
    SystemStatusInfo status;
    int detected;
};

Seen Look(void) {
    Seen s;
    s.product = PanelText(_KMXInfo, KMXINFO_PRODUCT);
    s.serial = PanelText(_KMXInfo, KMXINFO_SERIAL);
    s.firmware = PanelText(_KMXInfo, KMXINFO_FIRMWARE_VERSION);
    s.firmwareDate = PanelText(_KMXInfo, KMXINFO_FIRMWARE_DATE);
    s.upTime = GetHardwareInfo()->upTime;
    s.counters = GetHardwareInfo()->counterList;
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    s.status = *status;
    s.detected = GetHardwareDetection();
    return s;
}

// The shared end-to-end fixture with the service panel shown too.
class PlaybackEndToEnd : public e2e::ProgramTest {
  protected:
    void SetUp() override {
        e2e::ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        SetWindowVisible(WINDOW_SIMULATE, 1);
        DisplayActiveWindows();
    }
    void TearDown() override {
        if (!configDir.empty()) {
            PlayNMEAFileHandler(1);
            RecordNMEAFileHandler(1);
        }
        e2e::ProgramTest::TearDown();
    }
};

TEST_F(PlaybackEndToEnd, PlayedSessionShowsWhatTheLiveOneDid) {
    const std::string spool = configDir + "/session.rso";
    Seen live;
    {
        Simulator sim({"--pty", "--pcode", "--seed", "12", "--serial", "731002", "--uptime", "90061"});
        ASSERT_FALSE(sim.path.empty());
        // Recording from before the port opens: the whole session.
        ToolkitQueuePopupAnswer({1, spool});
        UserCommit(_Simulate, SIMULATE_RECORD);
        ASSERT_EQ(GetRecordNMEAFileStatus(), 1);
        ASSERT_EQ(SetSerialDevicePath(9, sim.path.c_str()), 0);
        ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
        ASSERT_TRUE(RunUntil([] { return PanelText(_KMXInfo, KMXINFO_PRODUCT) == "KMX-D (10)"; }, 10));
        ASSERT_TRUE(RunUntil([] { return CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1) > 0; }, 6));
        RunFor(2);
        // Stopped between two ticks: everything recorded has been dispatched.
        UserCommit(_Simulate, SIMULATE_RECORD);
        ASSERT_EQ(GetRecordNMEAFileStatus(), 0);
        live = Look();
        CloseCommPort(0);
    }
    ASSERT_EQ(live.detected, 1);
    ASSERT_EQ(live.serial, "731002");

    // At home: no port, no unit.
    ClearAllHardwareInfo();
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    *status = SystemStatusInfo{};
    ASSERT_EQ(GetPortNumber(0), 0);
    ASSERT_EQ(PanelText(_KMXInfo, KMXINFO_PRODUCT), "");
    ToolkitQueuePopupAnswer({1, spool});
    UserCommit(_Simulate, SIMULATE_PLAYBACK);
    ASSERT_EQ(GetPlayNMEAFileStatus(), 1);
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_PLAYBACK), 1);
    EXPECT_TRUE(RunUntil([] { return CtrlInt(_Simulate, SIMULATE_PLAY_QUEUE) > 0; }, 1));
    ASSERT_TRUE(RunUntil([] { return GetPlayNMEAFileStatus() == 0; }, 30));
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_PLAYBACK), 0);

    Seen played = Look();
    EXPECT_EQ(played.detected, 1);
    EXPECT_EQ(played.product, live.product);
    EXPECT_EQ(played.serial, live.serial);
    EXPECT_EQ(played.firmware, live.firmware);
    EXPECT_EQ(played.firmwareDate, live.firmwareDate);
    EXPECT_EQ(played.upTime, live.upTime);
    EXPECT_EQ(played.counters, live.counters);
    EXPECT_EQ(std::memcmp(&played.status, &live.status, sizeof live.status), 0);
    EXPECT_GT(played.status.inputRate[1], 0);
    // And the panels show them after their next refresh.
    EXPECT_TRUE(RunUntil([] { return CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1) > 0; }, 3));

    // Under an X server, QD_SCREENSHOT=FILE.png keeps a picture of the
    // service panel during a second playback.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        SetPanelPos(_KMXInfo, 40, 450);
        ToolkitQueuePopupAnswer({1, spool});
        UserCommit(_Simulate, SIMULATE_PLAYBACK);
        DisplayPanel(_Simulate);
        RunFor(0.8);
        std::string cmd = std::string("xwd -root -silent | convert xwd:- '") + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // And the Save dialog of the File menu, as the user meets it.
        PlayNMEAFileHandler(1);
        std::string dialogShot = std::string(shot) + ".save.png";
        QTimer::singleShot(1500, [dialogShot] {
            std::string grab = "xwd -root -silent | convert xwd:- '" + dialogShot + "'";
            (void)std::system(grab.c_str());
            if (QWidget *dialog = QApplication::activeModalWidget()) dialog->close();
        });
        ToolkitScriptPopups(false);
        UserSelectMenuItem(GetPanelMenuBar(_Main), MENUBAR_FILE_SAVE);
        ToolkitScriptPopups(true);
    }
}

}  // namespace
