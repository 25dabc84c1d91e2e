// End to end: the inclusion list of a KMX-D against kmx-sim over a
// pseudo-terminal on the real clock. The page is worked as a user does; the
// transfer job's own step (TransferHandlerKMXD, then the copy on success)
// is run here as the transfer controller runs it. Each fault row compares
// what the tool reports with what the simulated unit holds (its `state`).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Toolkit.h"
#include "app/ToolkitTest.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/FlashDownloadKMXD.h"
#include "settings/UIRInclusion.h"
#include "support/HardwareFixture.h"

namespace {

const std::string simExe = std::string(QD_BINARY_DIR) + "/kmx-sim";

// kmx-sim as a child process; every control command answers one line.
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(simExe.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(simExe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        control = in[1];
        output = fdopen(out[0], "r");
        path = ReadLine();
    }
    ~Simulator() {
        Ask("quit");
        if (control >= 0) close(control);
        if (pid > 0) {
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output) std::fclose(output);
    }
    std::string Ask(const std::string &text) {
        std::string line = text + "\n";
        if (control < 0 || write(control, line.data(), line.size()) < 0) return "";
        return ReadLine();
    }
    // The stored list as `state` reports it: "incl0=... incl4=...".
    std::string Inclusion() {
        std::string state = Ask("state");
        size_t at = state.find(" incl");
        at = state.find(" incl", at + 1);  // past "inclusion-crc"
        return at == std::string::npos ? state : state.substr(at + 1);
    }
    std::string path;

  private:
    std::string ReadLine() {
        std::string text;
        char chunk[4096];
        while (output && std::fgets(chunk, sizeof chunk, output)) {
            text += chunk;
            if (!text.empty() && text.back() == '\n') break;
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    pid_t pid = -1;
    int control = -1;
    FILE *output = nullptr;
};

bool RunUntil(const std::function<bool()> &condition, double seconds) {
    double end = Timer() + seconds;
    while (Timer() < end) {
        ProcessSystemEvents();
        if (condition()) return true;
        usleep(2000);
    }
    return condition();
}

int Index(const char *name) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (std::strcmp(SentenceNameTable[k], name) == 0) return k;
    return -1;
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

class InclusionEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(simExe.c_str(), X_OK), 0) << "kmx-sim is part of the build";
        ToolkitSetRealClockOffset(60.0);
        ToolkitUseRealClock();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        char dir[] = "/tmp/quaydesk-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        configDir = dir;
        SetProjectDir(configDir.c_str());
        if (_Main <= 0) {
            ASSERT_EQ(LoadQuaydeskPanels(), 0);
        }
        OpenQuaydesk();
        sim = std::make_unique<Simulator>(std::vector<std::string>{"--pty", "--pcode", "--seed", "11"});
        ASSERT_FALSE(sim->path.empty());
        ASSERT_EQ(SetSerialDevicePath(9, sim->path.c_str()), 0);
        ASSERT_EQ(OpenCommPort(0, 9, 5, 3), 0);
        ASSERT_TRUE(RunUntil([] { return GetHardwareDetection() == 1; }, 10));
        ASSERT_EQ(sim->Inclusion(), kFactory);
        UserClick(_Main, MAIN_INCL_TAB);
    }
    void TearDown() override {
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
        CloseComms();
        sim.reset();
        while (ToolkitModalDepth() > 0) RemovePopup(0);
        ToolkitScriptPopups(false);
        std::string cmd = "rm -rf '" + configDir + "'";
        (void)std::system(cmd.c_str());
    }
    // On the page: everything cleared, GGA and RMC on input 1, proprietary
    // sentences on input 2; then "Send to hardware".
    void EditAndSend() {
        UserClick(_Main, MAIN_INCL_RESET_BUTTON);
        UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
        UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + Index("GGA"), 1);
        UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + Index("RMC"), 1);
        UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 2);
        UserSetCtrlVal(_Main, MAIN_GROUP_BOX + static_cast<int>(PROPRIETARY_GROUP), 1);
        UserClick(_Main, MAIN_INCL_SEND_BUTTON);
        ASSERT_TRUE(ToolkitPopups().empty());
        ASSERT_EQ(GetInclusionModified(), 1);
    }
    // The job: the idle tick stays off the port while it runs; on success
    // the sent list becomes the confirmed one.
    template <typename Step>
    int Job(Step step) {
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 0);
        int r = step(GenerateInclusionListStruct());
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
        if (r == 1) CopyDisplayData(0);
        return r;
    }
    std::unique_ptr<Simulator> sim;
    std::string configDir;
};

TEST_F(InclusionEndToEnd, ListRoundTripsThroughTheUnit) {
    EditAndSend();
    double start = Timer();
    EXPECT_EQ(Job(TransferHandlerKMXD), 1);
    double seconds = Timer() - start;
    EXPECT_EQ(sim->Inclusion(), kEdited);
    EXPECT_EQ(GetInclusionModified(), 0);
    std::printf("KMX-D transfer of %d lines: %.3f s\n", GetKMXDLinesToSend(), seconds);

    // The tool forgets its list; the unit's comes back on request.
    UserClick(_Main, MAIN_INCL_RESET_BUTTON);
    CopyDisplayData(0);
    UserClick(_Main, MAIN_INCL_GET_BUTTON);
    ASSERT_TRUE(ToolkitPopups().empty());
    ASSERT_TRUE(RunUntil([] { return GetIncListConfirmedData()[1].sentenceCount == 2; }, 5));
    const InclusionListData *r = GetIncListTempData();
    EXPECT_EQ(r[1].sentence[Index("GGA")] + r[1].sentence[Index("RMC")], 2);
    EXPECT_EQ(r[2].group[PROPRIETARY_GROUP], 1);
    EXPECT_EQ(r[0].sentenceCount + r[3].sentenceCount + r[4].sentenceCount, 0);
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + Index("GGA")), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 2);
    Screenshot("partial");
}

