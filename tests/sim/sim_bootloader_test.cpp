// Bootloader, overlay downloads, the Programming Overlay's flash protocol and
// the Memory Test Overlay, at the byte level.
#include <gtest/gtest.h>

#include "sim/control.h"
#include "sim/inclusion_image.h"
#include "tests/sim/sim_support.h"

using namespace simtest;

namespace {

// Feeds raw bytes to a simulated unit and checks the bytes that come back and, often, the stage
// the unit is in afterwards. The steps build on each other: the start command with its access code
// opens the bootloader, overlay lines are acknowledged one at a time, and the close hands control
// to the overlay if its code is complete. loadOverlay runs that sequence for the overlay tests,
// which then speak the overlay's own protocol until the unit goes back to the bootloader or the
// firmware.
const std::string kStart = "$PQVRRCO,KnockTwice\r\n";
const std::string kStarted = "$PQVRACO*48\r\n";

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Starts the bootloader and loads an overlay of the given size; returns the
// reply to the close.
std::string loadOverlay(Bench &b, uint32_t size) {
    // EXPECT rather than ASSERT, because the fatal macros need a function that returns void; after
    // a failure here the loading goes on and the failure stays on record.
    EXPECT_EQ(b.raw(kStart), kStarted);
    for (const auto &line : overlayLines(size)) EXPECT_EQ(b.raw(line), kAckOk);
    return b.raw("$PQVRIOC\r\n");
}

std::string flashLine(int n, const uint8_t *data) {
    return codedLine("\xD8",
                     lineMessage(0xFF8000 + 16 * static_cast<uint32_t>(n), std::vector<uint8_t>(data, data + 16)));
}

}  // namespace

