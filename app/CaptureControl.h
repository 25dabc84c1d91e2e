// Timed captures from the user's side: File > Record capture... and
// File > Open capture..., and the Playback menu that plays an opened
// capture through the receive path as it happened. While a capture plays
// the serial port is closed (it is opened again when the capture is
// closed) and nothing is sent.
#pragma once

#include <cstdint>

void RegisterCaptureControl(void);
// Start-up: the menu's marks; shutdown: a recording is finished.
void InitCaptureControl(void);
void CloseCaptureControl(void);

// The port handler's work while a capture plays: what the program would
// send is dropped, the due received bytes go to the receive ring.
void PlayCaptureTick(void);

// Opens a capture (or a spool file) and starts playing it at 1x; 0, or
// -1 (the reason shown).
int StartCapturePlayback(const char *path);
// The same for a capture the player has opened from memory.
void StartCapturePlaybackOpened(void);
void StopCapturePlayback(void);

// The service panel's position slider and time, while it is shown.
void ShowCapturePosition(void);
int CapturePositionCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

void MenuFileRecordCapture(int menuBar, int menuItem, void *callbackData, int panel);
void MenuFileOpenCapture(int menuBar, int menuItem, void *callbackData, int panel);
void MenuPlaybackControl(int menuBar, int menuItem, void *callbackData, int panel);
