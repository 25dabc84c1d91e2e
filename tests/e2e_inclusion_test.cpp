// End to end: the inclusion list of a KMX-D against kmx-sim over a
// pseudo-terminal on the real clock. The page is worked as a user does and
// every job runs under the transfer controller, started by "Send to
// hardware". The job's faults are rows of the transfer fault table
// (e2e_transfer_faults_test.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QProgressBar>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UnitIdentity.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/FlashDownloadKMXD.h"
#include "settings/InclusionImage.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "support/EndToEnd.h"
#include "support/HardwareFixture.h"
#include "support/InclusionTestData.h"
#include "support/SimProcess.h"
#include "transfer/UIRFlash.h"

namespace {

// The stored list as `state` reports it: "incl0=... incl4=...".
std::string Inclusion(Simulator &sim) {
    std::string state = sim.Ask("state");
    size_t at = state.find(" incl");
    at = state.find(" incl", at + 1);  // past "inclusion-crc"
    return at == std::string::npos ? state : state.substr(at + 1);
}

// Under an X server (QT_QPA_PLATFORM=xcb), QD_SCREENSHOT=NAME keeps a
// picture of the main panel as the user sees it now, as NAME-what.png.
void Screenshot(const char *what) {
    const char *base = std::getenv("QD_SCREENSHOT");
    if (!base) return;
    SetPanelPos(_Main, 30, 0);
    RunUntil([] { return false; }, 1.0);
    std::string cmd =
        std::string("xwd -root -silent | convert xwd:- -crop 960x620+0+0 '") + base + "-" + what + ".png'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

const char *kFactory = "incl0=all incl1=all incl2=all incl3=all incl4=all";
const char *kEdited = "incl0=none incl1=GGA+RMC incl2=P incl3=none incl4=none";

// The shared end-to-end fixture, on a KMX-D with the factory list, the
// Inclusion List page shown.
class InclusionEndToEnd : public e2e::ProgramTest {
  protected:
    void SetUp() override {
        e2e::ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        sim = std::make_unique<Simulator>(std::vector<std::string>{"--pty", "--pcode", "--seed", "11"});
        Open(*sim);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(RunUntil([] { return GetHardwareDetection() == 1; }, 10));
        ASSERT_EQ(Inclusion(*sim), kFactory);
        UserClick(_Main, MAIN_INCL_TAB);
    }
    void TearDown() override {
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
        sim.reset();
        e2e::ProgramTest::TearDown();
    }
    void Edit() {
        EditListOnThePage();
        ASSERT_FALSE(HasFailure());
    }
    // While the job runs: the progress bar's samples.
    struct Watch {
        int samples = 0, between = 0, top = 0;
    };
    class BarWatcher : public QObject {
      public:
        explicit BarWatcher(Watch *watch) : watch_(watch) {}
        bool eventFilter(QObject *object, QEvent *event) override {
            if (event->type() == QEvent::DynamicPropertyChange && FlashControllerActive() == 1 &&
                static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "rawValue") {
                int value = object->property("rawValue").toInt();
                ++watch_->samples;
                // A value counts between the ends when it is seen: the
                // job's panel is up.
                watch_->between +=
                    value > 0 && value < FLASH_PROGRESS_STEPS && static_cast<QWidget *>(object)->isVisible();
                watch_->top = std::max(watch_->top, value);
            }
            return false;
        }

      private:
        Watch *watch_;
    };
    // Clicks "Send to hardware" and lets the program run until the
    // controller ends the job; false when it hangs.
    bool SendAndRun(Watch &watch, double seconds = 10) {
        ToolkitClearPopups();
        ToolkitQueuePopupAnswer({1, ""});  // Send
        UserClick(_Main, MAIN_INCL_SEND_BUTTON);
        // The one pop-up: what the send would change, and whether to send.
        EXPECT_EQ(ToolkitPopups().size(), 1u);
        if (!ToolkitPopups().empty()) {
            EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_SEND);
            EXPECT_EQ(ToolkitPopups()[0].title, "Inclusion List transfer to hardware");
        }
        EXPECT_EQ(FlashControllerActive(), 1);
        // Every value the job gives the bar, however busy the machine: the
        // job's first step comes on a later tick, and its panel goes up with
        // the first bytes. The toolkit sets a gauge's value with its signals
        // blocked and keeps the raw value in a property, whose change event
        // always comes.
        QProgressBar *bar = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->property("qdWindowOf").toInt() == _Flash) bar = w->findChild<QProgressBar *>("progressBar");
        EXPECT_NE(bar, nullptr);
        BarWatcher watcher(&watch);
        if (bar) bar->installEventFilter(&watcher);
        bool ended = RunUntil([] { return FlashControllerActive() == 0; }, seconds);
        if (bar) bar->removeEventFilter(&watcher);
        return ended;
    }
    static bool Logged(const std::string &line) {
        for (int i = 0; i < LogLines() && i < 40; ++i)
            if (LogLine(i) == line) return true;
        return false;
    }
    std::unique_ptr<Simulator> sim;
};

