// The load history: each status display's figures (the input load and
// buffer use of channels 0..4, the outputs' load, in percent) with the time
// it came, in a fixed ring, so that the port status panel can plot the last
// ten minutes and a burst or an overrun that a gauge shows for a second
// stays in sight.
#pragma once

#include <cstdint>

enum {
    LOAD_HISTORY_POINTS = 1200,  // ten minutes of status at two a second
    LOAD_HISTORY_MS = 600000,    // what the plot shows
    LOAD_HISTORY_INPUTS = 5,     // channel 0 (the PC port) and NMEA inputs 1..4
    LOAD_HISTORY_OUTPUTS = 2,
};

struct LoadPoint {
    uint32_t ms;  // the millisecond clock when the status came
    int16_t inputLoad[LOAD_HISTORY_INPUTS];
    int16_t inputBuffer[LOAD_HISTORY_INPUTS];
    int16_t outputLoad[LOAD_HISTORY_OUTPUTS];
};

void ClearLoadHistory(void);
// Adds the newest point; when the ring is full the oldest goes.
void AddLoadPoint(const LoadPoint &point);
int GetLoadPointCount(void);
// The points held, 0 the oldest; null outside.
const LoadPoint *GetLoadPoint(int index);
// The index of the oldest point of the last LOAD_HISTORY_MS before nowMs
// (the count when there is none).
int FirstRecentLoadPoint(uint32_t nowMs);
// A percentage as the history keeps it: 0..32767.
int16_t LoadPercent(int value);
