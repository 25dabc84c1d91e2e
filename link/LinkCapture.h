// The link's bytes with their times: the serial port's reads and writes
// (link/Comms) come here as they happen. The last ten minutes are kept in
// a fixed ring while the program runs (for the support capsule), and a
// timed capture (link/CaptureFile) is written as it goes while one is
// being recorded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/CaptureFile.h"

enum {
    CAPTURE_RING_SECONDS = 600,
    CAPTURE_RING_BYTES = 8 * 1024 * 1024,
    CAPTURE_RING_RECORDS = 262144,
};

// From link/Comms: bytes read from or written to the port.
void CaptureLinkBytes(int direction, const uint8_t *bytes, size_t count);
// Idle tick: a recording's chunk goes to its file once it holds a second.
void TickLinkCapture(void);

// Recording to a capture file: 0, or -1 (errno tells).
int StartLinkCapture(const char *path);
// 0, or the errno of the first failed write.
int StopLinkCapture(void);
int GetLinkCaptureStatus(void);  // 1 while recording
// The file being recorded ("" when none), and its bytes so far.
const char *GetLinkCapturePath(void);
uint64_t GetLinkCaptureBytes(void);
// errno of a write that failed since the recording started, else 0.
int GetLinkCaptureError(void);

// What the ring holds of the last seconds (at most CAPTURE_RING_SECONDS),
// times from the first byte it gives.
void CopyRecentLinkBytes(int seconds, CaptureData *out);
// Start-up: the ring emptied, nothing recorded.
void ResetLinkCapture(void);