TEST_F(InclusionEndToEnd, ListRoundTripsThroughTheUnit) {
    Edit();
    double start = Timer();
    Watch watch;
    ASSERT_TRUE(SendAndRun(watch));
    double seconds = Timer() - start;
    EXPECT_TRUE(Logged(" KMX's Inclusion list validated successfully"));
    EXPECT_TRUE(Logged(" KMX's Inclusion list sent successfully [L=7][E=0]"));
    EXPECT_GT(watch.between, 0) << "the bar moves while the lines go";
    EXPECT_EQ(Inclusion(*sim), kEdited);
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_TRUE(Logged(" Inclusion List verified in KMX"));
    std::printf("KMX-D transfer of %d lines: %.3f s\n", GetKMXDLinesToSend(), seconds);

    // The tool forgets its list; the unit's comes back on request.
    ToolkitClearPopups();
    UserClick(_Main, MAIN_INCL_RESET_BUTTON);
    CopyDisplayData(0);
    UserClick(_Main, MAIN_INCL_GET_BUTTON);
    ASSERT_TRUE(ToolkitPopups().empty());
    ASSERT_TRUE(RunUntil([] { return GetIncListConfirmedData()[1].sentenceCount == 2; }, 5));
    const InclusionListData *r = GetIncListTempData();
    EXPECT_EQ(r[1].sentence[SentenceIndex("GGA")] + r[1].sentence[SentenceIndex("RMC")], 2);
    EXPECT_EQ(r[2].group[PROPRIETARY_GROUP], 1);
    EXPECT_EQ(r[0].sentenceCount + r[3].sentenceCount + r[4].sentenceCount, 0);
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + SentenceIndex("GGA")), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 2);
    Screenshot("partial");
}

TEST_F(InclusionEndToEnd, LearnFromTrafficTicksWhatAnInputSends) {
    // Input 2 carries the wind instruments.
    ASSERT_TRUE(RunUntil([] { return GetReceivedSentenceCount(2, SentenceIndex("MWV")) > 0; }, 5));
    RunUntil([] { return false; }, 2.0);
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 2);
    UserClick(_Main, MAIN_INCL_LEARN_BUTTON);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + SentenceIndex("MWV")), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + SentenceIndex("RMC")), 0);
    int seen = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) seen += GetReceivedSentenceCount(2, k) > 0;
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), seen);
    EXPECT_EQ(GetInclusionModified(), 1);
    Screenshot("learned");
}

// A measurement, run by scripts/measure_kmxd_list.sh; the checks on the way
// are those of the round-trip test above.
TEST_F(InclusionEndToEnd, DISABLED_FullListAgainstTheWireTime) {
    UserClick(_Main, MAIN_INCL_RESET_BUTTON);
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, c);
        UserClick(_Main, MAIN_INCL_SET_ALL_BUTTON);
    }
    ScanInclusionListBoxes(4);
    // The unit's own traffic shares the wire otherwise.
    sim->Ask("traffic off");
    sim->Ask("status-interval 0");
    // The send against its wire time: the read-back after it is not part
    // of the send.
    SetVerifySends(0);
    double start = Timer();
    Watch watch;
    ASSERT_TRUE(SendAndRun(watch));
    double seconds = Timer() - start;
    EXPECT_TRUE(Logged(" KMX's Inclusion list validated successfully"));
    EXPECT_EQ(GetKMXDLinesToSend(), 199);
    EXPECT_EQ(Inclusion(*sim), kFactory);
    // Bytes both ways: erase, 199 lines and the CRC, each with its
    // acknowledgement "$PQVRACI*4E\r\n"; ten bits a byte at 38400 bit/s.
    double bytes = (16 + 13) + 199 * (52 + 13) + (20 + 13);
    double wire = bytes * 10 / 38400;
    std::printf("KMX-D transfer of 199 lines: %.3f s, wire time %.3f s, ratio %.2f\n", seconds, wire, seconds / wire);
    RecordProperty("transfer_ms", static_cast<int>(seconds * 1000));
    RecordProperty("wire_ms", static_cast<int>(wire * 1000));
}

}  // namespace
