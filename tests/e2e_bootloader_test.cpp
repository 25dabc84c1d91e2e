// End to end through the unit's bootloader: the program (offscreen, real
// clock) against kmx-sim over a pseudo-terminal with the stand-in overlays.
// The memory test runs from the test page as a user starts it; the KMX-B
// inclusion list goes through bootloader, Programming Overlay and flash
// write, and what the unit then holds is compared with what was sent.
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/InclusionImage.h"
#include "settings/UIRInclusion.h"
#include "support/EndToEnd.h"
#include "support/HardwareFixture.h"
#include "support/InclusionTestData.h"
#include "support/SimProcess.h"
#include "support/TestNames.h"
#include "transfer/FlashDownload.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"
#include "transfer/UIRTest.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end + 1 - start));
    return lines;
}

bool LogHas(const std::string &text) {
    for (int i = 0; i < LogLines(); ++i)
        if (LogLine(i) == text) return true;
    return false;
}

std::string AllLog(void) {
    std::string all;
    for (int i = LogLines() - 1; i >= 0; --i) all += LogLine(i) + "\n";
    return all;
}

class BootloaderEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolkitUseRealClock();
        ToolkitScriptPopups(true);
        ToolkitClearPopups();
        char dir[] = "/tmp/quaydesk-boot-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        configDir_ = dir;
        SetProjectDir(configDir_.c_str());
        if (_Main <= 0) {
            ASSERT_EQ(LoadQuaydeskPanels(), 0);
        }
        OpenQuaydesk();
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        SetReplyWaitTimeScale(e2e::kBusyMachineWaitScale);
    }
    void TearDown() override {
        SetReplyWaitTimeScale(1.0);
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
        CloseComms();
        CloseTestController();
        while (ToolkitModalDepth() > 0) RemovePopup(0);
        ToolkitScriptPopups(false);
        std::string cmd = "rm -rf '" + configDir_ + "'";
        int r = std::system(cmd.c_str());
        (void)r;
    }
    void Open(const SimProcess &sim) {
        ASSERT_FALSE(sim.path.empty());
        ASSERT_EQ(SetSerialDevicePath(9, sim.path.c_str()), 0);
        ASSERT_EQ(OpenCommPort(0, 9, 5, OPEN_AS_USER), 0);
    }
    bool Identified(const char *product) {
        return RunProgramUntil([&] { return PanelText(_KMXInfo, KMXINFO_PRODUCT) == product; }, 10);
    }
    // A job of the transfer controller keeps the idle tick off the port while
    // it runs; driving the engine directly, the test does the same.
    void PortToTheJob(bool job) { SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, job ? 0 : 1); }
    std::string configDir_;
};

// ---- Memory test from the test page ----

struct MemCase {
    const char *legend;
    const char *product;
    const char *productName;
    int first, final;
};

void PrintTo(const MemCase &c, std::ostream *os) { *os << c.legend; }

class MemoryTestEndToEnd : public BootloaderEndToEnd, public ::testing::WithParamInterface<MemCase> {};

TEST_P(MemoryTestEndToEnd, ResultsShownAndKept) {
    const MemCase &c = GetParam();
    char errors[32];
    std::snprintf(errors, sizeof errors, "%d,%d", c.first, c.final);
    SimProcess sim({"--pty", "--pcode", "--no-traffic", "--product", c.product, "--memtest-duration", "2500",
                    "--memtest-errors", errors});
    Open(sim);
    ASSERT_TRUE(Identified(c.productName));
    UserSelectMenuItem(GetPanelMenuBar(_Main), MENUBAR_OPTIONS_TEST);  // the Test Hardware page
    ASSERT_EQ(UserCommit(_Main, MAIN_TEST_START_BUTTON), 0);
    ASSERT_EQ(CtrlInt(_Main, MAIN_TEST_RUNNING_LED), 1) << AllLog();
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PENDING_LED), 1);
    EXPECT_EQ(GetTestHardwareActive(), 0);
    EXPECT_TRUE(LogHas(" Transferred 80 (Memory Test Overlay) lines (0 E)")) << AllLog();
    ASSERT_TRUE(RunProgramUntil([] { return CtrlInt(_Main, MAIN_TEST_FINAL_LED) == 1; }, 8)) << AllLog();

    char first[8], final[8];
    std::snprintf(first, sizeof first, "%04d", c.first);
    std::snprintf(final, sizeof final, "%04d", c.final);
    auto text = [](const char *count) {
        return std::string(count) == "0000" ? "No errors" : count + std::string(" of 8000");
    };
    char box[64] = "";
    GetTextBoxLine(_Main, MAIN_TEST_FIRST_BOX, 0, box, sizeof box);
    EXPECT_EQ(std::string(box), text(first));
    GetTextBoxLine(_Main, MAIN_TEST_FINAL_BOX, 0, box, sizeof box);
    EXPECT_EQ(std::string(box), text(final));
    bool clear = c.first == 0 && c.final == 0;
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PASSED_LED), clear ? 1 : 0);
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_PENDING_LED), clear ? 0 : 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_RUNNING_LED), 0);

    std::string path = configDir_ + "/Data/Results.txt";
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), Framed(std::string("PQVRMTB,8000,01,") + first));
    EXPECT_EQ(lines.back(), Framed(std::string("PQVRMTI,8000,02,") + final));
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("$PQVRMTD,", 0), 0u) << lines[i];
    EXPECT_TRUE(LogHas(" Memory Test results saved in " + path));

    // Under an X server (QT_QPA_PLATFORM=xcb), QD_SCREENSHOT=FILE.png keeps
    // a picture of the test page after the test (one per case: FILE-<n>.png).
    if (const char *shot = std::getenv("QD_SCREENSHOT")) {
        SetPanelPos(_Main, 30, 0);
        SetPanelPos(_KMXConnex, 30, 900);
        SetWindowVisible(WINDOW_KMXCONNEX, 1);
        DisplayActiveWindows();
        RunProgramUntil([] { return false; }, 1.5);
        std::string file = std::string(shot) + "-" + c.product + "-" + std::to_string(c.final) + ".png";
        std::string cmd = "xwd -root -silent | convert xwd:- '" + file + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Products, MemoryTestEndToEnd,
                         ::testing::Values(MemCase{"KMX-B clear", "0", "KMX-B (0)", 0, 0},
                                           MemCase{"KMX-B with errors", "0", "KMX-B (0)", 12, 3},
                                           MemCase{"KMX-D clear", "10", "KMX-D (10)", 0, 0},
                                           MemCase{"KMX-D with errors", "10", "KMX-D (10)", 0, 7}),
                         LegendName());

