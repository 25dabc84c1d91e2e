// A stopwatch on the millisecond clock of link/Timers: milliseconds and
// whole seconds since the last reset. The program times everything with
// stamps of its own; the tests of the clock use this.
#pragma once

#include <cstdint>

void ResetElapsedMilliseconds(void);
uint32_t GetElapsedMilliseconds(void);
uint32_t GetElapsedSeconds(void);
