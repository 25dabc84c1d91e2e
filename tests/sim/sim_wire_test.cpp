// Wire-level helpers of the simulator: framing, overlay coding, CRC, dates,
// baud codes and the link's garbage and pacing.
#include <termios.h>

#include <gtest/gtest.h>

#include "sim/link.h"
#include "sim/protocol.h"
#include "tests/sim/sim_support.h"

using namespace kmxsim;

// Checks the simulator's wire helpers against tables of known values: sentences and overlay bytes
// in both directions, checksums, date and rate conversions, then the garbling and pacing of the
// link. No port is opened and no real time passes. Pacer and Wire are given the time as a number,
// so their results can be checked to the nanosecond. The order of use still matters there: an
// allowance is spent before the next is asked for, and bytes are sent before they are received.
TEST(SimWire, FramesSentencesWithUpperCaseChecksum) {
    struct Case {
        const char *body;
        const char *framed;
    } cases[] = {
        {"PQVRACP", "$PQVRACP*57\r\n"},
        {"PQVRRPC", "$PQVRRPC*44\r\n"},
        {"PQVRICI,2", "$PQVRICI,2*58\r\n"},
        {"A", "$A*41\r\n"},
        {"AB", "$AB*03\r\n"},  // leading zero kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(frameSentence(c.body), c.framed);
        // With the second argument set, the result must differ from the correct frame.
        EXPECT_NE(frameSentence(c.body, true), c.framed);
    }
}

// Lines arrive here without their CR LF. No "*" at all means Missing, while a wrong, lower-case or
// one-digit check is Bad. The body is returned in all three outcomes. In the row with 5b the value
// itself is right, since 5B is the check of that body, so only the case of the digit refuses it.
TEST(SimWire, ParsesReceivedLines) {
    struct Case {
        const char *line;
        FrameCheck check;
        const char *body;
    } cases[] = {
        {"$PQVRRPC*44", FrameCheck::Good, "PQVRRPC"},
        {"$PQVRRPC*45", FrameCheck::Bad, "PQVRRPC"},
        {"$AB*03", FrameCheck::Good, "AB"},
        {"$PQVRICI,2*58", FrameCheck::Good, "PQVRICI,2"},
        {"$PQVRRCO,KnockTwice", FrameCheck::Missing, "PQVRRCO,KnockTwice"},
        {"$PQVRICI,1*5b", FrameCheck::Bad, "PQVRICI,1"},  // lower-case digits are refused
        {"$PQVRACP*4", FrameCheck::Bad, "PQVRACP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ParsedLine p = parseLine(c.line);
        EXPECT_EQ(p.check, c.check);
        EXPECT_EQ(p.body, c.body);
    }
}

// The high half comes first and each half gets 0x30 added: 0xDC becomes 0x3D and 0x3C, "=<". The
// digits above 9 are therefore ":" to "?", not "A" to "F".
TEST(SimWire, CodesOverlayBytesAsHalvesPlus0x30) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *coded;
    } cases[] = {
        {{0x14}, "14"},
        {{0xDC}, "=<"},
        {{0x00, 0xFF}, "00??"},
        {{0x14, 0x00, 0x02, 0x80}, "14000280"},
        {{0xAB, 0xCD, 0xEF}, ":;<=>?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.coded);
        EXPECT_EQ(encodeNibbles(c.bytes.data(), c.bytes.size()), c.coded);
        std::vector<uint8_t> back;
        ASSERT_TRUE(decodeNibbles(c.coded, back));
        EXPECT_EQ(back, c.bytes);
    }
    std::vector<uint8_t> out;
    // An odd length, and characters just outside 0x30 to 0x3F: "/" is 0x2F and "@" is 0x40. The
    // "A" of ordinary hexadecimal is refused too.
    for (const char *bad : {"1", "1A", "@0", "/0", "0\x40"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeNibbles(bad, out));
    }
}

TEST(SimWire, OverlayCheckIsSumOfCodedCharacters) {
    EXPECT_EQ(codedCheck("14"), 0x31 + 0x34);
    // Only the low byte of the sum is kept: 8 * 0x3F is 0x1F8, which gives 0xF8.
    EXPECT_EQ(codedCheck("????????"), (8 * 0x3F) & 0xFF);
    EXPECT_EQ(codedCheck(""), 0);
    // A full line as the tool sends it: prefix and "$" are not part of the check.
    std::string line = simtest::codedLine("PQVRIOL,", simtest::lineMessage(0x0280, std::vector<uint8_t>(16, 0xDC)));
    // The count 0x14 is 20: four bytes of count and address plus 16 of data. The address 0x0280
    // follows in three bytes.
    EXPECT_EQ(line.substr(0, 17), "$PQVRIOL,14000280");
    // "$", the 8-character prefix, 20 bytes as 40 characters, "*", two check characters and LF
    // make 53. There is no CR.
    EXPECT_EQ(line.size(), 1 + 8 + 40 + 1 + 2 + 1);
    EXPECT_EQ(line.back(), '\n');
}

