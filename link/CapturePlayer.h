// Playback of a capture as it happened: its received bytes go to the
// receive path at their recorded times, scaled by the speed (1x, 2x, 10x)
// or as fast as the receive path takes them. What was sent is never
// played. Paused, the player moves on only when stepped, one sentence at
// a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/CaptureFile.h"

enum {
    PLAY_SPEED_FASTEST = 0,     // as fast as the receive path takes the bytes
    PLAY_FASTEST_BYTES = 8192,  // bytes a tick at that speed
    PLAY_FASTEST_US = 1000000,  // and at most this much of the capture's time
};

// 0, -1 when the file cannot be read (errno tells), -2 when it is not a
// capture this program reads.
int OpenCapturePlayback(const char *path);
// The same from a capture in memory (a support capsule's).
void OpenCapturePlaybackData(const CaptureData &capture, const char *name);
void CloseCapturePlayback(void);
int GetCapturePlaybackStatus(void);  // 1 while a capture is open for playback
const CaptureData *GetPlayedCapture(void);
const char *GetPlayedCaptureName(void);

// 1, 2 or 10 (times the recorded pace), or PLAY_SPEED_FASTEST.
void SetCapturePlaybackSpeed(int speed);
int GetCapturePlaybackSpeed(void);
void SetCapturePlaybackPaused(int paused);
int GetCapturePlaybackPaused(void);
// Moves the position to timeUs into the capture; nothing before it is
// played again.
void SeekCapturePlayback(uint64_t timeUs);
uint64_t GetCapturePlaybackPosition(void);  // microseconds into the capture
int GetCapturePlaybackEnded(void);          // 1 once every byte has been played
// The received bytes from the position to the end; 0 when none is open.
uint64_t GetCapturePlaybackBytesLeft(void);

// The received bytes due at nowUs (the toolkit's clock, microseconds),
// at most max of them, to put(byte). Paused, none. The count given.
size_t PlayDueCaptureBytes(uint64_t nowUs, void (*put)(int byte), size_t max);
// Paused: the bytes up to and including the next line end.
size_t StepCapturePlayback(void (*put)(int byte));
// "Playback of FILE, 01:23 of 10:00, 1\xD7" in Latin-1 (static, until the
// next call).
const char *CapturePlaybackStatusText(void);