TEST(SimBootloader, StartsOnlyWithTheAccessCode) {
    // The code must match in case and in length, while a bare LF or an added checksum makes no
    // difference. A unit configured with another code no longer starts on KnockTwice.
    struct Case {
        const char *configured;
        std::string sent;
        bool starts;
    } cases[] = {
        {"KnockTwice", "$PQVRRCO,KnockTwice\r\n", true},
        {"KnockTwice", "$PQVRRCO,KnockTwice\n", true},
        {"KnockTwice", withChecksum("PQVRRCO,KnockTwice") + "\r\n", true},
        {"KnockTwice", "$PQVRRCO,knocktwice\r\n", false},
        {"KnockTwice", "$PQVRRCO,KnockTwic\r\n", false},
        {"KnockTwice", "$PQVRRCO,KnockTwice!\r\n", false},
        {"KnockTwice", "$PQVRRCO\r\n", false},
        {"OpenSesame", "$PQVRRCO,OpenSesame\r\n", true},
        {"OpenSesame", "$PQVRRCO,KnockTwice\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        UnitOptions o = quiet();
        o.accessCode = c.configured;
        Bench b(o);
        EXPECT_EQ(b.raw(c.sent), c.starts ? kStarted : "");
        EXPECT_EQ(b.unit.stage(), c.starts ? Stage::Bootloader : Stage::Firmware);
    }
}

TEST(SimBootloader, AcknowledgesOverlayLinesWithAStatusByte) {
    std::string good = codedLine("PQVRIOL,", lineMessage(0x0280, std::vector<uint8_t>(16, 0xA5)));
    std::string badCheck = good;
    // Puts '1' in place of a '0' and '0' in place of anything else, so the character is sure to
    // change.
    badCheck[badCheck.size() - 2] = badCheck[badCheck.size() - 2] == '0' ? '1' : '0';
    std::string badChar = good;
    badChar[12] = 'A';  // hexadecimal is not the coding
    std::vector<uint8_t> wrongCount = lineMessage(0x0290, std::vector<uint8_t>(16, 1));
    // Altered before coding, so codedLine works on the wrong count, unlike the two strings above,
    // which are changed after coding.
    wrongCount[0] = 19;
    // The two lines at 0x08FC mark the upper limit: 4 bytes end at 0x08FF and are taken, 8 bytes
    // would run to 0x0903 and are refused. 0xFFFF54 is far outside that range but is taken as
    // well.
    struct Case {
        const char *name;
        std::string line;
        const char *ack;
    } cases[] = {
        {"good line", good, kAckOk},
        {"check changed", badCheck, kAckBad},
        {"not coded", badChar, kAckBad},
        {"count does not match", codedLine("PQVRIOL,", wrongCount), kAckBad},
        {"below the load area", codedLine("PQVRIOL,", lineMessage(0x00F0, {1, 2, 3, 4})), kAckBad},
        {"beyond the load area", codedLine("PQVRIOL,", lineMessage(0x08FC, {1, 2, 3, 4, 5, 6, 7, 8})), kAckBad},
        {"top of the address space", codedLine("PQVRIOL,", lineMessage(0xFFFF54, {1, 2, 3, 4})), kAckOk},
        {"last line of 4 bytes", codedLine("PQVRIOL,", lineMessage(0x08FC, {1, 2, 3, 4})), kAckOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        ASSERT_EQ(b.raw(kStart), kStarted);
        EXPECT_EQ(b.raw(c.line), c.ack);
    }
}

TEST(SimBootloader, CloseStartsACompleteOverlay) {
    struct Case {
        const char *name;
        uint32_t size;
        int dropLine;  // -1: none; else the index of a line left out
        Stage stage;
        std::string reply;
    } cases[] = {
        {"programming overlay", kProgrammingOverlayBytes, -1, Stage::ProgrammingOverlay, bytes({0xD0})},
        {"memory test overlay", kMemoryTestOverlayBytes, -1, Stage::MemoryTestOverlay, bytes({0xD0})},
        {"gap in the code", kProgrammingOverlayBytes, 50, Stage::Bootloader, ""},
        {"no entry vector", kMemoryTestOverlayBytes, 74, Stage::Bootloader, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        ASSERT_EQ(b.raw(kStart), kStarted);
        std::vector<std::string> lines = overlayLines(c.size);
        if (c.dropLine >= 0) lines.erase(lines.begin() + c.dropLine);
        // Each remaining line is still acknowledged as good, so a hole only shows at the close,
        // which then sends nothing and leaves the unit in the bootloader.
        for (const auto &l : lines) ASSERT_EQ(b.raw(l), kAckOk);
        EXPECT_EQ(b.raw("$PQVRIOC\r\n"), c.reply);
        EXPECT_EQ(b.unit.stage(), c.stage);
    }
    Bench empty;
    empty.raw(kStart);
    EXPECT_EQ(empty.raw("$PQVRIOC\r\n"), "") << "nothing loaded";
}

TEST(SimBootloader, RestartsTheFirmwareWhenLeftIdle) {
    Bench b;
    ASSERT_EQ(b.raw(kStart), kStarted);
    // The idle limit lies between 2900 and 3100 ms: the unit still waits at the first check and is
    // back in the firmware at the second.
    b.advance(2900);
    EXPECT_EQ(b.unit.stage(), Stage::Bootloader);
    b.advance(200);
    EXPECT_EQ(b.unit.stage(), Stage::Firmware);
    EXPECT_FALSE(b.unit.pcodeOutput()) << "a restart ends the session";
}

TEST(SimProgrammingOverlay, ErasesWritesAndStoresTheInclusionList) {
    Bench b(quiet(kProductKmxB));
    ASSERT_EQ(loadOverlay(b, kProgrammingOverlayBytes), bytes({0xD0}));
    // Read after the overlay is loaded, so the later step of one counts the programming and not
    // the load.
    uint32_t programmed = b.unit.identity().counters[1];

    uint8_t sector1 = 1;
    EXPECT_EQ(b.raw(codedLine("\xD2", {sector1})), bytes({0xDB, 'G'}));
    // The DB 'G' only accepts the erase command; D3 reports the end of the erase, which comes
    // between 300 and 400 ms later.
    EXPECT_EQ(b.advance(300), "");
    EXPECT_EQ(b.advance(100), bytes({0xD3}));

    ImageBytes image;
    Selection s = selectNone();
    s[1].sentence.fill(true);
    s[2].proprietary = true;
    buildImage(s, image);
    int n = usedImageLines(image);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // A line gets two results in one reply: DB for its receipt and D9 for the write to flash.
        ASSERT_EQ(b.raw(flashLine(i, &image[static_cast<size_t>(i) * 16])), bytes({0xDB, 'G', 0xD9, 'G'}));
    }
    EXPECT_EQ(b.raw("$\xE0"), bytes({0xE1}));
    EXPECT_EQ(b.unit.stage(), Stage::Bootloader);
    EXPECT_EQ(b.unit.identity().counters[1], programmed + 1);
    // The written lines are the stored list; the rest of the sector is erased.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + n * 16, b.unit.inclusionImage().begin()));
    EXPECT_EQ(b.unit.inclusionImage()[kImageSize - 1], 0xFF);
    Selection back;
    ASSERT_TRUE(readImage(b.unit.inclusionImage(), back));
    EXPECT_TRUE(back == s);
}

TEST(SimProgrammingOverlay, RefusesBadLinesAndUnerasedFlash) {
    uint8_t data[16];
    for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(0x30 + i);
    std::string good = flashLine(0, data);
    std::string badCheck = good;
    badCheck[badCheck.size() - 2] ^= 1;
    struct Case {
        const char *name;
        bool erase;
        std::string line;
        std::string reply;
    } cases[] = {
        {"good after erase", true, good, bytes({0xDB, 'G', 0xD9, 'G'})},
        {"not erased", false, good, bytes({0xDB, 'G', 0xD9, 'B'})},
        {"bad check", true, badCheck, bytes({0xDB, 'B'})},
        {"outside the sector", true, codedLine("\xD8", lineMessage(0xFFA000, {1, 2, 3, 4})), bytes({0xDB, 'B'})},
        {"erase of another sector", false, codedLine("\xD2", {0}), bytes({0xDB, 'B'})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(quiet(kProductKmxB));
        ASSERT_EQ(loadOverlay(b, kProgrammingOverlayBytes), bytes({0xD0}));
        if (c.erase) {
            ASSERT_EQ(b.raw(codedLine("\xD2", {1})), bytes({0xDB, 'G'}));
            ASSERT_EQ(b.advance(400), bytes({0xD3}));
        }
        EXPECT_EQ(b.raw(c.line), c.reply);
    }
}

TEST(SimProgrammingOverlay, BootloaderCanBeRestartedFromTheOverlay) {
    Bench b(quiet(kProductKmxB));
    ASSERT_EQ(loadOverlay(b, kProgrammingOverlayBytes), bytes({0xD0}));
    EXPECT_EQ(b.raw(kStart), kStarted);
    EXPECT_EQ(b.unit.stage(), Stage::Bootloader);
}

TEST(SimMemoryTest, ReportsFirstIntermediateAndFinalResults) {
    struct Case {
        unsigned first, final;
    } cases[] = {{0, 0}, {12, 0}, {0, 3}, {9999, 9999}};
    for (const auto &c : cases) {
        // Unique for each row while final stays below 10000: 12 and 0 give 120000.
        SCOPED_TRACE(c.first * 10000 + c.final);
        Bench b;
        b.unit.setMemTestErrors(c.first, c.final);
        ASSERT_EQ(loadOverlay(b, kMemoryTestOverlayBytes), bytes({0xD0}));
        EXPECT_EQ(b.advance(900), "") << "the test takes a while before its first result";
        std::vector<std::string> got = lines(b.advance(4000));
        ASSERT_GE(got.size(), 3u);
        std::vector<std::string> bodies;
        for (const auto &l : got) bodies.push_back(checkedBody(l));
        EXPECT_EQ(bodies.front(), format("PQVRMTB,8000,01,%04u", c.first));
        EXPECT_EQ(bodies.back(), format("PQVRMTI,8000,02,%04u", c.final));
        // Written as i + 1 < size() so that the unsigned bound cannot wrap; the first and last
        // lines are left out, having been checked above.
        for (size_t i = 1; i + 1 < bodies.size(); ++i) {
            auto f = splitFields(bodies[i]);
            EXPECT_EQ(f[0], "PQVRMTD");
            EXPECT_EQ(f.size(), 4u);
        }
        EXPECT_EQ(b.unit.stage(), Stage::MemoryTestOverlay);
        // At 4900 ms after the load the overlay is still in place; by 6000 ms the firmware is
        // back.
        b.advance(1100);
        EXPECT_EQ(b.unit.stage(), Stage::Firmware) << "the unit restarts after the test";
    }
}

// The closing byte left out on command: the unit still acts on the command.
TEST(SimBootloader, DroppedClosingBytesStillTakeEffect) {
    Bench b(quiet(kProductKmxB));
    Control control(b.unit, {});
    // The two dropped bytes are the D0 of the close and the E1 that ends programming, so the count
    // carries over from one stage to the next.
    ASSERT_EQ(control.execute("drop-done 2"), "ok");
    EXPECT_EQ(loadOverlay(b, kProgrammingOverlayBytes), "");
    EXPECT_EQ(b.unit.stage(), Stage::ProgrammingOverlay);
    EXPECT_EQ(b.raw("$\xE0"), "");
    EXPECT_EQ(b.unit.stage(), Stage::Bootloader);
    EXPECT_EQ(loadOverlay(b, kProgrammingOverlayBytes), bytes({0xD0})) << "only two were dropped";
}
