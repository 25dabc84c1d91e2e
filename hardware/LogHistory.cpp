#include "hardware/LogHistory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/toolkit/KeptFile.h"

namespace {

struct KeptLine {
    char stamp[LOG_STAMP_SIZE];
    char text[LOG_HISTORY_TEXT_SIZE];
};

// A ring: `first` is the oldest of `count` lines.
KeptLine lines[LOG_HISTORY_LINES];
int first;
int count;

// from, cut to size, into to (a line is read back many at a time: no
// formatter).
void Copy(char *to, size_t size, const char *from) {
    size_t n = from ? strnlen(from, size - 1) : 0;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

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
    KeptFileWriter writer{};
    if (BeginKeptFile(&writer, path) == 0)
        for (int i = 0; i < count; ++i) {
            const KeptLine *l = At(i);
            PrintKeptFile(&writer, "%s%s\n", l->stamp, l->text);
        }
    return FinishKeptFile(&writer) == 0 ? 0 : -1;
}

namespace {

// The lines of reader in place of those kept: the count refused, a line
// too long to be one the log writes being refused whole.
int ParseLogHistory(KeptFileReader *reader) {
    ClearLogHistory();
    int refused = 0;
    char text[LOG_STAMP_SIZE - 1 + LOG_HISTORY_TEXT_SIZE];
    for (;;) {
        int n = ReadKeptFileLine(reader, text, sizeof text);
        if (n == KEPT_LINE_END || n == KEPT_LINE_ERROR) break;
        bool stamped = n >= 0 && HasStamp(text);
        if (n == KEPT_LINE_REFUSED || (!stamped && n >= LOG_HISTORY_TEXT_SIZE)) {
            ++refused;
            continue;
        }
        if (stamped) {
            char stamp[LOG_STAMP_SIZE];
            std::memcpy(stamp, text, LOG_STAMP_SIZE - 1);
            stamp[LOG_STAMP_SIZE - 1] = 0;
            AddLogHistoryLine(stamp, text + LOG_STAMP_SIZE - 1);
        } else {
            AddLogHistoryLine("", text);
        }
    }
    return refused;
}

}  // namespace

int ReadLogHistory(const char *path, int *refused) {
    if (refused) *refused = 0;
    KeptFileReader reader;
    int result = OpenKeptFile(&reader, path);
    if (result != KEPT_FILE_OK) return result;
    int n = ParseLogHistory(&reader);
    CloseKeptFile(&reader);
    if (refused) *refused = n;
    return 0;
}

int ReadLogHistoryText(const void *data, size_t size) {
    KeptFileReader reader;
    OpenKeptText(&reader, data, size);
    return ParseLogHistory(&reader);
}
