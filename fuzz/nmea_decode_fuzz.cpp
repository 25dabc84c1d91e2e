// Arbitrary bytes as received lines (split at LF, each cut as the monitor's
// record cuts it) through the field decoder, the lines taken together as
// the parts of one AIS message. Besides crashes it checks that every field
// the decoder writes is terminated within its size and that a result is
// one of the decoder's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzMaxLen.h"
#include "link/NmeaDecode.h"
#include "link/SentenceLog.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    DefaultMaxLen(argc, argv, "-max_len=1300");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static char text[MAX_AIS_PARTS][SENTENCE_LOG_TEXT + 1];
    const char *lines[MAX_AIS_PARTS];
    int count = 0;
    size_t at = 0;
    while (at < size && count < MAX_AIS_PARTS) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        size_t n = end - at < SENTENCE_LOG_TEXT ? end - at : SENTENCE_LOG_TEXT;
        std::memcpy(text[count], data + at, n);
        text[count][n] = 0;
        lines[count] = text[count];
        ++count;
        at = end + 1;
    }
    if (count == 0) return 0;
    static DecodedSentence d;
    DecodeResult r = DecodeSentence(lines, count, &d);
    if (r != DECODE_LAYOUT && r != DECODE_BY_NUMBER && r != DECODE_INCOMPLETE && r != DECODE_NOT_SENTENCE) std::abort();
    if (d.fieldCount < 0 || d.fieldCount > MAX_DECODED_FIELDS) std::abort();
    if (std::memchr(d.title, 0, sizeof d.title) == nullptr) std::abort();
    for (int i = 0; i < d.fieldCount; ++i) {
        const DecodedField &f = d.field[i];
        if (!std::memchr(f.name, 0, sizeof f.name) || !std::memchr(f.value, 0, sizeof f.value) ||
            !std::memchr(f.unit, 0, sizeof f.unit))
            std::abort();
    }
    int parts, part, id;
    if (ReadAisFragment(lines[0], &parts, &part, &id) == 0 && (part < 1 || part > parts)) std::abort();
    return 0;
}