TEST_F(InclusionEndToEnd, LearnFromTrafficTicksWhatAnInputSends) {
    // Input 2 carries the wind instruments.
    ASSERT_TRUE(RunUntil([] { return GetReceivedSentenceCount(2, Index("MWV")) > 0; }, 5));
    RunUntil([] { return false; }, 2.0);
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 2);
    UserClick(_Main, MAIN_INCL_LEARN_BUTTON);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + Index("MWV")), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + Index("RMC")), 0);
    int seen = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) seen += GetReceivedSentenceCount(2, k) > 0;
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), seen);
    EXPECT_EQ(GetInclusionModified(), 1);
    Screenshot("learned");
}

TEST_F(InclusionEndToEnd, FullListAgainstTheWireTime) {
    UserClick(_Main, MAIN_INCL_RESET_BUTTON);
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, c);
        UserClick(_Main, MAIN_INCL_SET_ALL_BUTTON);
    }
    ScanInclusionListBoxes(4);
    // The unit's own traffic shares the wire otherwise.
    sim->Ask("traffic off");
    sim->Ask("status-interval 0");
    double start = Timer();
    EXPECT_EQ(Job(TransferHandlerKMXD), 1);
    double seconds = Timer() - start;
    EXPECT_EQ(GetKMXDLinesToSend(), 199);
    EXPECT_EQ(sim->Inclusion(), kFactory);
    // Bytes both ways: erase, 199 lines and the CRC, each with its
    // acknowledgement "$PQVRACI*4E\r\n"; ten bits a byte at 38400 bit/s.
    double bytes = (16 + 13) + 199 * (52 + 13) + (20 + 13);
    double wire = bytes * 10 / 38400;
    std::printf("KMX-D transfer of 199 lines: %.3f s, wire time %.3f s, ratio %.2f\n", seconds, wire, seconds / wire);
    RecordProperty("transfer_ms", static_cast<int>(seconds * 1000));
    RecordProperty("wire_ms", static_cast<int>(wire * 1000));
}

// One row per fault: the tool's result and log, its unsent mark, and the
// list the unit holds afterwards.
struct FaultRow {
    const char *legend;
    std::function<int(Simulator &, const InclusionListImage *)> run;
    int result;
    const char *log;
    const char *unitHolds;
    int modified;
};

void PrintTo(const FaultRow &r, std::ostream *os) { *os << r.legend; }

class InclusionFaults : public InclusionEndToEnd, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(InclusionFaults, ReportAgreesWithTheUnit) {
    const FaultRow &row = GetParam();
    EditAndSend();
    int r = Job([&](const InclusionListImage *image) { return row.run(*sim, image); });
    EXPECT_EQ(r, row.result);
    EXPECT_EQ(LogLine(0), row.log);
    EXPECT_EQ(GetInclusionModified(), row.modified);
    sim->Ask("drop-acks 0");
    EXPECT_EQ(sim->Inclusion(), row.unitHolds);
    EXPECT_LE(ToolkitPopups().size(), 1u);
}

// The transfer's three steps with the unit told something in between.
int Steps(Simulator &sim, const InclusionListImage *image, const char *afterErase, const char *afterLines) {
    int r = IncListKMXDErase();
    if (r != 0) return r - 10;
    if (afterErase) sim.Ask(afterErase);
    r = DataTransferHandlerKMXD(image);
    if (r != 0) return r - 20;
    if (afterLines) sim.Ask(afterLines);
    r = IncListKMXDSendCRC(image);
    return r != 0 ? r - 30 : 1;
}

INSTANTIATE_TEST_SUITE_P(
    Inclusion, InclusionFaults,
    ::testing::Values(
        FaultRow{"erase not acknowledged",
                 [](Simulator &s, const InclusionListImage *i) {
                     s.Ask("drop-acks 1");
                     return TransferHandlerKMXD(i);
                 },
                 -11, " Error during Erase of KMX's Inclusion List, no Rx acknowledge", kFactory, 1},
        FaultRow{"one line's acknowledgement dropped",
                 [](Simulator &s, const InclusionListImage *i) { return Steps(s, i, "drop-acks 1", nullptr); }, 1,
                 " KMX's Inclusion list validated successfully", kEdited, 0},
        FaultRow{"acknowledgements dropped always",
                 [](Simulator &s, const InclusionListImage *i) { return Steps(s, i, "drop-acks 1000", nullptr); }, -21,
                 " Error during send of Inclusion List [L=7][E=100]", kFactory, 1},
        // The unit stored the list but its word never came: the tool says
        // so and keeps the edits unsent, to be sent again.
        FaultRow{"CRC not acknowledged",
                 [](Simulator &s, const InclusionListImage *i) { return Steps(s, i, nullptr, "drop-acks 1"); }, -31,
                 " Error during CRC send of KMX's Inclusion List, no Rx acknowledge", kEdited, 1},
        FaultRow{"port pulled half way",
                 [](Simulator &s, const InclusionListImage *i) { return Steps(s, i, "unplug", nullptr); }, -21,
                 " Error during send of Inclusion List [L=7][E=100]", kFactory, 1}),
    [](const ::testing::TestParamInfo<FaultRow> &info) {
        std::string name;
        for (const char *p = info.param.legend; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
