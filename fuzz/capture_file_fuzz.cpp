// Arbitrary capture file contents read as File > Open capture... reads
// them, then played through at the fastest speed and by steps. Besides
// crashes it checks that every record lies inside the bytes read, that the
// times never run backwards, and that playing gives exactly the received
// bytes, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzMaxLen.h"
#include "link/CaptureFile.h"
#include "link/CapturePlayer.h"

namespace {

std::string played;
void Put(int b) { played.push_back(static_cast<char>(b)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    DefaultMaxLen(argc, argv, "-max_len=4096");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static CaptureData capture;
    if (ReadCaptureBytes(data, size, &capture) != 0) return 0;
    std::string rx;
    uint64_t last = 0;
    for (const CaptureRecord &r : capture.records) {
        if (static_cast<size_t>(r.offset) + r.length > capture.bytes.size()) std::abort();
        if (capture.timed && r.timeUs < last) std::abort();
        last = r.timeUs;
        if (r.direction == CAPTURE_RX)
            rx.append(reinterpret_cast<const char *>(capture.bytes.data()) + r.offset, r.length);
    }
    OpenCapturePlaybackData(capture, "fuzz");
    played.clear();
    // The first half by steps, the rest at once.
    for (int i = 0; i < 8; ++i) StepCapturePlayback(Put);
    SetCapturePlaybackPaused(0);
    SetCapturePlaybackSpeed(PLAY_SPEED_FASTEST);
    while (!GetCapturePlaybackEnded()) PlayDueCaptureBytes(1, Put, 1u << 20);
    if (played != rx) std::abort();
    CloseCapturePlayback();
    return 0;
}
