// The bootloader protocol and the download engine over the in-memory serial
// backend, against a scripted unit on a fake clock: the line coding, the
// per-line acknowledgement with its error budget, the sector erase, the close
// and its done byte, and the controller's bootloader connection.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "hardware/BootloaderAccessCode.h"
#include "hardware/UIRHardware.h"
#include "link/Comms.h"
#include "settings/InclusionImage.h"
#include "support/HardwareFixture.h"
#include "support/MemorySerial.h"
#include "support/ScriptedUnit.h"
#include "support/TestNames.h"
#include "transfer/FlashDownload.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"

namespace {

const int kPort = 3;

bool LogHas(const std::string &text) {
    for (int i = 0; i < LogLines(); ++i)
        if (LogLine(i) == text) return true;
    return false;
}

// Index 0 is the newest log line, so counting down gives the lines in the order they were logged.
// It is printed when an expectation fails.
std::string AllLog(void) {
    std::string all;
    for (int i = LogLines() - 1; i >= 0; --i) all += LogLine(i) + "\n";
    return all;
}

// How the scripted unit behaves. Per attempt of a data line, in order:
// G, B or another letter is the status byte; '-' acknowledges without a
// status byte; 'T' sends nothing at all. After the string: G.
struct Behaviour {
    bool bootloader = true;
    // Indexed by the count of data lines received, resends included. With "GGB" the third line
    // sent gets B and its resend is the fourth, past the end of the string, so it gets G.
    std::string lineStatus;
    std::string writeStatus;  // inclusion list: status after 0xD9; '-' no 0xD9 at all
    bool eraseAck = true;
    char eraseStatus = 'G';
    bool eraseDone = true;
    bool done = true;
};

// Each test sets b_ and then calls the download code, which writes to the memory port; the
// scripted unit hands each line to Answer(), and the replies come back through the same port. The
// answers depend on b_ and on attempt_, so a test changes b_ before it starts a transfer.
class DownloadTest : public HardwareFixture {
  protected:
    // The memory backend goes in before comms is initialised, so that the port is opened on it and
    // not on a real device, and the port is added before it is opened. The unit is attached after
    // that, and the link is reset at the end.
    void SetUp() override {
        HardwareFixture::SetUp();
        UseMemorySerial();
        InitialiseComms();
        SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);  // no rate search here
        MemorySerialAddPort(kPort);
        ASSERT_EQ(OpenCommPort(0, kPort, 5, OPEN_AS_USER), 0);
        // A running job keeps the idle tick off the port (the controller's
        // active flag); here the engine runs without the controller's panel.
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 0);
        unit_ = new ScriptedUnit(kPort);
        // The script holds this fixture's pointer and reads b_ when a line arrives, not now, so
        // changes a test makes after SetUp take effect.
        unit_->SetScript([this](const std::string &line) { return Answer(line); });
        InitFlashFileHandler();
        InitDownloadController();
        ResetLinkMode();
        ResetConnectionStatusCallback(_KMXConnex, KMXCONNEX_CLEAR_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    }
    // Undoes SetUp backwards: the unit goes first, as its script points into this fixture and it
    // works on the memory port, and comms is closed while the memory backend is still the one in
    // use.
    void TearDown() override {
        delete unit_;
        SetCtrlAttribute(_Main, MAIN_IDLE_TIMER, ATTR_ENABLED, 1);
        CloseComms();
        UsePosixSerial();
        HardwareFixture::TearDown();
    }

