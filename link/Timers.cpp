#include "link/Timers.h"

#include <cmath>

#include "app/toolkit/Toolkit.h"

uint32_t GetMilliseconds(void) {
    // Truncate, then wrap into 32 bits (the clock may run past 2^32 ms). The
    // tiny addition keeps a whole millisecond that the double holds as
    // x.99999... from being truncated to the one before.
    double ms = std::floor(Timer() * 1000.0 + 1e-6);
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint32_t GetSeconds(void) { return GetMilliseconds() / 1000u; }

uint32_t CalcTimeDifference(uint32_t stamp) { return GetMilliseconds() - stamp; }

namespace {
uint32_t (*sessionClock)(void);
}

void SetSessionClock(uint32_t (*clock)(void)) { sessionClock = clock; }

uint32_t GetSessionMilliseconds(void) { return sessionClock != nullptr ? sessionClock() : GetMilliseconds(); }

int GetSessionClockPlayed(void) { return sessionClock != nullptr ? 1 : 0; }

int CompareTimes(uint32_t *stamp, uint32_t limit) {
    uint32_t now = GetMilliseconds();
    if (now - *stamp > limit) {
        *stamp = now;
        return 1;
    }
    return 0;
}