// ---- The KMX-B inclusion list through the Programming Overlay ----

// The download lines of an image as the inclusion list builds them: 16
// bytes a line from 0xFF8000, up to the first line that is all 0xFF.
int FillDownloadLines(const uint8_t (&image)[8192]) {
    DownloadLine *lines = GetInclusionListPtr();
    int n = 0;
    for (; n < MAX_INCL_DOWNLOAD_LINES - 1; ++n) {
        const uint8_t *p = image + 16 * n;
        bool blank = true;
        for (int j = 0; j < 16; ++j) blank = blank && p[j] == 0xFF;
        if (blank) break;
        lines[n].count = 20;
        lines[n].address = 0xFF8000 + 16 * n;
        unsigned sum = 20 + 0xFF + 0x80 + static_cast<unsigned>((16 * n) >> 8) + static_cast<unsigned>(16 * n);
        for (int j = 0; j < 16; ++j) {
            lines[n].data[j] = p[j];
            sum += p[j];
        }
        lines[n].checksum = static_cast<uint8_t>(0xFF - (sum & 0xFF));
    }
    lines[n].count = 0;
    return n;
}

// As the user sends it: the Inclusion List page edited, "Send to hardware",
// and the controller finds the bootloader, loads the Programming Overlay and
// writes the list.
TEST_F(BootloaderEndToEnd, KmxBInclusionListIsWrittenAndHeldByTheUnit) {
    SimProcess sim({"--pty", "--pcode", "--product", "0", "--inclusion", "factory"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-B (0)"));
    EditListOnThePage();
    ASSERT_FALSE(HasFailure());

    int bar = 0, overlayLed = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        int v = CtrlInt(_Flash, FLASH_PROGRESS);
        if (v > 0 && v < FLASH_PROGRESS_STEPS) ++bar;
        overlayLed += CtrlInt(_Flash, FLASH_OVERLAY_LED);
    });
    poll.start();
    auto t0 = std::chrono::steady_clock::now();
    ToolkitQueuePopupAnswer({1, ""});  // Send
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_SEND_BUTTON), 0);
    ASSERT_EQ(FlashControllerActive(), 1) << AllLog();
    ASSERT_TRUE(RunProgramUntil([] { return FlashControllerActive() == 0; }, 15)) << AllLog();
    auto t1 = std::chrono::steady_clock::now();
    poll.stop();
    EXPECT_GT(bar, 0) << "the bar moves during the job";
    EXPECT_GT(overlayLed, 0) << "the overlay LED shows its download";
    EXPECT_TRUE(LogHas(" Programming Overlay ready for operation")) << AllLog();
    EXPECT_TRUE(LogHas(" Erased sector SA2 of KMX's Flash ROM")) << AllLog();
    EXPECT_TRUE(LogHas(" Reset back to Bootloader. Ready for operation")) << AllLog();
    EXPECT_EQ(GetInclusionModified(), 0);

    // The unit holds the lines sent over an erased sector: everything from
    // the first blank line on (the image's CRC included) stays 0xFF.
    const InclusionListImage *image = GenerateInclusionListStruct();
    uint8_t held[8192];
    std::memset(held, 0xFF, sizeof held);
    int lines = 0;
    for (const DownloadLine *l = GetInclusionListPtr(); l->count != 0; ++l) ++lines;
    ASSERT_GT(lines, 0);
    EXPECT_TRUE(LogHas(" Transferred " + std::to_string(lines) + " (Inclusion List) lines (0 E)")) << AllLog();
    std::memcpy(held, image->bytes, 16 * static_cast<size_t>(lines));
    char want[16];
    std::snprintf(want, sizeof want, "ok %04X", ReferenceCrc16Xmodem(held, sizeof held));
    EXPECT_EQ(sim.Ask("inclusion-crc"), want);
    std::printf("[ timing ] job %.0f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
}

