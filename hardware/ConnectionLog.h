// The connection-status log: a line for every exchange with the unit and
// every fault on the way, newest on top, at most 22 kept, on the
// connection status panel. A log that has had no new line for 90 s is
// cleared.
#pragma once

// One line; callers pass the whole text, which begins with a blank
// (" Port Config Received").
void AddToConnStatusBox(const char *text);
// A run without a window also hands each line to echo (nullptr: none).
void SetConnectionLogEcho(void (*echo)(const char *text));
// Empties the log; a blank line stays below the lines added afterwards.
void ClearConnStatusBox(void);
// Clears the log when it has had no new line for more than 90 s. The clear
// does not renew the time of the last line, so an idle log is cleared at
// every call; that changes nothing on screen.
void ClearIdleConnStatusBox(void);
// Start-up: no lines counted, no line added yet.
void ResetConnectionLog(void);
