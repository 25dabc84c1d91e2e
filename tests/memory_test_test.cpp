// The memory test on the test page: the program started over the in-memory
// serial backend with a scripted unit that runs the bootloader and takes the
// Memory Test Overlay; result sentences arrive through the receive path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "support/ScriptedUnit.h"
#include "support/TestNames.h"
#include "support/UiFixture.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRTest.h"

namespace {

// Checks the memory test from the press on Start to the saved results, against a scripted unit on
// an in-memory port. Start runs the bootloader request, the overlay download and the wait for the
// done byte before the call returns, so lights and log can be checked straight after it. Result
// sentences are then injected on the same port and read by the idle tick. The flags in the fixture
// steer what the unit answers and must be set before Start.
const int kPort = 3;

std::string ReadFile(const std::string &path) {
    // Binary mode keeps the CR LF endings for an exact comparison. A missing file reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MemoryTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
        ASSERT_EQ(OpenCommPort(0, kPort, 5, OPEN_AS_USER), 0);
        unit_ = new ScriptedUnit(kPort);
        unit_->SetScript([this](const std::string &line) -> std::vector<UnitReply> {
            if (line.rfind("$PQVRRCO,", 0) == 0 && clickDuringBootloaderStart_) {
                // Cleared before the clicks, so that a second request sent from inside them would
                // not start the clicks over again.
                clickDuringBootloaderStart_ = false;
                // A double-click on Start, then Clear, while the bootloader
                // is being started.
                UserCommit(_Main, MAIN_TEST_START_BUTTON);
                UserCommit(_Main, MAIN_TEST_CLEAR_BUTTON);
            }
            if (line.rfind("$PQVRRCO,", 0) == 0 && bootloader_) return {{5, "$PQVRACO\r\n"}};
            if (line.rfind("$PQVRIOL,", 0) == 0) {
                // Counts each overlay line whether or not clicks are wanted. The tenth of 80 lies
                // well inside the download.
                if (++overlayLines_ == 10 && clickDuringDownload_) {
                    // The page is not modal: the user presses again meanwhile.
                    UserCommit(_Main, MAIN_TEST_START_BUTTON);
                    UserCommit(_Main, MAIN_TEST_CLEAR_BUTTON);
                    // Taken after both clicks, so it tells whether either of them gave the port
                    // away.
                    activeDuringDownload_ = GetTestHardwareActive();
                }
                return {{2, "$PQVRAOLG\r\n"}};
            }
            if (line.rfind("$PQVRIOC", 0) == 0 && done_) return {{2, "\xD0"}};
            return {};
        });
    }
    void TearDown() override {
        // Still null when SetUp stopped at an assertion, which delete accepts. The unit goes
        // before the fixture beneath it is torn down.
        delete unit_;
        UiFixture::TearDown();
    }
    void Start() { ASSERT_EQ(UserCommit(_Main, MAIN_TEST_START_BUTTON), 0); }
    // A result sentence from the unit, through the port and the idle tick.
    void Result(const std::string &body) {
        MemorySerialInject(kPort, Framed(body));
        ToolkitRunFor(300, 10);
    }
    int Led(int control) { return CtrlInt(_Main, control); }
    std::string Box(int control) {
        char text[64] = "";
        GetTextBoxLine(_Main, control, 0, text, sizeof text);
        return text;
    }
    // Compares whole lines, leading space included, anywhere in the log; LogLine(0) serves where
    // the newest line matters.
    bool LogHas(const std::string &text) {
        for (int i = 0; i < LogLines(); ++i)
            if (LogLine(i) == text) return true;
        return false;
    }

    ScriptedUnit *unit_ = nullptr;
    bool bootloader_ = true;
    bool done_ = true;
    int overlayLines_ = 0;
    bool clickDuringDownload_ = false;
    bool clickDuringBootloaderStart_ = false;
    // -1 means no sample was taken, which differs from both answers.
    int activeDuringDownload_ = -1;
};

TEST_F(MemoryTest, DownloadLightsRunningAndPendingAndFreesThePort) {
    Start();
    EXPECT_EQ(unit_->CountLines("$PQVRIOL,"), 80);
    // The overlay light is off again once the lines are sent, while running and pending stay lit
    // to wait for results. 290 is the full length of the progress bar.
    EXPECT_EQ(Led(MAIN_TEST_OVERLAY_LED), 0);
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 1);
    EXPECT_EQ(Led(MAIN_TEST_PENDING_LED), 1);
    EXPECT_EQ(Led(MAIN_TEST_PASSED_LED), 0);
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PROGRESS), 290);
    EXPECT_EQ(GetTestHardwareActive(), 0);
    EXPECT_TRUE(LogHas(" Memory Test Overlay ready for operation"));
}

