// Arbitrary bytes as "connection-log.txt" through the kept log's reader,
// from memory (no file per input). Run with ASan and UBSan (the fuzz
// preset). Besides crashes it checks that at most 1000 lines are kept, each
// with an empty stamp or one of the form "YYYY-MM-DD HH:MM:SS", and a text
// of one line that fits its room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzMaxLen.h"
#include "hardware/LogHistory.h"

// Inputs up to 1024 bytes unless the run gives its own -max_len: some dozens
// of lines, or up to 1024 empty ones (past the 1000 kept), at a fast pace.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    DefaultMaxLen(argc, argv, "-max_len=1024");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int refused = ReadLogHistoryText(data, size);
    if (refused < 0) std::abort();
    int count = GetLogHistoryCount();
    if (count < 0 || count > LOG_HISTORY_LINES) std::abort();
    for (int i = 0; i < count; ++i) {
        const char *stamp = GetLogHistoryStamp(i), *text = GetLogHistoryText(i);
        if (stamp == nullptr || text == nullptr) std::abort();
        size_t s = std::strlen(stamp);
        if (s != 0 && s != LOG_STAMP_SIZE - 1) std::abort();
        if (s != 0 && (stamp[4] != '-' || stamp[10] != ' ' || stamp[13] != ':')) std::abort();
        if (std::strlen(text) >= LOG_HISTORY_TEXT_SIZE || std::strpbrk(text, "\r\n") != nullptr) std::abort();
    }
    if (GetLogHistoryStamp(count) != nullptr) std::abort();
    return 0;
}
