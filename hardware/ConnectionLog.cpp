/*
 * Puts each connection message in two places: the log box of the connection panel, newest at index
 * 0 with its time of day, and the log history, which is read from and written to a file and takes
 * the full date stamp. AddToConnStatusBox feeds both and notes when the last line came, which
 * ClearIdleConnStatusBox measures against. Clearing empties the view and its line count but leaves
 * the history alone.
 */
#include "hardware/ConnectionLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/KeptFile.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/LogHistory.h"
#include "link/Timers.h"

namespace {
void (*logEcho)(const char *);

enum {
    LOG_LINES = 22,
    IDLE_CLEAR_SECONDS = 90,
    TIME_OF_DAY_LENGTH = 8,  // "HH:MM:SS" before each line of the view
    VIEW_LINE_SIZE = LOG_HISTORY_TEXT_SIZE + TIME_OF_DAY_LENGTH,
};

int logLineCount;
uint32_t lastLogSeconds;
long long (*logClock)(void);

// "HH:MM:SS" at the start of a view line.
bool StartsWithTimeOfDay(const char *text) {
    static const char shape[] = "dd:dd:dd";
    // A text shorter than the shape fails at its terminator, so nothing past its end is read.
    for (int i = 0; shape[i]; ++i) {
        char c = text[i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    return true;
}

void KeptLogPath(char *path, size_t size) {
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    std::snprintf(path, size, "%s/connection-log.txt", dir);
}

}  // namespace

void SetConnectionLogEcho(void (*echo)(const char *text)) { logEcho = echo; }

void AddToConnStatusBox(const char *text) {
    if (logEcho) logEcho(text);
    int previous = logLineCount;
    logLineCount = previous + 1;
    // The count runs on past 22. The 23rd message finds previous at 22, so index 21, the oldest
    // message, goes before the insert and 22 remain. A blank line left by a clear is not counted
    // and stays below them.
    if (previous > LOG_LINES - 1) DeleteTextBoxLine(_KMXConnex, KMXCONNEX_LOG, LOG_LINES - 1);
    std::time_t now = logClock ? static_cast<std::time_t>(logClock()) : std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[LOG_STAMP_SIZE] = "";
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Ten characters of date and one blank make the offset 11 into the stamp; the text brings its
    // own blank after the time.
    static char line[VIEW_LINE_SIZE];
    // The date is the kept log's; the view shows the time of day.
    std::snprintf(line, sizeof line, "%s%s", stamp + 11, text ? text : "");
    InsertTextBoxLine(_KMXConnex, KMXCONNEX_LOG, 0, line);
    AddLogHistoryLine(stamp, text);
    lastLogSeconds = GetSeconds();
}

int GetConnStatusMessage(int line, char *text, int size) {
    static char shown[VIEW_LINE_SIZE];
    if (size <= 0) return -1;
    text[0] = 0;
    int lines = 0;
    GetNumTextBoxLines(_KMXConnex, KMXCONNEX_LOG, &lines);
    if (line < 0 || line >= lines) return -1;
    if (GetTextBoxLine(_KMXConnex, KMXCONNEX_LOG, line, shown, sizeof shown) != 0) return -1;
    // A line without a time, such as the blank one a clear leaves, is returned whole.
    std::snprintf(text, static_cast<size_t>(size), "%s",
                  StartsWithTimeOfDay(shown) ? shown + TIME_OF_DAY_LENGTH : shown);
    return 0;
}

void LoadKeptConnectionLog(void) {
    char path[MAX_PATHNAME_LEN + 32];
    KeptLogPath(path, sizeof path);
    int refused = 0;
    int result = ReadLogHistory(path, &refused);
    if (result != 0) {
        // Every failed read leaves the history empty; only a missing file goes unreported.
        ClearLogHistory();
        if (result != KEPT_FILE_NONE)
            std::fprintf(stderr, "quaydesk: %s %s; the kept log starts empty\n", path, KeptFileResultText(result));
    } else if (refused > 0) {
        std::fprintf(stderr, "quaydesk: %s: %d line%s too long for the log; ignored\n", path, refused,
                     refused == 1 ? "" : "s");
    }
}

int SaveKeptConnectionLog(void) {
    char path[MAX_PATHNAME_LEN + 32];
    KeptLogPath(path, sizeof path);
    if (WriteLogHistory(path) == 0) return 0;
    std::fprintf(stderr, "quaydesk: the connection log was not kept (%s: %s)\n", path, std::strerror(errno));
    return -1;
}

void SetConnectionLogClock(long long (*clock)(void)) { logClock = clock; }

void ClearConnStatusBox(void) {
    ResetTextBox(_KMXConnex, KMXCONNEX_LOG, " ");
    logLineCount = 0;
}

void ClearIdleConnStatusBox(void) {
    if (GetSeconds() - lastLogSeconds > IDLE_CLEAR_SECONDS) ClearConnStatusBox();
}

void ResetConnectionLog(void) {
    lastLogSeconds = 0;
    logLineCount = 0;
}
