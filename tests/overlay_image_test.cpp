// The S-record reader of the overlay images: one table of image texts with
// the result and the lines they must give, the start-up pop-up and log, and
// the stand-in images the tests and the demo use.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "support/HardwareFixture.h"
#include "support/TestNames.h"
#include "transfer/FlashFileHandler.h"

namespace {

// One S-record with its checksum worked out here; `fix` adds to the
// checksum byte (a wrong checksum) and `count` replaces the count byte.
std::string Rec(char type, uint32_t address, std::vector<uint8_t> data, int fix = 0, int count = -1,
                const char *end = "\r\n") {
    // S2 and S8 carry a 3-byte address, the other types used here a 2-byte one.
    int addressBytes = type == '2' || type == '8' ? 3 : 2;
    std::vector<uint8_t> b;
    // The count covers address, data and checksum: 2 + 16 + 1 = 19, or 0x13, for an S1 with 16
    // data bytes.
    b.push_back(static_cast<uint8_t>(count >= 0 ? count : addressBytes + static_cast<int>(data.size()) + 1));
    // The address goes out with its highest byte first.
    for (int i = addressBytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(address >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    // The sum runs over count, address and data. A replaced count is summed as well, so such a
    // record has a matching checksum and is wrong in its length alone.
    unsigned sum = 0;
    for (uint8_t x : b) sum += x;
    // The ones' complement of the sum's low byte. A fix of 1 makes it one too high.
    b.push_back(static_cast<uint8_t>(~sum + fix));
    std::string s = std::string("S") + type;
    char hex[3];
    for (uint8_t x : b) {
        std::snprintf(hex, sizeof hex, "%02X", x);
        s += hex;
    }
    return s + end;
}

// Rising values, so that a shifted or swapped byte would be seen.
std::vector<uint8_t> Bytes(int n, uint8_t first = 0x10) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(first + i));
    return v;
}

const std::string S0 = Rec('0', 0, {'H', 'D', 'R'});
const std::string S2 = Rec('2', 0xFFFFDC, {0, 0, 2, 0x80});
const std::string S8 = Rec('8', 0, {});

// The S2 record is a data line too, so an image holds one line more than its body.
std::string Image(const std::string &body) { return S0 + body + S2 + S8; }

// Addresses start over after 200 lines. The highest is 0x0280 + 8 * 199 = 0x08B8, so a record
// stays below 0x0900 however many lines are asked for, and the line limit is what gets tested.
std::string ManyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Rec('1', 0x0280 + 8 * static_cast<uint32_t>(i % 200), Bytes(8));
    return s;
}

struct HexCase {
    const char *legend;
    std::string text;
    int result;
    int lines;            // data lines stored (result 0)
    int firstCount = -1;  // count of line 0, when checked
};

void PrintTo(const HexCase &c, std::ostream *os) { *os << c.legend; }