// ---- Timing against the wire (run by scripts/measure_bootloader.sh) ----

// Bytes of the coded line of a message of `count` bytes behind a prefix.
double LineBytes(int prefix, int count) { return 1 + prefix + 2.0 * count + 4; }

TEST_F(BootloaderEndToEnd, DISABLED_KmxBFullListAgainstWireTime) {
    SimProcess sim({"--pty", "--pcode", "--no-traffic", "--product", "0"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-B (0)"));
    // The largest list: 199 lines of image (every channel passing everything).
    uint8_t image[8192];
    std::memset(image, 0xFF, sizeof image);
    for (int i = 0; i < 199 * 16; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 1) == 0xFF ? 0 : static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(FillDownloadLines(image), 199);
    const double byteMs = 10.0 * 1000.0 / 38400.0;

    PortToTheJob(true);
    auto t0 = std::chrono::steady_clock::now();
    ConnectToKMXBootloader();
    auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(GetLinkMode(), LINK_READY) << AllLog();
    ASSERT_EQ(TransferHandler(DOWNLOAD_INCLUSION_LIST), 1) << AllLog();
    auto t2 = std::chrono::steady_clock::now();
    PortToTheJob(false);

    // Overlay: start (21 out, 13 in), every line and its 11-byte answer, the
    // close (10 out) and the done byte.
    double overlayBytes = 21 + 13 + 10 + 1;
    const DownloadLine *o = GetProgramOverlayPtr();
    for (int i = 0; o[i].count != 0; ++i) overlayBytes += LineBytes(8, o[i].count) + 11;
    // List: the erase (8 out, 2 + 1 in) and the unit's 350 ms erase time,
    // every line (46 out) with its 4 answer bytes, the close and its byte.
    double listBytes = 8 + 3 + 199 * (LineBytes(1, 20) + 4) + 2 + 1;
    double overlayMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    double listMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    double overlayWire = overlayBytes * byteMs, listWire = listBytes * byteMs + 350;
    std::printf("[ timing ] overlay download %.0f ms, wire %.0f ms, ratio %.2f\n", overlayMs, overlayWire,
                overlayMs / overlayWire);
    std::printf("[ timing ] list download %.0f ms, wire + erase %.0f ms, ratio %.2f\n", listMs, listWire,
                listMs / listWire);
    std::printf("[ timing ] job %.0f ms, wire %.0f ms, ratio %.2f\n", overlayMs + listMs, overlayWire + listWire,
                (overlayMs + listMs) / (overlayWire + listWire));
}

// ---- Faults ----
// The KMX-B list's faults are rows of the transfer fault table
// (e2e_transfer_faults_test.cpp); the memory test's overlay file is here.

TEST_F(BootloaderEndToEnd, InvalidOverlayFileIsNeverSent) {
    SimProcess sim({"--pty", "--pcode", "--no-traffic", "--product", "0"});
    Open(sim);
    ASSERT_TRUE(Identified("KMX-B (0)"));
    // A Memory Test Overlay file with one wrong checksum.
    std::string dir = configDir_ + "/overlays";
    std::string cmd = "mkdir -p '" + dir + "' && cp " QD_BINARY_DIR "/standin-overlays/*.s19 '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string path = dir + "/memory-test-overlay.s19";
    std::string text = ReadFile(path);
    size_t at = text.find("\r\nS1") + 12;
    text[at] = text[at] == '0' ? '1' : '0';
    std::ofstream(path, std::ios::binary) << text;
    SetOverlayDirectory(dir.c_str());
    InitFlashFileHandler();
    SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
    ASSERT_EQ(_MemTestOverlayDataValid, 0);
    EXPECT_TRUE(LogHas(" Memory Test Overlay not loaded from " + path + ": record checksum wrong")) << AllLog();
    ASSERT_EQ(UserCommit(_Main, MAIN_TEST_START_BUTTON), 0);
    EXPECT_EQ(LogLine(0), " Memory Test Overlay program not valid.");
    EXPECT_EQ(CtrlInt(_Main, MAIN_TEST_RUNNING_LED), 0);
    InitFlashFileHandler();
}

}  // namespace
