#include "link/CapturePlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/Timers.h"

namespace {

CaptureData capture;
std::string name;
int open;
int speed = 1;
int paused;
// Where the player is: the next record and byte within it, and the time
// into the capture it has reached.
size_t nextRecord;
uint32_t nextByte;
uint64_t positionUs;
uint64_t rxLeft;  // received bytes from the next one on
uint64_t lastNowUs;
int clockRunning;  // lastNowUs is set
// The session's clock while the capture plays is its position from here:
// moved on a seek so that the clock never runs backwards.
uint32_t sessionBaseMs;

uint32_t PlayedSessionMs(void) { return sessionBaseMs + static_cast<uint32_t>(positionUs / 1000u); }

void SkipSent(void) {
    while (nextRecord < capture.records.size() && capture.records[nextRecord].direction != CAPTURE_RX) {
        ++nextRecord;
        nextByte = 0;
    }
}

void CountBytesLeft(void) {
    rxLeft = 0;
    for (size_t i = nextRecord; i < capture.records.size(); ++i)
        if (capture.records[i].direction == CAPTURE_RX) rxLeft += capture.records[i].length;
    rxLeft -= nextRecord < capture.records.size() ? nextByte : 0;
}

void Start(void) {
    sessionBaseMs = GetMilliseconds();
    SetSessionClock(PlayedSessionMs);
    open = 1;
    paused = 0;
    speed = 1;
    nextRecord = 0;
    nextByte = 0;
    positionUs = 0;
    clockRunning = 0;
    SkipSent();
    CountBytesLeft();
}

// The bytes of the next records up to (and with) a line end when
// toLineEnd, else those due at positionUs; at most max.
size_t Take(void (*put)(int), size_t max, bool toLineEnd) {
    size_t n = 0;
    while (n < max && nextRecord < capture.records.size()) {
        const CaptureRecord &r = capture.records[nextRecord];
        if (!toLineEnd && r.timeUs > positionUs) break;
        if (r.length == 0) {  // holds no byte to play
            ++nextRecord;
            nextByte = 0;
            SkipSent();
            continue;
        }
        uint8_t b = capture.bytes[r.offset + nextByte];
        put(b);
        ++n;
        --rxLeft;
        if (++nextByte >= r.length) {
            ++nextRecord;
            nextByte = 0;
            SkipSent();
        }
        if (toLineEnd && b == '\n') {
            if (positionUs < r.timeUs) positionUs = r.timeUs;
            break;
        }
        if (toLineEnd && positionUs < r.timeUs) positionUs = r.timeUs;
    }
    return n;
}

}  // namespace

int OpenCapturePlayback(const char *path) {
    CloseCapturePlayback();
    int r = ReadCaptureFile(path, &capture);
    if (r != 0) {
        capture = CaptureData();
        return r;
    }
    const char *slash = std::strrchr(path, '/');
    name = slash != nullptr ? slash + 1 : path;
    Start();
    return 0;
}

void OpenCapturePlaybackData(const CaptureData &data, const char *shownName) {
    CloseCapturePlayback();
    capture = data;
    name = shownName;
    Start();
}

void CloseCapturePlayback(void) {
    if (open) SetSessionClock(nullptr);
    open = 0;
    capture = CaptureData();
    name.clear();
}

int GetCapturePlaybackStatus(void) { return open; }
const CaptureData *GetPlayedCapture(void) { return &capture; }
const char *GetPlayedCaptureName(void) { return name.c_str(); }

void SetCapturePlaybackSpeed(int s) { speed = (s == 1 || s == 2 || s == 10) ? s : PLAY_SPEED_FASTEST; }
int GetCapturePlaybackSpeed(void) { return speed; }

void SetCapturePlaybackPaused(int p) {
    paused = p ? 1 : 0;
    // The time paused is not played through afterwards.
    clockRunning = 0;
}
int GetCapturePlaybackPaused(void) { return paused; }

void SeekCapturePlayback(uint64_t timeUs) {
    if (timeUs > capture.durationUs) timeUs = capture.durationUs;
    const uint32_t sessionMs = PlayedSessionMs();
    positionUs = timeUs;
    sessionBaseMs = sessionMs - static_cast<uint32_t>(positionUs / 1000u);
    nextByte = 0;
    nextRecord = 0;
    // The first record at or after the time.
    size_t lo = 0, hi = capture.records.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (capture.records[mid].timeUs < timeUs)
            lo = mid + 1;
        else
            hi = mid;
    }
    nextRecord = lo;
    SkipSent();
    CountBytesLeft();
    clockRunning = 0;
}

uint64_t GetCapturePlaybackPosition(void) { return positionUs; }

int GetCapturePlaybackEnded(void) { return open && nextRecord >= capture.records.size() ? 1 : 0; }

uint64_t GetCapturePlaybackBytesLeft(void) { return open ? rxLeft : 0; }

size_t PlayDueCaptureBytes(uint64_t nowUs, void (*put)(int), size_t max) {
    if (!open || paused) return 0;
    if (!clockRunning) {
        lastNowUs = nowUs;
        clockRunning = 1;
    }
    const uint64_t elapsed = nowUs - lastNowUs;
    lastNowUs = nowUs;
    if (speed == PLAY_SPEED_FASTEST) {
        if (max > PLAY_FASTEST_BYTES) max = PLAY_FASTEST_BYTES;
        // What fits, whatever its time, up to a second of the capture: the
        // session's clock then moves at most a second between two passes of
        // the dispatch, whose byte counts and rates are of whole seconds.
        positionUs = std::min<uint64_t>(capture.durationUs, positionUs + PLAY_FASTEST_US);
        size_t n = Take(put, max, false);
        if (nextRecord < capture.records.size() && capture.records[nextRecord].timeUs < positionUs)
            positionUs = capture.records[nextRecord].timeUs;
        return n;
    }
    positionUs += elapsed * static_cast<uint64_t>(speed);
    if (positionUs > capture.durationUs) positionUs = capture.durationUs;
    return Take(put, max, false);
}

size_t StepCapturePlayback(void (*put)(int)) {
    if (!open) return 0;
    return Take(put, static_cast<size_t>(-1), true);
}

const char *CapturePlaybackStatusText(void) {
    static char text[400];
    auto clock = [](uint64_t us, char *out, size_t size) {
        unsigned long s = static_cast<unsigned long>(us / 1000000u);
        if (s >= 3600)
            std::snprintf(out, size, "%lu:%02lu:%02lu", s / 3600, (s / 60) % 60, s % 60);
        else
            std::snprintf(out, size, "%02lu:%02lu", s / 60, s % 60);
    };
    char at[32], of[32];
    clock(positionUs, at, sizeof at);
    clock(capture.durationUs, of, sizeof of);
    char pace[32];
    if (speed == PLAY_SPEED_FASTEST)
        std::snprintf(pace, sizeof pace, "fastest");
    else
        std::snprintf(pace, sizeof pace, "%d\xD7", speed);
    std::snprintf(text, sizeof text, "Playback of %s, %s of %s, %s%s", name.c_str(), at, of, pace,
                  paused ? ", paused" : "");
    return text;
}