std::vector<HexCase> HexCases(void) {
    // The same kind of image as Image() builds, with bare line feeds; it must give the same
    // counts.
    std::string lf = Rec('0', 0, {'H'}, 0, -1, "\n") + Rec('1', 0x0280, Bytes(16), 0, -1, "\n") +
                     Rec('2', 0xFFFFDC, Bytes(4), 0, -1, "\n") + Rec('8', 0, {}, 0, -1, "\n");
    // The stored count of an S1 is one above its count byte, as if its address had 3 bytes like an
    // S2's: 0x13 is 19 and is stored as 20, while an S2's 0x08 stays 8. Data bytes are thus count
    // - 4 for both. Accepted addresses run from 0x0100 to 0x08FF and from 0xFFFF54 up, and a
    // record must end inside its range: two bytes at 0x08FF reach 0x0900 and are refused. In the
    // empty-line row, the record after the gap has a bad address, so reading on would give -4.
    return {
        {"count byte 0x13 gives count 20 with 16 data bytes", Image(Rec('1', 0x0280, Bytes(16))), 0, 2, 20},
        {"S2 count byte 0x08 gives count 8 with 4 data bytes", S0 + S2 + S8, 0, 1, 8},
        {"line feed endings read as CR LF ones", lf, 0, 2, 20},
        {"address 0x0100 accepted", Image(Rec('1', 0x0100, Bytes(4))), 0, 2, 8},
        {"address 0xFFFF54 accepted", Image(Rec('2', 0xFFFF54, Bytes(4))), 0, 2, 8},
        {"last byte at 0x08FF accepted", Image(Rec('1', 0x08F0, Bytes(16))), 0, 2, 20},
        {"address 0x00FF refused", Image(Rec('1', 0x00FF, Bytes(1))), -4, 0},
        {"a record starting at 0x08FF that runs past it refused", Image(Rec('1', 0x08FF, Bytes(2))), -4, 0},
        {"address 0x0900 refused", Image(Rec('1', 0x0900, Bytes(1))), -4, 0},
        {"address 0xFFFF53 refused", Image(Rec('2', 0xFFFF53, Bytes(1))), -4, 0},
        {"a record running past 24 bits refused", Image(Rec('2', 0xFFFFFE, Bytes(4))), -4, 0},
        {"S1 before S0", Rec('1', 0x0280, Bytes(4)) + S0 + S8, -11, 0},
        {"S1 after S9", S0 + Rec('9', 0, {}) + Rec('1', 0x0280, Bytes(4)), -11, 0},
        {"S2 after S8", S0 + S8 + S2, -13, 0},
        {"S0 while a header is open", S0 + S0, -10, 0},
        {"second S8", S0 + S2 + S8 + S8, -15, 0},
        {"second S9", S0 + S2 + Rec('9', 0, {}) + Rec('9', 0, {}), -16, 0},
        {"unknown record type S5", S0 + Rec('5', 0, {}) + S8, -17, 0},
        {"wrong checksum", Image(Rec('1', 0x0280, Bytes(4), 1)), -18, 0},
        {"S1 without a readable address", S0 + "S113XY80\r\n", -12, 0},
        {"S2 without a readable count", S0 + "S2ZZ\r\n", -14, 0},
        {"more than 16 data bytes", Image(Rec('1', 0x0280, Bytes(17))), HEX_TOO_MANY_DATA, 0},
        {"a line longer than 63 characters", Image(Rec('1', 0x0280, Bytes(16)) + std::string(70, 'x') + "\n"),
         HEX_LINE_TOO_LONG, 0},
        {"a count byte longer than the line", S0 + Rec('1', 0x0280, Bytes(4), 0, 0x13), HEX_RECORD_TOO_SHORT, 0},
        {"127 data lines fill the image", S0 + ManyLines(126) + S2 + S8, 0, 127, 12},
        {"128 data lines are too many", S0 + ManyLines(127) + S2 + S8, HEX_TOO_MANY_LINES, 0},
        {"no data record", S0 + S8, -5, 0},
        {"an empty line ends the text", S0 + Rec('1', 0x0280, Bytes(4)) + "\n" + Rec('1', 0x00FF, Bytes(4)), 0, 1, 8},
        {"nothing after the last line feed is read", S0 + Rec('1', 0x0280, Bytes(4)) + "S1garbage", 0, 1, 8},
    };
}