    std::vector<UnitReply> Answer(const std::string &line) {
        auto starts = [&](const char *p) { return line.compare(0, std::strlen(p), p) == 0; };
        if (starts("$PQVRRCO,"))
            return b_.bootloader ? std::vector<UnitReply>{{5, "$PQVRACO\r\n"}} : std::vector<UnitReply>{};
        if (starts("$PQVRIOC")) return b_.done ? std::vector<UnitReply>{{2, "\xD0"}} : std::vector<UnitReply>{};
        if (starts("$\xE0")) return b_.done ? std::vector<UnitReply>{{2, "\xE1"}} : std::vector<UnitReply>{};
        if (starts("$\xD2")) {
            std::vector<UnitReply> r;
            if (b_.eraseAck) r.push_back({2, std::string("\xDB") + b_.eraseStatus});
            if (b_.eraseDone && b_.eraseStatus == 'G') r.push_back({350, "\xD3"});
            return r;
        }
        bool overlay = starts("$PQVRIOL,");
        bool flash = starts("$\xD8");
        if (!overlay && !flash) return {};
        // Counts each data line of either kind before its status is chosen, so a resent line uses
        // up the next letter of both strings.
        size_t k = attempt_++;
        char s = k < b_.lineStatus.size() ? b_.lineStatus[k] : 'G';
        std::vector<UnitReply> r;
        std::string ack = overlay ? "$PQVRAOL" : "\xDB";
        if (s == '-') r.push_back({2, ack});
        if (s != '-' && s != 'T') r.push_back({2, ack + s + (overlay ? "\r\n" : "")});
        // 'T' silences the write confirmation as well, while '-' drops just the status and the
        // confirmation still follows.
        if (flash && s != 'T') {
            char w = k < b_.writeStatus.size() ? b_.writeStatus[k] : 'G';
            if (w != '-') r.push_back({4, std::string("\xD9") + w});
        }
        return r;
    }

    // The inclusion list's download lines: n lines of 16 bytes from 0xFF8000.
    void FillInclusionLines(int n) {
        DownloadLine *lines = GetInclusionListPtr();
        for (int i = 0; i < n; ++i) {
            // The count covers itself, three address bytes and the data: 1 + 3 + 16 = 20.
            // Addresses step by the 16 data bytes, so the third line lies at 0xFF8020.
            lines[i].count = 20;
            lines[i].address = 0xFF8000 + 16 * i;
            for (int j = 0; j < 16; ++j) lines[i].data[j] = static_cast<uint8_t>(i * 16 + j);
        }
        // A zero count ends the array. With n = 0 it stands in the first element, which is the
        // empty download the table tests. The array must have room for n + 1 elements.
        lines[n].count = 0;
    }

    int DataLines(void) const { return unit_->CountLines("$PQVRIOL,") + unit_->CountLines("$\xD8"); }

    ScriptedUnit *unit_ = nullptr;
    Behaviour b_;
    size_t attempt_ = 0;
};

// ---- Line coding ----

struct CodingCase {
    const char *legend;
    std::string prefix;
    std::vector<uint8_t> bytes;
    std::string wire;  // worked out by hand
};

void PrintTo(const CodingCase &c, std::ostream *os) { *os << c.legend; }

class LineCodingTest : public DownloadTest, public ::testing::WithParamInterface<CodingCase> {};

// Each byte goes out as two characters, its high half plus 0x30 and then its low half plus 0x30,
// so halves above 9 give ':' to '?' and not letters. The check sums those characters alone,
// without prefix, '$' or '*': for the erase of sector 1, 0x30 + 0x31 = 0x61.
TEST_P(LineCodingTest, CodesEachHalfAsDigitPlus0x30AndSumsTheCodedCharacters) {
    const CodingCase &c = GetParam();
    std::strcpy(GetTxLineBuffer(), c.prefix.c_str());
    // Empties the port of whatever SetUp made the program write, so the comparison sees this line
    // alone.
    MemorySerialTakeWritten(kPort);
    GenerateAndTxDataLine(c.bytes.data(), static_cast<int>(c.bytes.size()), static_cast<int>(c.prefix.size()));
    EXPECT_EQ(MemorySerialTakeWritten(kPort), c.wire);
}

