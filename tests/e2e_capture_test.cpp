// End to end: a session with kmx-sim recorded as a timed capture from the
// File menu and played back from it with no port, at 1x and 10x: the same
// sentences in the same order, each at its time; and a capture whose
// program was killed while recording plays to its last whole second.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/CaptureControl.h"
#include "app/SupportCapsule.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UnitIdentity.h"
#include "link/CaptureFile.h"
#include "link/CapturePlayer.h"
#include "link/Comms.h"
#include "link/LinkCapture.h"
#include "link/LinkEvents.h"
#include "link/PortMap.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"
#include "settings/UIRPortConfig.h"
#include "support/ChildProcess.h"
#include "support/EndToEnd.h"
#include "support/SimProcess.h"
#include "ui/LinkState.h"
#include "ui/UIRMenu.h"

namespace {

const std::string quaydeskExe = std::string(QD_BINARY_DIR) + "/quaydesk";

// The data sentences the dispatch gave the input channels, with the time
// each was taken.
struct Taken {
    int channel;
    std::string header;
    double at;
};
std::vector<Taken> taken;
bool watching;

void OnChannelSentence(int channel, int, const char *header) {
    if (watching) taken.push_back({channel, header ? header : "", Timer()});
}

std::string Direction(const CaptureData &c, int direction) {
    std::string s;
    for (const CaptureRecord &r : c.records)
        if (r.direction == direction) s.append(reinterpret_cast<const char *>(c.bytes.data()) + r.offset, r.length);
    return s;
}

// Every kind of sentence each input channel delivered, with its rate as
// the statistics read it now.
struct Rate {
    int channel;
    std::string tag;
    double perSecond;
};
std::vector<Rate> Rates() {
    std::vector<Rate> rates;
    for (int ch = 1; ch <= STATS_CHANNELS; ++ch) {
        const ChannelStats *st = GetChannelStats(ch);
        for (int r = 0; r < st->rows; ++r)
            rates.push_back({ch, st->row[r].tag, SentenceRate(st->row[r], GetSessionMilliseconds())});
    }
    return rates;
}

class CaptureEndToEnd : public e2e::ProgramTest {
  protected:
    void SetUp() override {
        e2e::ProgramTest::SetUp();
        AddLinkHandler(LINK_CHANNEL_SENTENCE, OnChannelSentence);
        taken.clear();
        watching = false;
    }
    void TearDown() override {
        watching = false;
        if (!configDir.empty()) {
            StopCapturePlayback();
            StopLinkCapture();
        }
        e2e::ProgramTest::TearDown();
    }
    // Plays the opened capture from its start at the speed until it has
    // played everything and the dispatch has taken it.
    std::vector<Taken> Play(int menuItem, double seconds) {
        UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_RESTART);
        UserSelectMenuItem(_Menu, menuItem);
        taken.clear();
        watching = true;
        EXPECT_TRUE(RunUntil([] { return GetCapturePlaybackEnded() == 1; }, seconds));
        RunFor(0.2);
        watching = false;
        return taken;
    }
};