class OverlayFiles : public HardwareFixture {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char dir[] = "/tmp/qd-hex-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // From here on the handler looks for both overlay files in this test's own empty folder.
        SetOverlayDirectory(dir_.c_str());
    }
    void TearDown() override {
        SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
        std::string rm = "rm -rf " + dir_;
        int r = std::system(rm.c_str());
        (void)r;
        HardwareFixture::TearDown();
    }
    void Write(int which, const std::string &text) {
        // Asking the handler for the path puts the file exactly where the reader will look. Binary
        // mode keeps the line endings under test as they are.
        FILE *f = std::fopen(GetOverlayFilePath(which), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A count of 0 marks the end of an image. The bound comes first in the condition, so that a
    // full image is not read past its last entry.
    static int Lines(const DownloadLine *image) {
        int n = 0;
        while (n < OVERLAY_IMAGE_LINES && image[n].count != 0) ++n;
        return n;
    }
    std::string dir_;
};

class HexReaderTest : public OverlayFiles, public ::testing::WithParamInterface<HexCase> {};

TEST_P(HexReaderTest, ReadsOrRefusesTheImage) {
    const HexCase &c = GetParam();
    // The same text must be judged alike for both overlays, each of which has an image of its own.
    for (int which : {PROGRAM_OVERLAY, MEMTEST_OVERLAY}) {
        SCOPED_TRACE(which);
        Write(which, c.text);
        // The result must match before the image is looked at; a mismatch ends the test at this
        // point.
        ASSERT_EQ(ReadHexFileData(which), c.result);
        const DownloadLine *image = which == PROGRAM_OVERLAY ? GetProgramOverlayPtr() : GetMemoryTestOverlayPtr();
        // A refused image holds nothing that could be sent.
        EXPECT_EQ(Lines(image), c.result == 0 ? c.lines : 0);
        if (c.result == 0 && c.firstCount >= 0) {
            EXPECT_EQ(image[0].count, c.firstCount);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HexReaderTest, ::testing::ValuesIn(HexCases()), LegendName());

TEST_F(OverlayFiles, RecordFieldsAreStoredInOrder) {
    Write(PROGRAM_OVERLAY, Image(Rec('1', 0x0280, {0xAA, 0xBB, 0xCC})));
    ASSERT_EQ(ReadHexFileData(PROGRAM_OVERLAY), 0);
    const DownloadLine *l = GetProgramOverlayPtr();
    // Three data bytes plus 4. The record's own count byte is 6.
    EXPECT_EQ(l[0].count, 7);
    EXPECT_EQ(l[0].address, 0x0280);
    EXPECT_EQ(l[0].data[0], 0xAA);
    EXPECT_EQ(l[0].data[2], 0xCC);
    // 06 + 02 + 80 + AA + BB + CC = 0x2B9; the ones' complement of 0xB9.
    EXPECT_EQ(l[0].checksum, 0x46);
    EXPECT_EQ(l[1].count, 8);
    // The 3-byte address is stored whole, so the closing S2 cannot be mistaken for a line at
    // 0xFFDC.
    EXPECT_EQ(l[1].address, 0xFFFFDC);
    // The entry after the last record has count 0, which is where a reader of the image stops.
    EXPECT_EQ(l[2].count, 0);
}

TEST_F(OverlayFiles, SecondImageAfterAFailedOrGoodFirstStartsCleanly) {
    // The first ends with its header open (no S8): the second's S0 must not
    // count as a second header.
    Write(PROGRAM_OVERLAY, S0 + Rec('1', 0x0280, Bytes(4)));
    Write(MEMTEST_OVERLAY, Image(Rec('1', 0x0280, Bytes(4))));
    // A text without its S8 is still accepted; the missing end record is not an error.
    EXPECT_EQ(ReadHexFileData(PROGRAM_OVERLAY), 0);
    EXPECT_EQ(ReadHexFileData(MEMTEST_OVERLAY), 0);
    Write(PROGRAM_OVERLAY, S0 + S0);
    EXPECT_EQ(ReadHexFileData(PROGRAM_OVERLAY), -10);
    // An error in one read must not carry over into the next, whichever image that one is for.
    EXPECT_EQ(ReadHexFileData(MEMTEST_OVERLAY), 0);
}

// The overlays are the maker's files, not ours: start-up never waits on
// them. What is missing or wrong is in the log; a job that needs a file
// says so when asked for.
TEST_F(OverlayFiles, NoOverlayFilesIsOneLogLineAndNoPopup) {
    ToolkitClearPopups();
    // Start-up may already have logged lines, so the test counts from here.
    int before = LogLines();
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 0);
    EXPECT_EQ(_MemTestOverlayDataValid, 0);
    EXPECT_TRUE(ToolkitPopups().empty());
    // Two files are missing, but they share one line.
    EXPECT_EQ(LogLines(), before + 1);
    EXPECT_EQ(LogLine(0), " Overlay files programming-overlay.s19 and memory-test-overlay.s19 not found in " + dir_ +
                              " (needed only for a KMX-B Inclusion List and the Memory Test)");
    // Asked for, the job says where the file goes, and that nothing was sent.
    EXPECT_EQ(RefuseWithoutOverlay(MEMTEST_OVERLAY), 1);
    // An assertion, since the lines below read the first pop-up and there must be one.
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Hex File Data");
    EXPECT_EQ(ToolkitPopups()[0].text,
              "The Memory Test needs the unit maker's Memory Test Overlay file, which is not installed.\n\nPut the "
              "maker's file memory-test-overlay.s19 into the folder\n" +
                  dir_ + "\nand start Quaydesk again.\n\nNothing was sent to the unit.");
}

TEST_F(OverlayFiles, OneMissingFileIsLoggedByNameWithoutAPopup) {
    Write(MEMTEST_OVERLAY, Image(Rec('1', 0x0280, Bytes(4))));
    ToolkitClearPopups();
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 0);
    EXPECT_EQ(_MemTestOverlayDataValid, 1);
    EXPECT_TRUE(ToolkitPopups().empty());
    EXPECT_EQ(LogLine(0),
              " Programming Overlay not loaded from " + dir_ + "/programming-overlay.s19: file missing or unreadable");
    // The installed overlay is unaffected by the missing one: the job may go on, without a pop-up.
    EXPECT_EQ(RefuseWithoutOverlay(MEMTEST_OVERLAY), 0);
    EXPECT_TRUE(ToolkitPopups().empty());
    EXPECT_EQ(RefuseWithoutOverlay(PROGRAM_OVERLAY), 1);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins and leaves the rest open.
    EXPECT_EQ(ToolkitPopups()[0].text.rfind("Sending an Inclusion List to a KMX-B needs the unit maker's Programming "
                                            "Overlay file, which is not installed.",
                                            0),
              0u)
        << ToolkitPopups()[0].text;
}

TEST_F(OverlayFiles, FaultyFilesAreLoggedAndNamedWhenAJobAsks) {
    // The last argument makes the checksum one too high; the record is otherwise valid.
    Write(PROGRAM_OVERLAY, Image(Rec('1', 0x0280, Bytes(4), 1)));
    // Ten bytes over the text limit. The content is no S-record at all, but the size must be the
    // reason given.
    Write(MEMTEST_OVERLAY, std::string(OVERLAY_TEXT_SIZE + 10, 'S'));
    ToolkitClearPopups();
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 0);
    EXPECT_EQ(_MemTestOverlayDataValid, 0);
    EXPECT_TRUE(ToolkitPopups().empty());
    // The newest line is on top, so this order shows that the Programming Overlay was read first.
    EXPECT_EQ(LogLine(0), " Memory Test Overlay not loaded from " + dir_ + "/memory-test-overlay.s19: file too large");
    EXPECT_EQ(LogLine(1),
              " Programming Overlay not loaded from " + dir_ + "/programming-overlay.s19: record checksum wrong");
    // For a file that is there but faulty, the pop-up gives the path and the same reason as the
    // log, not the advice for a missing file.
    EXPECT_EQ(RefuseWithoutOverlay(PROGRAM_OVERLAY), 1);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Hex File Data");
    EXPECT_EQ(ToolkitPopups()[0].text,
              "Error reading input hex file data.\n\nSending an Inclusion List to a KMX-B needs the unit maker's "
              "Programming Overlay file, and\n" +
                  dir_ +
                  "/programming-overlay.s19\ncannot be used: record checksum wrong.\n\nReplace it with the maker's "
                  "file and start Quaydesk again.\n\nNothing was sent to the unit.");
}

