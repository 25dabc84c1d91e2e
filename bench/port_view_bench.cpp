// Rebuilding the port status view: the newest 60 sentences of a full ring.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "link/BufferHandler.h"
#include "support/FreshState.h"

namespace {

// Cycles through the four samples, so the ring takes in 400 sentences, 100 of each, byte by byte
// as from a port. FreshBuffers comes first so that nothing left by an earlier run is counted.
void FillRing(void) {
    FreshBuffers();
    const char *samples[] = {
        "$GPRMC,091230.36,A,5048.7196,N,00118.6292,W,6.2,128.0,010624,2.1,W,A*33\r\n",
        "$GPGGA,091230.00,5048.7200,N,00118.6300,W,1,09,0.9,9.0,M,47.0,M,,*7C\r\n",
        "$WIMWV,40.0,R,14.0,N,A*22\r\n",
        "!AIVDM,1,1,,B,15RTgt0PAso;90TKcjM8h6g208CQ,0*49\r\n",
    };
    for (int i = 0; i < 400; ++i)
        for (const char *p = samples[i % 4]; *p; ++p) PutRxByte(static_cast<unsigned char>(*p));
}

void BM_RebuildPortStatusView(benchmark::State &state) {
    FillRing();
    size_t length = 0;
    // The ring is filled once, outside the timed loop, so each pass rebuilds the same text.
    for (auto _ : state) {
        const char *text = GetRxNmeaBoxAsString(0, 60, 1);
        benchmark::DoNotOptimize(text);
        length = text ? std::char_traits<char>::length(text) : 0;
    }
    state.counters["characters"] = static_cast<double>(length);
}
BENCHMARK(BM_RebuildPortStatusView);

}  // namespace