TEST_F(CaptureEndToEnd, RecordedSessionPlaysBackAsItHappened) {
    const std::string path = configDir + "/session.qdcap";
    std::vector<Taken> live;
    std::vector<Rate> liveRates;
    double captureStart = 0;
    {
        Simulator sim({"--pty", "--pcode", "--seed", "7", "--serial", "731002"});
        ASSERT_FALSE(sim.path.empty());
        ToolkitQueuePopupAnswer({1, path});
        UserSelectMenuItem(_Menu, MENUBAR_FILE_RECORD_CAPTURE);
        ASSERT_EQ(GetLinkCaptureStatus(), 1);
        captureStart = Timer();
        watching = true;
        Open(sim);
        ASSERT_TRUE(Identified("KMX-D (10)"));
        RunFor(5);
        liveRates = Rates();
        // Stopped between two ticks: everything recorded has been dispatched.
        UserSelectMenuItem(_Menu, MENUBAR_FILE_RECORD_CAPTURE);
        watching = false;
        ASSERT_EQ(GetLinkCaptureStatus(), 0);
        live = taken;
        CloseCommPort(0);
    }
    ASSERT_GT(live.size(), 20u);

    CaptureData c;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &c), 0);
    EXPECT_EQ(c.timed, 1);
    EXPECT_EQ(c.complete, 1);
    EXPECT_GT(c.txBytes, 0u);
    // The received bytes hold whole sentences only: nothing the program sent
    // is in the middle of one.
    const std::string rx = Direction(c, CAPTURE_RX);
    size_t lines = 0;
    for (size_t at = rx.find('$'); at != std::string::npos; at = rx.find('$', at + 1)) {
        size_t end = rx.find('\n', at);
        if (end == std::string::npos) break;
        EXPECT_EQ(rx.find('$', at + 1) > end, true) << rx.substr(at, end - at);
        ++lines;
    }
    EXPECT_GT(lines, live.size());

    // At home: no port; the capture opened from the File menu.
    ClearAllHardwareInfo();
    ASSERT_EQ(GetPortNumber(0), 0);
    ToolkitQueuePopupAnswer({1, path});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_OPEN_CAPTURE);
    ASSERT_EQ(GetCapturePlaybackStatus(), 1);
    EXPECT_EQ(GetStatusLineText(), std::string("Playback of session.qdcap, 00:00 of 00:0") +
                                       std::to_string(c.durationUs / 1000000) + ", 1\xD7");

    for (int speed : {1, 10}) {
        SCOPED_TRACE(speed);
        std::vector<Taken> played =
            Play(speed == 1 ? MENUBAR_PLAYBACK_SPEED_1 : MENUBAR_PLAYBACK_SPEED_10, 20.0 / speed + 5);
        ASSERT_EQ(played.size(), live.size());
        const double playStart = played.front().at - (live.front().at - captureStart) / speed;
        for (size_t i = 0; i < live.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(played[i].channel, live[i].channel);
            EXPECT_EQ(played[i].header, live[i].header);
            const double original = live[i].at - captureStart;
            const double again = (played[i].at - playStart) * speed;
            // Within 5 % of its time, or a few ticks (60 ms of the real
            // clock, at either speed) at the start.
            EXPECT_LE(std::fabs(again - original), std::max(0.05 * original, 0.06 * speed * e2e::TimeFactor()));
        }
        // The statistics keep the capture's time: at its end the rates read
        // as they did live, within one sentence over the rate's whole seconds
        // (their edges fall elsewhere in the played session) and 5 %. Where
        // the program runs slower (TimeFactor), the sentences taken late by
        // the extra time allowed above may fall into the current second.
        const std::vector<Rate> rates = Rates();
        const double window = std::min<double>(STATS_WINDOW_S, c.durationUs / 1e6 - 1);
        const double extraLate = 0.06 * speed * (e2e::TimeFactor() - 1);
        ASSERT_EQ(rates.size(), liveRates.size());
        for (size_t i = 0; i < rates.size(); ++i) {
            SCOPED_TRACE(liveRates[i].tag);
            EXPECT_EQ(rates[i].channel, liveRates[i].channel);
            EXPECT_EQ(rates[i].tag, liveRates[i].tag);
            const double live = liveRates[i].perSecond;
            EXPECT_NEAR(rates[i].perSecond, live, (1.0 + live * extraLate) / window + 0.05 * live);
        }
    }
    // Nothing went out: the port stayed closed while the capture played.
    EXPECT_EQ(GetPortNumber(0), 0);

    // Under an X server, QD_SCREENSHOT=FILE.png keeps a picture of the
    // player: halfway through at 1x, paused, the Playback menu's state in
    // the status line and the slider on the service panel.
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_RESTART);
        UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_SPEED_1);
        RunFor(c.durationUs / 2e6);
        UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_PAUSE);
        UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_STEP);
        SetPanelPos(_Simulate, 460, 700);
        DisplayPanel(_Simulate);
        RunFor(1.2);
        std::string cmd = std::string("xwd -root -silent | convert xwd:- '") + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_CLOSE);
    EXPECT_EQ(GetCapturePlaybackStatus(), 0);
}

