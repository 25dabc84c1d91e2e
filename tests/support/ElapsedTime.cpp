/*
 * Measures from one stored stamp; the unsigned difference stays right when the 32-bit count wraps.
 */
#include "support/ElapsedTime.h"

#include "link/Timers.h"

namespace {
uint32_t elapsedStamp = 0;
}

void ResetElapsedMilliseconds(void) { elapsedStamp = GetMilliseconds(); }

uint32_t GetElapsedMilliseconds(void) { return GetMilliseconds() - elapsedStamp; }

uint32_t GetElapsedSeconds(void) { return GetElapsedMilliseconds() / 1000u; }