struct ResultCase {
    const char *legend;
    std::string first, final;  // error counts
    std::string firstText, finalText;
    int passed, pending;
};

// Found by the test library through the type's namespace; it prints the legend in place of raw
// bytes.
void PrintTo(const ResultCase &c, std::ostream *os) { *os << c.legend; }

class MemoryResultTest : public MemoryTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MemoryResultTest, ShowsBothResultsAndKeepsThemInTheResultsFile) {
    const ResultCase &c = GetParam();
    Start();
    ASSERT_EQ(Led(MAIN_TEST_RUNNING_LED), 1);
    Result("PQVRMTB,8000,01," + c.first);
    EXPECT_EQ(Led(MAIN_TEST_FIRST_LED), 1);
    EXPECT_EQ(Led(MAIN_TEST_FINAL_LED), 0);
    EXPECT_EQ(Box(MAIN_TEST_FIRST_BOX), c.firstText);
    Result("PQVRMTD,0900,55,0000");
    Result("PQVRMTI,8000,02," + c.final);
    EXPECT_EQ(Led(MAIN_TEST_FINAL_LED), 1);
    // The final result ends the run. Passed needs both counts to be 0000; with 0012 in the first
    // or 0003 in the final, pending stays lit instead.
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 0);
    EXPECT_EQ(Box(MAIN_TEST_FINAL_BOX), c.finalText);
    EXPECT_EQ(Led(MAIN_TEST_PASSED_LED), c.passed);
    EXPECT_EQ(Led(MAIN_TEST_PENDING_LED), c.pending);
    std::string path = dir_ + "/Data/Results.txt";
    // The file must hold the sentences with their framing and in order of arrival, including the
    // middle one, which fills neither result box.
    EXPECT_EQ(ReadFile(path), Framed("PQVRMTB,8000,01," + c.first) + Framed("PQVRMTD,0900,55,0000") +
                                  Framed("PQVRMTI,8000,02," + c.final));
    EXPECT_TRUE(LogHas(" Memory Test results saved in " + path));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryResultTest,
    ::testing::Values(ResultCase{"both clear", "0000", "0000", "No errors", "No errors", 1, 0},
                      ResultCase{"errors in the first", "0012", "0000", "0012 of 8000", "No errors", 0, 1},
                      ResultCase{"errors in the final", "0000", "0003", "No errors", "0003 of 8000", 0, 1}),
    LegendName());

TEST_F(MemoryTest, StartOrClearDuringTheDownloadChangeNothing) {
    clickDuringDownload_ = true;
    Start();
    // A second Start would send this request twice, and a Clear that took effect would put out the
    // running light.
    EXPECT_EQ(unit_->CountLines("$PQVRRCO,"), 1);
    EXPECT_EQ(unit_->CountLines("$PQVRIOL,"), 80);
    EXPECT_EQ(activeDuringDownload_, 1);  // the port stayed the download's
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 1);
}

TEST_F(MemoryTest, StartOrClearDuringTheBootloaderStartChangeNothing) {
    // Strikes earlier than the test above: the program is still waiting for the bootloader, before
    // any overlay line has gone out.
    clickDuringBootloaderStart_ = true;
    Start();
    EXPECT_EQ(unit_->CountLines("$PQVRRCO,"), 1);
    EXPECT_EQ(unit_->CountLines("$PQVRIOL,"), 80);
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 1);
    EXPECT_EQ(Led(MAIN_TEST_PENDING_LED), 1);
}

TEST_F(MemoryTest, SilentBootloaderLeavesTheTestOff) {
    bootloader_ = false;
    Start();
    EXPECT_EQ(unit_->CountLines("$PQVRIOL,"), 0);
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 0);
    EXPECT_EQ(Led(MAIN_TEST_PENDING_LED), 0);
    EXPECT_EQ(GetTestHardwareActive(), 0);
    EXPECT_EQ(LogLine(0), " Looking for KMX's bootloader...");
}

TEST_F(MemoryTest, MissingDoneByteIsNoRunningTest) {
    // The overlay lines are still acknowledged, but the unit is silent afterwards; a finished
    // download alone must not light running.
    done_ = false;
    Start();
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 0);
    EXPECT_EQ(Led(MAIN_TEST_PENDING_LED), 0);
    EXPECT_EQ(LogLine(0), " Memory Test Overlay failed to respond on startup");
}