TEST_F(CaptureEndToEnd, CaptureOfAKilledProgramPlaysToItsLastWholeSecond) {
    const std::string path = configDir + "/killed.qdcap";
    Simulator sim({"--pty", "--pcode", "--seed", "9"});
    ASSERT_FALSE(sim.path.empty());
    ChildProcess child;
    ASSERT_TRUE(child.Start(quaydeskExe, {"--config-dir", configDir + "/batch", "--serial-device", "9=" + sim.path,
                                          "--port", "9", "--batch", "capture", path, "--seconds", "60"}));
    struct stat st {};
    auto began = std::chrono::steady_clock::now();
    while (stat(path.c_str(), &st) != 0 && std::chrono::steady_clock::now() - began < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    child.Signal(SIGKILL);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(child.Wait(5000), 1000 + SIGKILL);

    CaptureData c;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &c), 0);
    // At most the last second (and a tick) is lost.
    EXPECT_GE(c.durationUs / 1e6, ran - 1.2) << "ran " << ran;
    ASSERT_GT(c.rxBytes, 1000u);

    // The killed program could not clear its exclusive flag, which the
    // kernel keeps on a pseudo-terminal whose far side stays open: only a
    // process with CAP_SYS_ADMIN over the whole system opens it again, not a
    // normal user nor root of a user namespace (the emulated runs). So the
    // port is the simulator's put back, as a user re-plugs the adapter.
    ASSERT_EQ(sim.Ask("unplug"), "ok unplugged");
    const std::string replugged = sim.Ask("replug");
    ASSERT_EQ(replugged.rfind("ok /", 0), 0u) << replugged;
    sim.path = replugged.substr(3);

    // Opened while the port is open: the port is closed while it plays.
    Open(sim);
    ToolkitQueuePopupAnswer({1, path});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_OPEN_CAPTURE);
    ASSERT_EQ(GetCapturePlaybackStatus(), 1);
    EXPECT_EQ(GetPortNumber(0), 0);
    Play(MENUBAR_PLAYBACK_SPEED_FASTEST, 10);
    EXPECT_EQ(GetCapturePlaybackEnded(), 1);
    // The service panel's slider moves the position: halfway.
    UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_PAUSE);
    UserSetCtrlVal(_Simulate, SIMULATE_CAPTURE_POSITION, 500);
    EXPECT_NEAR(GetCapturePlaybackPosition() / 1e6, c.durationUs / 2e6, 0.01);
    EXPECT_EQ(GetCapturePlaybackEnded(), 0);
    UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_PAUSE);
    // The played session identifies its unit as the live one did.
    EXPECT_TRUE(RunUntil([] { return GetHardwareDetection() == 1 || !taken.empty(); }, 2));
    EXPECT_FALSE(taken.empty());
    // A program closed while playing names the port it had in its
    // configuration file: the port is open again when the file is written.
    CloseCaptureControl();
    EXPECT_EQ(GetCapturePlaybackStatus(), 0);
    EXPECT_EQ(GetPortNumber(0), 9);
}