TEST_F(OverlayFiles, DefaultFolderIsOverlaysInTheProgramDirectory) {
    SetOverlayDirectory(nullptr);
    char dir[MAX_PATHNAME_LEN];
    GetProjectDir(dir);
    EXPECT_EQ(std::string(GetOverlayFilePath(PROGRAM_OVERLAY)), std::string(dir) + "/overlays/programming-overlay.s19");
    EXPECT_EQ(std::string(GetOverlayFilePath(MEMTEST_OVERLAY)), std::string(dir) + "/overlays/memory-test-overlay.s19");
}

// The stand-ins have the overlays' shape: 104 and 79 S1 records from 0x0280,
// one S2 of 4 bytes at 0xFFFFDC; both valid, no pop-up.
TEST_F(HardwareFixture, StandInImagesReadLikeTheRealOnes) {
    SetOverlayDirectory(QD_BINARY_DIR "/standin-overlays");
    ToolkitClearPopups();
    // Reads both images anew, so the checks do not depend on what an earlier test left loaded.
    InitFlashFileHandler();
    EXPECT_EQ(_ProgramOverlayDataValid, 1);
    EXPECT_EQ(_MemTestOverlayDataValid, 1);
    EXPECT_TRUE(ToolkitPopups().empty());
    struct {
        const DownloadLine *image;
        int lines;
        int32_t lastByte;
    } images[] = {{GetProgramOverlayPtr(), 105, 0x08B1}, {GetMemoryTestOverlayPtr(), 80, 0x0717}};
    for (const auto &im : images) {
        int n = 0;
        int32_t next = 0x0280;
        // Walks the low-address lines and stops at the S2, whose address is above 0xFFFF00, or at
        // the end of the image.
        while (im.image[n].count != 0 && im.image[n].address < 0xFFFF00) {
            // Each record must start where the one before it ended, so a gap or an overlap fails
            // here.
            EXPECT_EQ(im.image[n].address, next);
            // The stored count includes 4 that are not data, for S1 records too.
            next += im.image[n].count - 4;
            ++n;
        }
        // The running address is one past the last byte read.
        EXPECT_EQ(next - 1, im.lastByte);
        EXPECT_EQ(im.image[n].address, 0xFFFFDC);
        EXPECT_EQ(im.image[n].count, 8);
        // Here n counts the S1 records; the S2 it stopped at is the one added.
        EXPECT_EQ(n + 1, im.lines);
        // Nothing may follow the S2: the next entry has to be the end mark.
        EXPECT_EQ(im.image[n + 1].count, 0);
    }
}

}  // namespace