// The erase line's literal is split in two because a hex escape takes in as many hex digits as
// follow: \xD2 and 01 in one literal would read as a single escape.
INSTANTIATE_TEST_SUITE_P(HandWorked, LineCodingTest,
                         ::testing::Values(
                             // 0x14 -> "14", 0xDC -> "=<", 0x3F -> "3?"; check 0x1B0 mod 256 = 0xB0 -> ";0".
                             CodingCase{"four bytes", "PQVRIOL,", {0x14, 0xDC, 0x00, 0x3F}, "$PQVRIOL,14=<003?*;0\n"},
                             // count 20 at 0x0280 and 16 zero bytes: check 0x78F mod 256 = 0x8F -> "8?".
                             CodingCase{"a full overlay line",
                                        "PQVRIOL,",
                                        {0x14, 0x00, 0x02, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                        "$PQVRIOL,14000280" + std::string(32, '0') + "*8?\n"},
                             // The erase of sector 1: "01", check 0x61.
                             CodingCase{"sector erase",
                                        "\xD2",
                                        {0x01},
                                        "$\xD2"
                                        "01*61\n"},
                             // 0xFF -> "??"; check 4 x 0x3F = 0xFC -> "?<".
                             CodingCase{"all ones", "\xD8", {0xFF, 0xFF}, "$\xD8??\?\?*?<\n"}),
                         LegendName());

// ---- Bootloader start ----

TEST_F(DownloadTest, BootloaderStartSendsTheAccessCodeWithoutChecksum) {
    EXPECT_EQ(StartBootLoader(), 1);
    ASSERT_FALSE(unit_->Lines().empty());
    EXPECT_EQ(unit_->Lines()[0], "$PQVRRCO,KnockTwice\r\n");
    EXPECT_EQ(LogLine(0), " Found and started KMX's bootloader");
}

TEST_F(DownloadTest, BootloaderStartUsesTheAccessCodeSetting) {
    ASSERT_EQ(SetBootloaderAccessCode("OpenSesame"), 0);
    EXPECT_EQ(StartBootLoader(), 1);
    // The setting is put back at once, so the refused codes below are tried against KnockTwice and
    // later tests find it unchanged.
    ASSERT_EQ(SetBootloaderAccessCode("KnockTwice"), 0);
    EXPECT_EQ(unit_->Lines()[0], "$PQVRRCO,OpenSesame\r\n");
    // The code travels in an unchecked sentence: nothing that would break it.
    EXPECT_EQ(SetBootloaderAccessCode("Knock,Twic"), -1);
    // The code above has the same ten characters as an accepted one, so its comma alone gets it
    // refused; this one has five.
    EXPECT_EQ(SetBootloaderAccessCode("Short"), -1);
    EXPECT_STREQ(GetBootloaderAccessCode(), "KnockTwice");
}

TEST_F(DownloadTest, SilentBootloaderIsLookedFor) {
    b_.bootloader = false;
    EXPECT_EQ(StartBootLoader(), -1);
    EXPECT_EQ(LogLine(0), " Looking for KMX's bootloader...");
}

// ---- Overlay download: acknowledgement, resending, error budget ----

struct OverlayCase {
    const char *legend;
    std::string lineStatus;
    bool done;
    int result;
    int dataLines;       // data lines sent
    std::string logged;  // one line the log must hold
};

void PrintTo(const OverlayCase &c, std::ostream *os) { *os << c.legend; }

class OverlayDownloadTest : public DownloadTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayDownloadTest, EndsAsTheUnitAnswers) {
    const OverlayCase &c = GetParam();
    ASSERT_EQ(_ProgramOverlayDataValid, 1);
    b_.lineStatus = c.lineStatus;
    b_.done = c.done;
    EXPECT_EQ(TransferHandler(DOWNLOAD_PROGRAM_OVERLAY), c.result) << AllLog();
    EXPECT_EQ(DataLines(), c.dataLines);
    EXPECT_TRUE(LogHas(c.logged)) << AllLog();
    // The close goes out only after a complete download.
    EXPECT_EQ(unit_->CountLines("$PQVRIOC\r\n"), c.result == 1 || c.result > -20 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlayDownloadTest,
    ::testing::Values(OverlayCase{"every line good", "", true, 1, 105,
                                  " Transferred 105 (Programming Overlay) lines (0 E)"},
                      OverlayCase{"status B on one line is resent", "GGB", true, 1, 106,
                                  " Transferred 105 (Programming Overlay) lines (-3 E)"},
                      OverlayCase{"status B always ends after the ninth", std::string(20, 'B'), true, -23, 9,
                                  " Aborted Programming Overlay transfer (line 0), excessive errors received"},
                      OverlayCase{"eight acknowledgement time-outs are within the budget", std::string(8, 'T'), true, 1,
                                  113, " Programming Overlay ready for operation"},
                      OverlayCase{"the ninth acknowledgement time-out is not", std::string(9, 'T'), true, -22, 9,
                                  " Aborted Programming Overlay transfer (line 0), no Rx acknowledge"},
                      OverlayCase{"three missing status bytes cost nine points", "G---", true, -23, 4,
                                  " Aborted Programming Overlay transfer (line 1), excessive errors received"},
                      OverlayCase{"another status letter costs two", "XXXXX", true, -23, 5,
                                  " Aborted Programming Overlay transfer (line 0), excessive errors received"},
                      OverlayCase{"no done byte is no success", "", false, -2, 105,
                                  " Programming Overlay failed to respond on startup"}),
    LegendName());

TEST_F(DownloadTest, OverlayLinesCarryTheirImageLines) {
    ASSERT_EQ(TransferHandler(DOWNLOAD_PROGRAM_OVERLAY), 1);
    const DownloadLine *image = GetProgramOverlayPtr();
    // The first data line: count, address 0x000280, then its data bytes.
    const std::string &first = unit_->Lines()[0];
    char head[16];
    std::snprintf(head, sizeof head, "%c%c000280", 0x30 + (image[0].count >> 4), 0x30 + (image[0].count & 15));
    EXPECT_EQ(first.substr(0, 9 + 8), std::string("$PQVRIOL,") + head);
    // Two characters for each byte the count covers, which includes the count byte and the
    // address, between the 9 characters of the tag and the 4 of '*', check and line feed. A count
    // of 20 gives 9 + 40 + 4 = 53.
    EXPECT_EQ(first.size(), 9u + 2u * static_cast<size_t>(image[0].count) + 4u);
}

// ---- Inclusion list download: erase, write confirmation ----

struct FlashCase {
    const char *legend;
    Behaviour behaviour;
    int lines;  // download lines in the array
    int result;
    int dataLines;
    std::string logged;
};

void PrintTo(const FlashCase &c, std::ostream *os) { *os << c.legend; }

class FlashDownloadTest : public DownloadTest, public ::testing::WithParamInterface<FlashCase> {};

Behaviour With(std::string lineStatus, std::string writeStatus = "") {
    Behaviour b;
    b.lineStatus = std::move(lineStatus);
    b.writeStatus = std::move(writeStatus);
    return b;
}

Behaviour Erase(bool ack, char status, bool done) {
    Behaviour b;
    b.eraseAck = ack;
    b.eraseStatus = status;
    b.eraseDone = done;
    return b;
}

TEST_P(FlashDownloadTest, EndsAsTheUnitAnswers) {
    const FlashCase &c = GetParam();
    b_ = c.behaviour;
    FillInclusionLines(c.lines);
    EXPECT_EQ(TransferHandler(DOWNLOAD_INCLUSION_LIST), c.result) << AllLog();
    EXPECT_EQ(DataLines(), c.dataLines);
    EXPECT_TRUE(LogHas(c.logged)) << AllLog();
    EXPECT_EQ(unit_->CountLines("$\xE0"), c.result == 1 ? 1 : 0);
}

// The first two rows are the same run, since a row can check one log line. A missing confirmation
// costs one more send, 4 for 3 lines, but a confirmation of B ends the transfer without a resend.
// The erase comes before the data, so its failures send no data line, and the result tells the
// step: -11 no acknowledgement, -20 a bad status, -12 no done byte.
INSTANTIATE_TEST_SUITE_P(
    Table, FlashDownloadTest,
    ::testing::Values(
        FlashCase{"every line written", Behaviour{}, 3, 1, 3, " Reset back to Bootloader. Ready for operation"},
        FlashCase{"the sector erase is logged as SA2", Behaviour{}, 3, 1, 3, " Erased sector SA2 of KMX's Flash ROM"},
        FlashCase{"an acknowledgement time-out also misses its confirmation", With("T"), 3, 1, 4,
                  " Transferred 3 (Inclusion List) lines (-4 E)"},
        FlashCase{"a write confirmation other than G aborts at once", With("", "GB"), 3, -25, 2,
                  " Aborted Inclusion List transfer (line 1), Write to Flash ROM error"},
        FlashCase{"a line without its write confirmation is sent again", With("", "G-"), 3, 1, 4,
                  " Transferred 3 (Inclusion List) lines (-4 E)"},
        FlashCase{"an empty array sends nothing", Behaviour{}, 0, -21, 0,
                  " Aborted Inclusion List transfer (line 0), no data available to Tx"},
        FlashCase{"erase not acknowledged", Erase(false, 'G', true), 3, -11, 0,
                  " Error during Erase of KMX's Flash ROM sector SA2"},
        FlashCase{"erase status B", Erase(true, 'B', true), 3, -20, 0,
                  " Error during Erase of KMX's Flash ROM sector SA2"},
        FlashCase{"erase never finished", Erase(true, 'G', false), 3, -12, 0,
                  " Error during Erase of KMX's Flash ROM sector SA2"}),
    LegendName());

TEST_F(DownloadTest, NoDoneByteAfterTheListIsNoSuccess) {
    b_.done = false;
    FillInclusionLines(2);
    EXPECT_EQ(TransferHandler(DOWNLOAD_INCLUSION_LIST), -2);
    EXPECT_EQ(LogLine(0), " Programming Overlay failed to respond to Transfer DONE");
}

// The port goes after SetUp has opened it. The exact result is left open; what matters is that it
// is negative and that neither success line is logged.
TEST_F(DownloadTest, LostPortAbortsWithoutClaimingAnything) {
    MemorySerialLosePort(kPort);
    int r = TransferHandler(DOWNLOAD_PROGRAM_OVERLAY);
    EXPECT_LT(r, 0);
    EXPECT_FALSE(LogHas(" Programming Overlay transferred to KMX successfully"));
    EXPECT_FALSE(LogHas(" Programming Overlay ready for operation"));
}

// ---- The controller's bootloader connection ----

TEST_F(DownloadTest, ConnectionLoadsTheProgrammingOverlay) {
    ConnectToKMXBootloader();
    EXPECT_EQ(GetLinkMode(), LINK_READY);
    EXPECT_EQ(DataLines(), 105);
    EXPECT_EQ(LogLine(0), " Programming Overlay ready for operation");
    EXPECT_EQ(CtrlInt(_Flash, FLASH_READY_LED), 1);
    EXPECT_EQ(CtrlInt(_Flash, FLASH_OVERLAY_LED), 0);
    EXPECT_EQ(CtrlInt(_Flash, FLASH_PROGRESS), 290);
}

TEST_F(DownloadTest, ConnectionWithoutBootloaderStaysSearching) {
    b_.bootloader = false;
    ConnectToKMXBootloader();
    EXPECT_EQ(GetLinkMode(), LINK_SEARCHING);
    EXPECT_EQ(DataLines(), 0);
}

TEST_F(DownloadTest, ConnectionWithFailedOverlayDownloadStartsOver) {
    b_.done = false;
    ConnectToKMXBootloader();
    EXPECT_EQ(GetLinkMode(), LINK_SEARCHING);
    EXPECT_EQ(CtrlInt(_Flash, FLASH_READY_LED), 0);
}

TEST_F(DownloadTest, ConnectionRefusesAnInvalidOverlay) {
    const std::string dir = FreshDirectory("qd-overlay-");
    ASSERT_FALSE(dir.empty());
    SetOverlayDirectory(dir.c_str());  // empty: both files missing
    InitFlashFileHandler();
    // Set back before the assertion below, which would leave the test at once and keep the program
    // pointed at a removed folder.
    SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
    RemoveFreshDirectory(dir);
    ASSERT_EQ(_ProgramOverlayDataValid, 0);
    ConnectToKMXBootloader();
    EXPECT_EQ(GetLinkMode(), LINK_SEARCHING);
    EXPECT_EQ(LogLine(0), " Programming Overlay program not valid. Link reset");
    EXPECT_EQ(DataLines(), 0);
    // Nor is the unit knocked into its bootloader for an overlay that
    // cannot follow: it would stop combining until the job is closed.
    EXPECT_EQ(unit_->CountLines("$PQVRRCO,"), 0);
    // Reads the overlay from the folder set back above, so the valid flag does not stay at 0 after
    // this test.
    InitFlashFileHandler();
}

}  // namespace