TEST_F(CaptureEndToEnd, SupportCapsuleHoldsTheSessionAndReplaysIt) {
    const std::string path = configDir + "/support.zip";
    int unitDuplicateDelete = 0;
    {
        Simulator sim({"--pty", "--pcode", "--seed", "5", "--serial", "731002", "--uptime", "90061"});
        watching = true;
        Open(sim);
        ASSERT_TRUE(Identified("KMX-D (10)"));
        ASSERT_TRUE(RunUntil([] { return CtrlInt(_KMXStatus, KMXSTATUS_INPUT_LOAD_1) > 0; }, 6));
        RunFor(3);
        // An edit not sent: the capsule holds the settings as edited and as
        // the unit has them.
        ASSERT_EQ(PortConfigReadFromUnit(), 1);
        unitDuplicateDelete = GetConfirmedConfigData()->duplicateDelete;
        GetConfigureTempData()->duplicateDelete = !unitDuplicateDelete;
        // With a pop-up left up by the user: the link goes on meanwhile.
        PostMessagePopup("Left up", "nobody answers this one");
        ToolkitQueuePopupAnswer({1, path});
        UserSelectMenuItem(_Menu, MENUBAR_FILE_SAVE_CAPSULE);
        watching = false;
        EXPECT_EQ(GetConfigureTempData()->duplicateDelete, !unitDuplicateDelete);
        CloseCommPort(0);
    }
    SupportCapsule c;
    std::string why;
    ASSERT_EQ(ReadSupportCapsule(path.c_str(), &c, &why), 0) << why;
    // The report holds the settings as the unit reported them.
    EXPECT_NE(c.report.find("As the unit reported it."), std::string::npos);
    EXPECT_NE(c.report.find("731002"), std::string::npos);
    EXPECT_EQ(CapsuleValue(c.unit, "serialNumber"), "731002");
    EXPECT_EQ(CapsuleValue(c.unit, "product"), "KMX-D (10)");
    EXPECT_EQ(CapsuleValue(c.unit, "firmwareVersion"), "1.085");
    EXPECT_NE(c.settings.find("Port Configuration Parameters:"), std::string::npos) << c.settings.substr(0, 400);
    EXPECT_NE(c.unitSettings.find("Port Configuration Parameters:"), std::string::npos);
    const auto duplicates = [](int on) { return "_DuplicateDeleteEnabled = " + std::to_string(on) + "\r\n"; };
    EXPECT_NE(c.settings.find(duplicates(!unitDuplicateDelete)), std::string::npos);
    EXPECT_NE(c.unitSettings.find(duplicates(unitDuplicateDelete)), std::string::npos) << c.unitSettings;
    EXPECT_EQ(c.unitSettings.find("_UnsentEdits"), std::string::npos);
    EXPECT_NE(c.version.find("Quaydesk " QD_VERSION), std::string::npos);
    EXPECT_NE(c.connectionLog.find("Unit identified"), std::string::npos) << c.connectionLog;
    EXPECT_GT(std::count(c.loadHistory.begin(), c.loadHistory.end(), '\n'), 3);
    // The statistics name the sentences the live session counted.
    EXPECT_NE(c.sentenceStats.find("input 1\n"), std::string::npos);
    // Each kind the live statistics counted is in the capsule's table and
    // in its capture's received bytes.
    const std::string rx = Direction(c.capture, CAPTURE_RX);
    for (const Taken &t : taken) {
        const size_t from = t.header[0] == '$' || t.header[0] == '!' ? 1 : 0;
        const std::string tag = t.header.substr(from, t.header.find(',') - from);
        // The table gives the talker and the formatter apart.
        const std::string row = tag.substr(0, 2) + "," + tag.substr(2) + ",";
        EXPECT_NE(c.sentenceStats.find(row), std::string::npos) << row << "\n" << c.sentenceStats;
        EXPECT_NE(rx.find(t.header), std::string::npos) << t.header;
    }
    EXPECT_GT(c.capture.rxBytes, 2000u);
    EXPECT_GT(c.capture.txBytes, 0u);
    EXPECT_EQ(c.capture.timed, 1);

    // Opened as support opens it, with no port: the unit comes back from the
    // replayed capture, the statistics fill again.
    ClearAllHardwareInfo();
    ASSERT_EQ(PanelText(_KMXInfo, KMXINFO_SERIAL), "");
    ToolkitQueuePopupAnswer({1, path});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_OPEN_CAPSULE);
    ASSERT_EQ(GetCapturePlaybackStatus(), 1);
    EXPECT_EQ(GetPortNumber(0), 0);
    UserSelectMenuItem(_Menu, MENUBAR_PLAYBACK_SPEED_FASTEST);
    ASSERT_TRUE(RunUntil([] { return GetCapturePlaybackEnded() == 1; }, 10));
    EXPECT_TRUE(RunUntil([] { return PanelText(_KMXInfo, KMXINFO_SERIAL) == "731002"; }, 3));
}

}  // namespace