TEST(SimWire, Crc16XmodemCheckValue) {
    const char digits[] = "123456789";
    EXPECT_EQ(crc16Xmodem(reinterpret_cast<const uint8_t *>(digits), 9), 0x31C3);
    // The CRC starts from 0, so a zero byte leaves it at 0 and a single 1 yields the polynomial
    // 0x1021. Leading zero bytes therefore do not change the result.
    uint8_t zero = 0;
    EXPECT_EQ(crc16Xmodem(&zero, 1), 0x0000);
    uint8_t one = 1;
    EXPECT_EQ(crc16Xmodem(&one, 1), 0x1021);
}

TEST(SimWire, SpreadsheetDatesAndTimes) {
    // Day 1 is 1 January 1900. Spreadsheets count a 29 February 1900 that never existed as day 60,
    // so later dates are one higher than the true day count. 65535 is the last day that fits in 16
    // bits.
    struct Date {
        int y, m, d;
        uint16_t serial;
    } dates[] = {{1900, 1, 1, 1},   {1900, 2, 28, 59},   {1900, 2, 29, 60},   {1900, 3, 1, 61},
                 {1901, 1, 1, 367}, {2000, 1, 1, 36526}, {2008, 3, 5, 39512}, {2079, 6, 4, 65535}};
    for (const auto &d : dates) {
        SCOPED_TRACE(d.serial);
        EXPECT_EQ(excelDateU16(d.y, d.m, d.d), d.serial);
    }
    // The value is the fraction of a day times 65536, cut off and not rounded: one second is 0.76
    // and gives 0, two are 1.52 and give 1. 24:00:00 would be 65536 and wraps to 0.
    struct Time {
        int h, m, s;
        uint16_t value;
    } times[] = {{0, 0, 0, 0}, {12, 0, 0, 32768}, {0, 0, 1, 0}, {0, 0, 2, 1}, {12, 34, 56, 34357}, {24, 0, 0, 0}};
    for (const auto &t : times) {
        SCOPED_TRACE(t.value);
        EXPECT_EQ(excelTimeU16(t.h, t.m, t.s), t.value);
    }
}

TEST(SimWire, BaudCodeTable) {
    struct Case {
        int code, rate;
    } cases[] = {{0, 1200},   {2, 4800},     {5, 38400}, {7, 115200}, {10, 921600}, {11, -1},
                 {13, 31250}, {18, 1000000}, {19, -1},   {21, -1},    {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(baudRateForCode(c.code), c.rate);
        // Several codes have no rate, so -1 cannot be turned back into one code.
        if (c.rate > 0) {
            EXPECT_EQ(baudCodeForRate(c.rate), c.code);
        }
    }
    EXPECT_EQ(baudCodeForRate(14400), -1);
}

TEST(SimLink, TermiosSpeedsMapToRatesAndUnknownIsMismatch) {
    struct Case {
        speed_t speed;
        int rate;
    } cases[] = {{B4800, 4800}, {B9600, 9600}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B0, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(rateOfSpeed(c.speed), c.rate);
        if (c.rate > 0) {
            EXPECT_EQ(speedOfRate(c.rate), c.speed);
        }
    }
#ifdef BOTHER
    // BOTHER only says that the rate is given elsewhere in the settings, so the constant alone
    // cannot yield one.
    EXPECT_EQ(rateOfSpeed(BOTHER), -1);
#endif
    // 31250 has a baud code but no termios constant, and 0 reports that.
    EXPECT_EQ(speedOfRate(31250), 0u);
}

TEST(SimLink, GarbageNeverFramesASentence) {
    // A fixed seed makes the garbage the same on every run.
    Garbler g(42);
    std::string input;
    for (int i = 0; i < 50; ++i) input += frameSentence("PQVRISS,2A17,3,A,0,0,0,0,0,0,0,0,0,0,0,0,0");
    std::string out = g.garble(input);
    // One byte out for each byte in, so garbage takes as long on the line as the text would.
    ASSERT_EQ(out.size(), input.size());
    // Without "$" or "!" a receiver finds no start of a sentence, and without CR or LF no end.
    EXPECT_EQ(out.find('$'), std::string::npos);
    EXPECT_EQ(out.find('!'), std::string::npos);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find("PQVR"), std::string::npos);
}

TEST(SimLink, PacerAllowsTenBitTimesPerByte) {
    struct Case {
        int rate;
        size_t bytesPerSecond;
    } cases[] = {{4800, 480}, {9600, 960}, {38400, 3840}, {115200, 11520}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        Pacer pacer;
        size_t sent = 0;
        // At 38400 one turn is worth 3.84 bytes, so the fraction must carry over to the next turn.
        // Dropping it would give about 3000 bytes in the second instead of 3840, far outside the
        // tolerance.
        for (uint64_t us = 0; us <= 1000000; us += 1000) {
            size_t n = pacer.allowance(us, c.rate);
            pacer.spend(n);
            sent += n;
        }
        EXPECT_NEAR(static_cast<double>(sent), static_cast<double>(c.bytesPerSecond), c.bytesPerSecond * 0.01 + 2);
    }
}

