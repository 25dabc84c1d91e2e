#include "hardware/LoadHistory.h"

namespace {

LoadPoint ring[LOAD_HISTORY_POINTS];
int newest = -1;  // index of the newest point in the ring
int count;

}  // namespace

void ClearLoadHistory(void) {
    newest = -1;
    count = 0;
}

void AddLoadPoint(const LoadPoint &point) {
    newest = newest + 1 == LOAD_HISTORY_POINTS ? 0 : newest + 1;
    ring[newest] = point;
    if (count < LOAD_HISTORY_POINTS) ++count;
}

int GetLoadPointCount(void) { return count; }

const LoadPoint *GetLoadPoint(int index) {
    if (index < 0 || index >= count) return nullptr;
    int at = newest - (count - 1) + index;
    if (at < 0) at += LOAD_HISTORY_POINTS;
    return &ring[at];
}

// The times only grow, so the recent points are the newest ones: found from
// the newest backwards. A point stamped after nowMs (a clock set back)
// counts as old.
int FirstRecentLoadPoint(uint32_t nowMs) {
    int first = count;
    while (first > 0) {
        uint32_t age = nowMs - GetLoadPoint(first - 1)->ms;
        if (age > LOAD_HISTORY_MS) break;
        --first;
    }
    return first;
}

int16_t LoadPercent(int value) {
    if (value < 0) return 0;
    return value > INT16_MAX ? INT16_MAX : static_cast<int16_t>(value);
}
