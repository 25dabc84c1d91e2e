/*
 * Keeps the link's bytes in two places: each batch goes into a fixed ring in memory and, while a
 * file is open, to the capture writer too, with times counted from the recording's start. One
 * clock reading per batch serves both. The ring's two counters only grow between resets, and a
 * slot is a counter modulo the ring's size, which lets CopyRecentLinkBytes tell kept bytes from
 * overwritten ones. A non-null writer.file is the one sign that a recording is on.
 */
#include "link/LinkCapture.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "app/toolkit/Toolkit.h"

namespace {

// The ring: bytes in one circle, runs of bytes in another. A run names
// its bytes by their count since the start, so a run whose bytes have been
// overwritten is known and dropped.
struct RingRun {
    // Time of the run's first byte; bytes joined to the run later do not move it.
    uint64_t timeUs;
    uint64_t firstByte;
    uint16_t length;
    uint8_t direction;
};

uint8_t ringBytes[CAPTURE_RING_BYTES];
RingRun ringRuns[CAPTURE_RING_RECORDS];
uint64_t bytesIn;  // bytes ever put in the ring
uint64_t runsIn;   // runs ever started
// The toolkit's clock at the first byte, and the wall clock then.
uint64_t clockOriginUs;
int clockOriginSet;

CaptureWriter writer;
std::string capturePath;
uint64_t captureStartUs;
uint64_t captureBytes;

uint64_t NowUs(void) { return static_cast<uint64_t>(std::llround(Timer() * 1e6)); }

uint64_t WallUs(void) {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Bytes join the last run while the direction is the same and less than 1000 us have passed since
// that run began, so the run's one time is less than a millisecond off for its last byte.
void PutInRing(uint64_t timeUs, int direction, const uint8_t *bytes, size_t count) {
    while (count > 0) {
        RingRun *last = runsIn > 0 ? &ringRuns[(runsIn - 1) % CAPTURE_RING_RECORDS] : nullptr;
        if (last == nullptr || last->direction != direction || timeUs - last->timeUs >= 1000 ||
            last->length == 0xFFFF || last->firstByte + last->length != bytesIn) {
            RingRun &r = ringRuns[runsIn % CAPTURE_RING_RECORDS];
            r.timeUs = timeUs;
            r.firstByte = bytesIn;
            r.length = 0;
            r.direction = static_cast<uint8_t>(direction);
            ++runsIn;
            last = &r;
        }
        // A run's length has 16 bits, so a long batch is cut: 70000 bytes into a new run give
        // 65535 there, and the loop starts another run for the other 4465.
        size_t n = 0xFFFFu - last->length;
        if (n > count) n = count;
        for (size_t i = 0; i < n; ++i) ringBytes[(bytesIn + i) % CAPTURE_RING_BYTES] = bytes[i];
        bytesIn += n;
        last->length = static_cast<uint16_t>(last->length + n);
        bytes += n;
        count -= n;
    }
}

}  // namespace

void CaptureLinkBytes(int direction, const uint8_t *bytes, size_t count) {
    if (count == 0) return;
    uint64_t now = NowUs();
    if (!clockOriginSet) {
        clockOriginUs = now;
        clockOriginSet = 1;
    }
    PutInRing(now, direction, bytes, count);
    if (writer.file != nullptr) {
        AddCaptureBytes(&writer, now - captureStartUs, direction, bytes, count);
        captureBytes += count;
    }
}

void TickLinkCapture(void) {
    if (writer.file != nullptr) TickCaptureWriter(&writer, NowUs() - captureStartUs);
}

int StartLinkCapture(const char *path) {
    if (writer.file != nullptr) StopLinkCapture();
    captureStartUs = NowUs();
    captureBytes = 0;
    if (OpenCaptureWriter(&writer, path, WallUs()) != 0) {
        capturePath.clear();
        return -1;
    }
    capturePath = path;
    return 0;
}

int StopLinkCapture(void) {
    if (writer.file == nullptr) return 0;
    int e = CloseCaptureWriter(&writer);
    capturePath.clear();
    return e;
}

int GetLinkCaptureStatus(void) { return writer.file != nullptr ? 1 : 0; }
// The pointer is good only until the next start or stop, which changes the string.
const char *GetLinkCapturePath(void) { return capturePath.c_str(); }
// The count outlives its recording: the next start zeroes it, a stop does not.
uint64_t GetLinkCaptureBytes(void) { return captureBytes; }
int GetLinkCaptureError(void) { return writer.file != nullptr ? writer.failed : 0; }

void CopyRecentLinkBytes(int seconds, CaptureData *out) {
    *out = CaptureData();
    out->timed = 1;
    if (seconds > CAPTURE_RING_SECONDS) seconds = CAPTURE_RING_SECONDS;
    const uint64_t now = NowUs();
    const uint64_t from = now > static_cast<uint64_t>(seconds) * 1000000u ? now - seconds * 1000000ull : 0;
    // Bytes numbered below this are overwritten. With 8388708 bytes in, the oldest kept is number
    // 100, and a run starting at 99 is dropped whole.
    const uint64_t oldestByte = bytesIn > CAPTURE_RING_BYTES ? bytesIn - CAPTURE_RING_BYTES : 0;
    uint64_t first = runsIn > CAPTURE_RING_RECORDS ? runsIn - CAPTURE_RING_RECORDS : 0;
    // The oldest runs kept whole and young enough.
    while (first < runsIn) {
        const RingRun &r = ringRuns[first % CAPTURE_RING_RECORDS];
        if (r.firstByte >= oldestByte && r.timeUs >= from) break;
        ++first;
    }
    if (first == runsIn) return;
    const uint64_t baseUs = ringRuns[first % CAPTURE_RING_RECORDS].timeUs;
    // The ring holds no wall times, so the first run's is the present wall time less the run's
    // age.
    out->startWallUs = WallUs() - (now - baseUs);
    for (uint64_t i = first; i < runsIn; ++i) {
        const RingRun &r = ringRuns[i % CAPTURE_RING_RECORDS];
        CaptureRecord c;
        c.timeUs = r.timeUs - baseUs;
        c.offset = static_cast<uint32_t>(out->bytes.size());
        c.length = r.length;
        c.direction = r.direction;
        for (uint32_t k = 0; k < r.length; ++k) out->bytes.push_back(ringBytes[(r.firstByte + k) % CAPTURE_RING_BYTES]);
        out->records.push_back(c);
        (r.direction == CAPTURE_RX ? out->rxBytes : out->txBytes) += r.length;
        out->durationUs = c.timeUs;
    }
}

void ResetLinkCapture(void) {
    StopLinkCapture();
    bytesIn = 0;
    // With no runs counted, neither PutInRing nor a copy looks at an old slot, so the arrays need
    // no clearing.
    runsIn = 0;
    clockOriginSet = 0;
}
