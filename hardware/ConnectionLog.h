// The connection-status log: a line for every exchange with the unit and
// every fault on the way, newest on top, at most 22 kept, on the
// connection status panel. A log that has had no new line for 90 s is
// cleared.
#pragma once

// One line; callers pass the whole text, which begins with a blank
// (" Port Config Received"). The view shows it after the time of day it
// was added ("14:02:51 Port Config Received"); the kept log
// (hardware/LogHistory) takes it with the date.
void AddToConnStatusBox(const char *text);
// Line `line` of the view (0 the newest) without its time of day: the text
// as it was added. 0, or -1 when there is no such line.
int GetConnStatusMessage(int line, char *text, int size);
// The kept log between runs: "connection-log.txt" in the program directory,
// read at start and written at the end.
void LoadKeptConnectionLog(void);
int SaveKeptConnectionLog(void);  // 0, or -1 when it could not be written
// Tests only: the clock the time stamps are taken from (seconds since
// 1970); null for the system's.
void SetConnectionLogClock(long long (*clock)(void));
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
