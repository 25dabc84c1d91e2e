// The connection log kept: its last 1000 lines, each with the date and time
// it was added, across runs. The lines live in a text file of the program
// directory between runs and can be written to any file for the user
// ("Save log..."). One line of the file: "YYYY-MM-DD HH:MM:SS" and the
// line's text, which begins with a blank as every log line does.
#pragma once

#include <cstddef>

enum {
    LOG_HISTORY_LINES = 1000,
    LOG_HISTORY_TEXT_SIZE = 320,  // longer texts added are kept cut short
    LOG_STAMP_SIZE = 20,          // "YYYY-MM-DD HH:MM:SS" and its terminator
};

// Adds a line; the oldest goes once 1000 are kept.
void AddLogHistoryLine(const char *stamp, const char *text);
void ClearLogHistory(void);
int GetLogHistoryCount(void);
// Line i, 0 the oldest: its stamp and text, or null when out of range.
const char *GetLogHistoryStamp(int i);
const char *GetLogHistoryText(int i);
// Writes every line kept, oldest first, into path, through a file beside it
// that then takes its place: 0, or -1 (errno tells why; the old file stays).
int WriteLogHistory(const char *path);
// Replaces the lines kept with the last 1000 lines of path: 0, or a
// KEPT_FILE_ result (app/toolkit/KeptFile) when it is not read (no file,
// not a regular file, a read error; the lines kept then stay). Lines without
// a stamp are kept with an empty one; a line longer than a stamp and a text
// is refused whole, and *refused (when given) counts those.
int ReadLogHistory(const char *path, int *refused = nullptr);
// The same from the bytes of such a file: the count of lines refused.
int ReadLogHistoryText(const void *data, size_t size);
