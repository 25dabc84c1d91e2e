// Millisecond clock and the interval tests every time-out is written with.
// Times are unsigned 32-bit milliseconds; differences are taken modulo 2^32,
// so they stay right across the wrap for intervals shorter than the wrap.
#pragma once

#include <cstdint>

uint32_t GetMilliseconds(void);
uint32_t GetSeconds(void);
uint32_t CalcTimeDifference(uint32_t stamp);
// More than limit ms since *stamp (strictly): renews *stamp and gives 1; else 0.
int CompareTimes(uint32_t *stamp, uint32_t limit);

// The session's clock, which the statistics, rates and load plots keep
// their times by: the millisecond clock, or while a capture plays, the
// capture's own time. A played session sets its source; null gives the
// millisecond clock back.
void SetSessionClock(uint32_t (*clock)(void));
uint32_t GetSessionMilliseconds(void);
// 1 while a played session's clock is set.
int GetSessionClockPlayed(void);