TEST_F(MemoryTest, InvalidOverlayIsNotSent) {
    SetOverlayDirectory(dir_.c_str());  // no overlay files there
    InitFlashFileHandler();
    // Setting the folder back reloads nothing: the missing overlay stays in force until the last
    // line of the test reads the files again, which also leaves a usable overlay for later tests.
    SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
    // Drops what the load itself reported, so the one pop-up counted below comes from Start.
    ToolkitClearPopups();
    Start();
    // Nothing reaches the unit: not even the bootloader start, which would
    // leave it out of service for an overlay that cannot follow.
    EXPECT_EQ(unit_->CountLines("$PQVRRCO,"), 0);
    EXPECT_EQ(unit_->CountLines("$PQVRIOL,"), 0);
    EXPECT_EQ(LogLine(0), " Memory Test Overlay program not valid.");
    EXPECT_EQ(GetTestHardwareActive(), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Hex File Data");
    EXPECT_NE(ToolkitPopups()[0].text.find("memory-test-overlay.s19"), std::string::npos);
    InitFlashFileHandler();
}

TEST_F(MemoryTest, ClearResetsAndLaterResultsStillShow) {
    Start();
    Result("PQVRMTB,8000,01,0000");
    ASSERT_EQ(UserCommit(_Main, MAIN_TEST_CLEAR_BUTTON), 0);
    for (int led : {MAIN_TEST_OVERLAY_LED, MAIN_TEST_RUNNING_LED, MAIN_TEST_PENDING_LED, MAIN_TEST_PASSED_LED,
                    MAIN_TEST_FIRST_LED, MAIN_TEST_FINAL_LED})
        EXPECT_EQ(Led(led), 0) << led;
    EXPECT_EQ(Box(MAIN_TEST_FIRST_BOX), " ");
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PROGRESS), 0);
    Result("PQVRMTI,8000,02,0000");
    EXPECT_EQ(Box(MAIN_TEST_FINAL_BOX), "No errors");
    // The first result's clear flag went with the Clear.
    EXPECT_EQ(Led(MAIN_TEST_PASSED_LED), 0);
}

TEST_F(MemoryTest, UnwritableResultsFileIsSaidAndTheTestStillRuns) {
    // "Data" is a plain file: the folder cannot be made.
    FILE *f = std::fopen((dir_ + "/Data").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Start();
    EXPECT_EQ(Led(MAIN_TEST_RUNNING_LED), 1);
    EXPECT_TRUE(LogHas(" Memory Test results cannot be kept: " + dir_ + "/Data/Results.txt not writable"));
    Result("PQVRMTB,8000,01,0000");
    Result("PQVRMTI,8000,02,0000");
    EXPECT_EQ(Led(MAIN_TEST_PASSED_LED), 1);
    // The whole log is searched, as a false saved line could stand below newer ones.
    for (int i = 0; i < LogLines(); ++i) EXPECT_EQ(LogLine(i).find("results saved"), std::string::npos);
}

TEST_F(MemoryTest, ResultsFileIsNotCalledSavedWhenItsWritesFail) {
    // A full disk: the file opens, every write fails.
    ASSERT_EQ(mkdir((dir_ + "/Data").c_str(), 0755), 0);
    // Opening this device works but writes to it fail for lack of space, so success cannot be
    // judged from the open. With buffered output the error may surface as late as the flush or
    // close.
    ASSERT_EQ(symlink("/dev/full", (dir_ + "/Data/Results.txt").c_str()), 0);
    Start();
    Result("PQVRMTB,8000,01,0000");
    Result("PQVRMTI,8000,02,0000");
    EXPECT_EQ(Led(MAIN_TEST_PASSED_LED), 1);
    EXPECT_EQ(LogLine(0), " Memory Test results could not be saved in " + dir_ + "/Data/Results.txt");
}

TEST_F(MemoryTest, ProgressBarScales) {
    // Position and last index go in, a length up to 290 comes out: index 79 of 79 fills the bar,
    // and 1 of 2 gives 290 / 2 = 145.
    SetTestProgressBar(79, 79);
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PROGRESS), 290);
    SetTestProgressBar(1, 2);
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PROGRESS), 145);
    // A single line has index 0 and last index 0, so a plain division would fail; the bar has to
    // be full.
    SetTestProgressBar(0, 0);  // a one-line overlay
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PROGRESS), 290);
}

}  // namespace
