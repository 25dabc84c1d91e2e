// Arbitrary line bytes into the receive ring; every slot then through the
// header and the splitter. The first byte sets how often the rest is fed
// (1-16 times), so inputs of a few kilobytes still wrap the 35840-byte ring
// and the 512-slot table. Bytes from 0xF0 up, which the ring ignores, also
// finish a slot, as the dispatcher does.
#include <cstddef>
#include <cstdint>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    ResetRxPointers();
    int rounds = data[0] % 16 + 1;
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 1; i < size; ++i) {
            PutRxByte(data[i]);
            if (data[i] >= 0xF0) DeleteRxSentence(0, (data[i] - 0xF0) * 32 + r);
        }
    }
    SentenceFields fields;
    for (int ring = 0; ring < NO_RX_RINGS; ++ring) {
        for (int slot = 0; slot < NO_NMEA_POINTERS; ++slot) {
            const char *header = GetRxSentenceHeader(ring, slot);
            int result = GetRxSentence(ring, slot, &fields);
            // An empty slot has neither a header nor a sentence.
            if ((header == nullptr) != (result == -1)) __builtin_trap();
        }
    }
    GetRxNum();
    return 0;
}
