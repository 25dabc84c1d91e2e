/*
 * Holds the lines in a fixed ring in memory and moves them to and from a text file as a whole.
 * Adding is the one way in, for new messages and for lines read back alike, so the limit, the
 * cutting of long texts and the removal of line breaks apply to both. Every reader goes through
 * At, which turns an age-ordered index into a ring slot.
 */
#include "hardware/LogHistory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct KeptLine {
    char stamp[LOG_STAMP_SIZE];
    char text[LOG_HISTORY_TEXT_SIZE];
};

// A ring: `first` is the oldest of `count` lines.
KeptLine lines[LOG_HISTORY_LINES];
int first;
int count;

// Cuts what does not fit, always terminates, and takes null as an empty text.
void Copy(char *to, size_t size, const char *from) { std::snprintf(to, size, "%s", from ? from : ""); }

const KeptLine *At(int i) {
    if (i < 0 || i >= count) return nullptr;
    return &lines[(first + i) % LOG_HISTORY_LINES];
}

// "YYYY-MM-DD HH:MM:SS" at the start of text.
bool HasStamp(const char *text) {
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    for (int i = 0; shape[i]; ++i) {
        char c = text[i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    return true;
}

}  // namespace

void AddLogHistoryLine(const char *stamp, const char *text) {
    KeptLine *line;
    if (count < LOG_HISTORY_LINES) {
        line = &lines[(first + count) % LOG_HISTORY_LINES];
        ++count;
    } else {
        // A full ring reuses the oldest line's slot, and the next oldest becomes the first.
        line = &lines[first];
        first = (first + 1) % LOG_HISTORY_LINES;
    }
    Copy(line->stamp, sizeof line->stamp, stamp);
    Copy(line->text, sizeof line->text, text);
    // A line break inside a text would split it in the file.
    for (char *c = line->text; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
}

void ClearLogHistory(void) {
    first = 0;
    count = 0;
}

int GetLogHistoryCount(void) { return count; }

const char *GetLogHistoryStamp(int i) {
    const KeptLine *l = At(i);
    return l ? l->stamp : nullptr;
}

const char *GetLogHistoryText(int i) {
    const KeptLine *l = At(i);
    return l ? l->text : nullptr;
}

int WriteLogHistory(const char *path) {
    if (path == nullptr || path[0] == 0) {
        errno = ENOENT;
        return -1;
    }
    char temp[4200];
    std::snprintf(temp, sizeof temp, "%s.new", path);
    std::FILE *f = std::fopen(temp, "w");
    if (!f) return -1;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const KeptLine *l = At(i);
        ok = std::fprintf(f, "%s%s\n", l->stamp, l->text) >= 0;
    }
    ok = std::fflush(f) == 0 && ok;
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (ok) ok = fsync(fileno(f)) == 0;
    // Kept because fclose may change errno.
    int error = errno;
    // fclose stands first so that the file is closed after a failed write too.
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp, path) == 0) return 0;
    if (!ok) errno = error;
    // remove may change errno as well, so the caller's reason is put back after it.
    error = errno;
    std::remove(temp);
    errno = error;
    return -1;
}

int ReadLogHistory(const char *path) {
    std::FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return -1;
    // Only now that the file is open are the old lines given up; a longer file then pushes its own
    // oldest lines out of the ring.
    ClearLogHistory();
    char text[LOG_STAMP_SIZE + LOG_HISTORY_TEXT_SIZE + 2];
    while (std::fgets(text, sizeof text, f)) {
        size_t n = std::strlen(text);
        // The buffer takes 341 characters and the longest line written is 339 with its line break,
        // so a missing break means a foreign overlong line or the file's unterminated last one.
        bool whole = n > 0 && text[n - 1] == '\n';
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
        if (!whole) {
            // The rest of an overlong line is not a line of its own.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        if (HasStamp(text)) {
            char stamp[LOG_STAMP_SIZE];
            std::memcpy(stamp, text, LOG_STAMP_SIZE - 1);
            stamp[LOG_STAMP_SIZE - 1] = 0;
            AddLogHistoryLine(stamp, text + LOG_STAMP_SIZE - 1);
        } else {
            AddLogHistoryLine("", text);
        }
    }
    std::fclose(f);
    return 0;
}
