// Spreadsheet-style date and time serial numbers.
#include <gtest/gtest.h>

#include <string>

#include "hardware/ExcelTime.h"

namespace {

// Pins the conversion between calendar dates or clock times and spreadsheet serial numbers in the
// 16-bit, 32-bit and double forms. Known dates go through both directions first, then a loop runs
// over the 16-bit serial range from 1 up, and the later tests hold the text forms, wrap-around and
// truncation. The date text function hands out storage that its next call overwrites, so results
// are copied into a std::string straight away unless the overwriting is itself the subject.
struct DateCase {
    int year, month, day;
    uint16_t serial;
};

// Serial 60 stands for 29 February 1900, a day the real calendar lacks, so 1 March 1900 is 61 and
// the year ends at 366.
const DateCase dateCases[] = {
    {1900, 1, 1, 1},     {1900, 2, 28, 59},   {1900, 2, 29, 60},     {1900, 3, 1, 61},
    {1900, 12, 31, 366}, {1901, 1, 1, 367},   {1904, 2, 29, 1521},   {1999, 12, 31, 36525},
    {2000, 1, 1, 36526}, {2008, 3, 5, 39512}, {2008, 12, 31, 39813}, {2079, 6, 4, 65535},
};

TEST(ExcelTime, DatesBothWays) {
    for (const DateCase &c : dateCases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(CreateExcelDateU16(c.year, c.month, c.day), c.serial);
        EXPECT_EQ(CreateExcelDateU32(c.year, c.month, c.day), c.serial);
        int y = 0, m = 0, d = 0;
        ExtractFromExcelDateU16(c.serial, &y, &m, &d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        ExtractFromExcelDateU32(c.serial, &y, &m, &d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
    }
}

TEST(ExcelTime, EveryDayOfTheRangeRoundTrips) {
    int y = 0, m = 0, d = 0, previousDay = 0;
    for (uint32_t s = 1; s <= 65535; ++s) {
        ExtractFromExcelDateU32(s, &y, &m, &d);
        ASSERT_EQ(CreateExcelDateU32(y, m, d), s) << "serial " << s;
        // previousDay starts at 0 so that serial 1, the first of January, passes the step check.
        ASSERT_TRUE(d == previousDay + 1 || d == 1) << "serial " << s;
        previousDay = d;
    }
}

TEST(ExcelTime, DateTextAndEdges) {
    EXPECT_EQ(std::string(ExtractStringFromExcelDateU16(39512)), "05/03/2008");
    EXPECT_EQ(std::string(ExtractStringFromExcelDateU16(0)), "01/01/1900");
    EXPECT_EQ(std::string(ExtractStringFromExcelDateU16(65535)), "04/06/2079");
    // 5 June 2079 wraps to 0 in sixteen bits.
    EXPECT_EQ(CreateExcelDateU16(2079, 6, 5), 0);
    EXPECT_EQ(CreateExcelDateU32(2079, 6, 5), 65536u);
    // Month 13 counts as January of that year.
    EXPECT_EQ(CreateExcelDateU16(2008, 13, 1), CreateExcelDateU16(2008, 1, 1));
}

struct TimeCase {
    uint16_t value;
    const char *text;
};

TEST(ExcelTime, TimeTexts) {
    // Fractions of a second are cut: 65535 steps are 86398.68 seconds, shown as 23:59:58.
    const TimeCase cases[] = {{0, "00:00:00"}, {32768, "12:00:00"}, {65535, "23:59:58"}, {34357, "12:34:54"}};
    for (const TimeCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(ExtractStringFromExcelTimeU16(c.value)), c.text);
    }
}

TEST(ExcelTime, TimeEncodingTruncates) {
    // A day has 65536 steps, so one second is 0.76 of a step and becomes 0, while two are 1.52 and
    // become 1.
    EXPECT_EQ(CreateExcelTimeU16(0, 0, 1), 0);
    EXPECT_EQ(CreateExcelTimeU16(0, 0, 2), 1);
    EXPECT_EQ(CreateExcelTimeU16(12, 0, 0), 32768);
    EXPECT_EQ(CreateExcelTimeU16(12, 34, 56), 34357);
    // 24:00:00 gives 65536, which wraps to 0 in sixteen bits.
    EXPECT_EQ(CreateExcelTimeU16(24, 0, 0), 0);
}

TEST(ExcelTime, TextBuffersAreOverwritten) {
    const char *first = ExtractStringFromExcelDateU16(1);
    ExtractStringFromExcelDateU16(39512);
    EXPECT_EQ(std::string(first), "05/03/2008");
}

TEST(ExcelTime, ThirtyTwoBitTimeDoesNotWrap) {
    // The 32-bit form counts plain seconds: 25 * 3600 + 60 + 2 = 90062.
    EXPECT_EQ(CreateExcelTimeU32(25, 1, 2), 90062u);
    int h, m, s;
    ExtractFromExcelTimeU32(90062, &h, &m, &s);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 2);
}

TEST(ExcelTime, DoubleDateTime) {
    double v = CreateExcelDateTimeD64(2008, 3, 5, 12, 0, 0);
    EXPECT_DOUBLE_EQ(v, 39512.5);
    int y, mo, d, h, mi, s;
    ExtractFromExcelDateTimeD64(CreateExcelDateTimeD64(2000, 1, 1, 18, 0, 0), &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0);
}

}  // namespace
