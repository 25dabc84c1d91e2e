/*
 * Converts between calendar fields and serial numbers through two shared helpers: DayNumber counts
 * the days up to a date and SplitDayNumber undoes it, both on the same four-year blocks. The
 * 16-bit, 32-bit and double forms differ only in how they narrow the day number and scale the
 * time. Fields are not range-checked on the way in.
 */
#include "hardware/ExcelTime.h"

#include <cstdio>

namespace {

// Lengths of January..November; February is decided by the leap rule.
const int monthLength[11] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30};

// Date and time have a buffer each, so one text of either kind can be used together with the
// other.
char dateText[24];
char timeText[24];

// Day number of a date; 32-bit wide so that the 16-bit form can keep the
// low bits and the others the whole value. Years are four-year blocks of
// 1461 days, each opening with its leap year.
int64_t DayNumber(int year, int month, int day) {
    int64_t y = year - 1900;
    int64_t q = y / 4;
    int64_t r = y - 4 * q;
    int64_t days = 1461 * q + 365 * r + 1;
    if (r != 0) days += 1;  // the block's leap day lies behind
    // 1 March 1900 starts from 1, gains 31 and 29 and becomes day 61. A month outside 1..12 adds
    // nothing and so counts as January; a day past the month's end runs on into the next month.
    if (month >= 1 && month <= 12)
        for (int m = 1; m < month; ++m) days += (m == 2) ? (r == 0 ? 29 : 28) : monthLength[m - 1];
    return days + day - 1;
}

void SplitDayNumber(uint32_t serial, int *year, int *month, int *day) {
    uint32_t s = serial;
    if (s != 0) s -= 1;  // 0 and 1 both give 1 January 1900
    uint32_t q = s / 1461;
    uint32_t r = s - 1461 * q;
    // k is the year within the block. Only year 0 has 366 days, so it is taken off first; what is
    // left after three years is at most 364.
    int k = 0;
    if (r >= 366) {
        r -= 366;
        k = 1;
        if (r >= 365) {
            r -= 365;
            k = 2;
            if (r >= 365) {
                r -= 365;
                k = 3;
            }
        }
    }
    // From here r is the day counted from 1. Serial 61 arrives as 61, loses 31 and then 29, and
    // ends as 1 March.
    r += 1;
    int m = 1;
    if (r > 31) {
        r -= 31;
        m = 2;
        uint32_t feb = (k == 0) ? 29 : 28;
        if (r > feb) {
            r -= feb;
            m = 3;
            // December's length is never needed: the loop stops at m = 12, which also keeps the
            // index inside the table.
            while (m <= 11 && r > static_cast<uint32_t>(monthLength[m - 1])) {
                r -= monthLength[m - 1];
                ++m;
            }
        }
    }
    *year = static_cast<int>(4 * q + k + 1900);
    *month = m;
    *day = static_cast<int>(r);
}

void SplitSeconds(uint32_t seconds, int *hour, int *minute, int *second) {
    // Hours are not wrapped at a day: 90000 seconds give 25:00:00.
    uint32_t m = seconds / 60;
    *hour = static_cast<int>(m / 60);
    *minute = static_cast<int>(m - 60 * (m / 60));
    *second = static_cast<int>(seconds - 60 * m);
}

}  // namespace

uint16_t CreateExcelDateU16(int year, int month, int day) {
    // The last date that fits is 4 June 2079, day 65535; the day after wraps to 0 and reads back
    // as 1 January 1900.
    return static_cast<uint16_t>(static_cast<uint64_t>(DayNumber(year, month, day)) & 0xFFFF);
}

void ExtractFromExcelDateU16(uint16_t date, int *year, int *month, int *day) { SplitDayNumber(date, year, month, day); }

const char *ExtractStringFromExcelDateU16(uint16_t date) {
    int y, m, d;
    SplitDayNumber(date, &y, &m, &d);
    std::snprintf(dateText, sizeof dateText, "%02i/%02i/%02i", d, m, y);
    return dateText;
}

uint16_t CreateExcelTimeU16(int hour, int minute, int second) {
    // Noon gives 32768. One unit is about 1.32 s, so 00:00:01 truncates to 0 and comes back as
    // midnight.
    double t = hour * 3600.0 + minute * 60.0 + second;
    // 24:00:00 is 65536, which keeps its low 16 bits: 0.
    return static_cast<uint16_t>(static_cast<int64_t>(65536.0 * (t / 86400.0)) & 0xFFFF);
}

void ExtractFromExcelTimeU16(uint16_t time, int *hour, int *minute, int *second) {
    // The fraction stays below 1, so the hour stays below 24: the largest time, 65535, gives
    // 23:59:58.
    uint32_t seconds = static_cast<uint32_t>(86400.0 * (time / 65536.0));
    SplitSeconds(seconds, hour, minute, second);
}

const char *ExtractStringFromExcelTimeU16(uint16_t time) {
    int h, m, s;
    ExtractFromExcelTimeU16(time, &h, &m, &s);
    std::snprintf(timeText, sizeof timeText, "%02i:%02i:%02i", h, m, s);
    return timeText;
}

uint32_t CreateExcelDateU32(int year, int month, int day) { return static_cast<uint32_t>(DayNumber(year, month, day)); }

void ExtractFromExcelDateU32(uint32_t date, int *year, int *month, int *day) { SplitDayNumber(date, year, month, day); }

uint32_t CreateExcelTimeU32(int hour, int minute, int second) {
    return static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
}

void ExtractFromExcelTimeU32(uint32_t seconds, int *hour, int *minute, int *second) {
    SplitSeconds(seconds, hour, minute, second);
}

double CreateExcelDateTimeD64(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<double>(DayNumber(year, month, day)) + hour / 24.0 + minute / 1440.0 + second / 86400.0;
}

void ExtractFromExcelDateTimeD64(double value, int *year, int *month, int *day, int *hour, int *minute, int *second) {
    double whole = static_cast<double>(static_cast<int64_t>(value));
    double fraction = value - whole;
    SplitDayNumber(static_cast<uint32_t>(static_cast<int64_t>(whole)), year, month, day);
    *hour = static_cast<int>(fraction * 24);
    // Each step keeps what the larger unit left over: a fraction of 0.53125 is 12.75 hours, then
    // 0.75 of an hour, which is 45 minutes and 0 seconds.
    fraction = fraction * 24 - *hour;
    *minute = static_cast<int>(fraction * 60);
    fraction = fraction * 60 - *minute;
    *second = static_cast<int>(fraction * 60);
}
