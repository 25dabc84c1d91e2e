// Millisecond clock, interval tests and hex conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/toolkit/ToolkitTest.h"
#include "link/StringProcess.h"
#include "link/Timers.h"
#include "support/ElapsedTime.h"
#include "support/HexWords.h"

// Checks the interval arithmetic of the millisecond clock and the conversions between numbers and
// hex text. The fixture starts a fake clock at 100 s for each timer test and restores the real one
// afterwards, so the tests step time by exact milliseconds. The conversion tests need no clock and
// use no fixture.
class TimersTest : public ::testing::Test {
  protected:
    void SetUp() override { ToolkitUseFakeClock(100.0); }
    void TearDown() override { ToolkitUseRealClock(); }
};

TEST_F(TimersTest, CompareTimesIsStrictAndRenewsOnlyWhenPassed) {
    uint32_t stamp = GetMilliseconds();
    const uint32_t start = stamp;
    ToolkitAdvanceClock(1000);
    EXPECT_EQ(CompareTimes(&stamp, 1000), 0);
    EXPECT_EQ(stamp, start);
    // Exactly 1000 ms has not passed the limit; at 1001 the call returns 1 and moves the stamp to
    // now, so the same call right after gives 0.
    ToolkitAdvanceClock(1);
    EXPECT_EQ(CompareTimes(&stamp, 1000), 1);
    EXPECT_EQ(stamp, GetMilliseconds());
    EXPECT_EQ(CompareTimes(&stamp, 1000), 0);
}

TEST_F(TimersTest, DifferencesSurviveTheWrap) {
    // 2^32 ms is about 49.7 days; start 5 ms before the wrap.
    ToolkitUseFakeClock((4294967296.0 - 5.0) / 1000.0);
    uint32_t stamp = GetMilliseconds();
    EXPECT_EQ(stamp, 4294967291u);
    ToolkitAdvanceClock(12);
    // 4294967291 + 12 passes 2^32 and leaves 7; unsigned subtraction still gives 7 - 4294967291 =
    // 12.
    EXPECT_EQ(GetMilliseconds(), 7u);
    EXPECT_EQ(CalcTimeDifference(stamp), 12u);
    EXPECT_EQ(CompareTimes(&stamp, 11), 1);
}

TEST_F(TimersTest, MillisecondsAreTruncatedAndElapsedCounts) {
    ToolkitUseFakeClock(1.2349);
    // 1234.9 ms is cut, not rounded.
    EXPECT_EQ(GetMilliseconds(), 1234u);
    EXPECT_EQ(GetSeconds(), 1u);
    ResetElapsedMilliseconds();
    ToolkitAdvanceClock(2500);
    EXPECT_EQ(GetElapsedMilliseconds(), 2500u);
    EXPECT_EQ(GetElapsedSeconds(), 2u);
}

TEST(StringProcess, TextToNumber) {
    struct Case {
        const char *text;
        uint32_t byteValue, wordValue, dwordValue;
    } cases[] = {
        {"5C000000", 0x5C, 0x5C00, 0x5C000000}, {"5c000000", 0x50, 0x5000, 0x50000000},  // lower case counts as 0
        {"01FF0000", 0x01, 0x01FF, 0x01FF0000}, {"FFFFFFFF", 0xFF, 0xFFFF, 0xFFFFFFFF},
        {"G1,23456", 0x01, 0x0102, 0x01023456},  // anything but hex digits is 0
        {"A", 0xA0, 0xA000, 0xA0000000},         // short text: the rest reads as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Byte, word and dword read the first two, four and eight characters.
        EXPECT_EQ(ASCIItoUBYTE(c.text), c.byteValue);
        EXPECT_EQ(ASCIItoUWORD(c.text), c.wordValue);
        EXPECT_EQ(ASCIItoUDWORD(c.text), c.dwordValue);
    }
}

TEST(StringProcess, NumberToText) {
    EXPECT_STREQ(UBYTEtoASCII(0x0A), "0A");
    EXPECT_STREQ(UBYTEtoASCII(0), "00");
    // Words and dwords drop leading zeros, while a byte keeps both digits.
    EXPECT_STREQ(UWORDtoASCII(0), "0");
    EXPECT_STREQ(UWORDtoASCII(0xA0B), "A0B");
    EXPECT_STREQ(UWORDtoASCII(0xFFFF), "FFFF");
    EXPECT_STREQ(UDWORDtoASCII(0x12345678), "12345678");
    EXPECT_STREQ(UDWORDtoASCII(0x10), "10");
    // Only the low four bits count: 0x3C gives C.
    EXPECT_EQ(HexNibbleToASCII(0x3C), 'C');
    EXPECT_EQ(ASCIIToHexNibble('f'), 0);
}

TEST(StringProcess, ResultsShareOneBuffer) {
    const char *first = UBYTEtoASCII(0x12);
    const char *second = UBYTEtoASCII(0x34);
    EXPECT_EQ(first, second);
    // The second call overwrote the first result, so a caller must copy a text it wants to keep.
    EXPECT_STREQ(first, "34");
}