TEST(SimLink, ByteTimeIsTenBitTimesRoundedUp) {
    struct Case {
        int rate;
        uint64_t ns;
    } cases[] = {{4800, 2083334}, {9600, 1041667}, {38400, 260417}, {57600, 173612}, {115200, 86806}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        // 10 / 4800 s is 2083333.33 ns and becomes 2083334. Rounding down would let bytes go
        // slightly faster than the line.
        EXPECT_EQ(byteTimeNs(c.rate), c.ns);
        EXPECT_GE(byteTimeNs(c.rate) * static_cast<uint64_t>(c.rate), 10000000000ULL);
    }
}

// The paced wire on a clock the test moves: a row per way of handing bytes
// over and taking them, with every byte's arrival and when it was taken.
TEST(SimLink, WireDeliversEachByteTenBitTimesAfterTheOneBefore) {
    // One byte at 38400 takes 260417 ns.
    const uint64_t T = byteTimeNs(38400);
    struct Hand {
        uint64_t readyNs;
        const char *bytes;
    };
    struct Case {
        const char *legend;
        std::vector<Hand> hands;
        std::vector<uint64_t> takeAtNs;  // the receiver's turns
        std::vector<uint64_t> arrivals;  // of every byte, in order
    } cases[] = {
        {"a burst goes out one byte after the other",
         {{1000, "abc"}},
         {1000 + 3 * T},
         {1000 + T, 1000 + 2 * T, 1000 + 3 * T}},
        {"nothing arrives before its time", {{0, "ab"}}, {T - 1, T, 2 * T - 1, 2 * T}, {T, 2 * T}},
        {"a byte ready while the line is busy waits for it", {{0, "ab"}, {T / 2, "c"}}, {10 * T}, {T, 2 * T, 3 * T}},
        {"a byte ready on an idle line starts when it is ready", {{0, "a"}, {5 * T, "b"}}, {10 * T}, {T, 6 * T}},
        {"a late receiver gets what is due at once; later bytes keep their times",
         {{0, "abcdef"}},
         {4 * T + T / 2, 5 * T, 6 * T},
         {T, 2 * T, 3 * T, 4 * T, 5 * T, 6 * T}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        Wire wire;
        // A byte starts when it is ready or when the one before has arrived, whichever is later.
        // With "ab" at 0, a "c" ready at T / 2 waits until 2T and arrives at 3T, while a "b" ready
        // at 5T on an idle line arrives at 6T.
        for (const Hand &h : c.hands) wire.send(h.bytes, h.readyNs, 38400);
        std::vector<uint64_t> arrivals;
        for (uint64_t now : c.takeAtNs) {
            char byte;
            uint64_t at;
            // Takes everything due by now. The time reported is the arrival on the wire, not the
            // receiver's turn: at 4.5T four bytes come at once, still marked T to 4T.
            while (wire.receive(now, &byte, &at)) {
                EXPECT_LE(at, now);
                arrivals.push_back(at);
            }
        }
        EXPECT_EQ(arrivals, c.arrivals);
        EXPECT_EQ(wire.queued(), 0u);
        EXPECT_EQ(wire.account().bytes, c.arrivals.size());
        EXPECT_EQ(wire.account().firstReadyNs, c.hands.front().readyNs);
        EXPECT_EQ(wire.account().lastArrivalNs, c.arrivals.back());
        // In each row the last turn takes the last byte, so this is that turn's time even when the
        // byte arrived long before.
        EXPECT_EQ(wire.account().lastTakenNs, c.takeAtNs.back());
    }
}

TEST(SimLink, WireCarriesASecondsWorthAtEachRate) {
    for (int rate : {4800, 38400, 115200}) {
        SCOPED_TRACE(rate);
        Wire wire;
        // rate / 10 bytes fill one second, all handed over at time 0.
        wire.send(std::string(static_cast<size_t>(rate / 10), 'x'), 0, rate);
        char byte;
        size_t got = 0;
        // A receiver every millisecond for a second.
        for (uint64_t now = 0; now <= 1000000000ULL; now += 1000000)
            while (wire.receive(now, &byte)) ++got;
        // The last byte is just behind the second (rounded up, never ahead).
        EXPECT_EQ(got, static_cast<size_t>(rate / 10) - 1);
        // Rounding up adds under 1 ns per byte: 480 bytes at 4800 end 320 ns after the second, and
        // 11520 at 115200 end 5120 ns after it. Ten microseconds cover each rate.
        EXPECT_TRUE(wire.receive(1000000000ULL + 10000, &byte));
        // With a turn every millisecond, no byte waits longer than that to be taken.
        EXPECT_LE(wire.account().worstLateNs, 1000000u);
    }
}
