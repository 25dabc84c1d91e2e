// Measurements, not tests, of the timed capture:
// - the cost of one received byte as the port's reads hand it over (the
//   ring of the last ten minutes and, while recording, the file written a
//   chunk a second), at 115200 bit/s's pace of about 11.5 bytes a
//   millisecond on the fake clock;
// - reading a ten-minute capture of a 115200 bit/s link back (6.9 MB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/toolkit/ToolkitTest.h"
#include "link/CaptureFile.h"
#include "link/LinkCapture.h"

namespace {

std::string TempPath(const char *name) {
    const char *dir = std::getenv("QD_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

void ByteByByte(benchmark::State &state, bool recording) {
    ToolkitUseFakeClock(100.0);
    ResetLinkCapture();
    const std::string path = TempPath("bench.qdcap");
    if (recording) StartLinkCapture(path.c_str());
    const uint8_t sentence[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    size_t at = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        CaptureLinkBytes(CAPTURE_RX, &sentence[at], 1);
        at = (at + 1) % (sizeof sentence - 1);
        if (++bytes % 12 == 0) {
            ToolkitAdvanceClock(1.0);
            TickLinkCapture();
        }
    }
    state.SetBytesProcessed(bytes);
    StopLinkCapture();
    std::remove(path.c_str());
    ToolkitUseRealClock();
}

void BM_ReceivedByteIntoTheRing(benchmark::State &state) { ByteByByte(state, false); }
void BM_ReceivedByteRecorded(benchmark::State &state) { ByteByByte(state, true); }

void BM_ReadTenMinutesAt115200(benchmark::State &state) {
    const std::string path = TempPath("ten.qdcap");
    static CaptureWriter w;
    OpenCaptureWriter(&w, path.c_str(), 0);
    const uint8_t block[173] = {'$'};
    // A 15 ms tick's worth at a time, for ten minutes.
    for (uint64_t t = 0; t < 600000000ull; t += 15000) AddCaptureBytes(&w, t, CAPTURE_RX, block, sizeof block);
    CloseCaptureWriter(&w);
    static CaptureData c;
    for (auto _ : state) {
        ReadCaptureFile(path.c_str(), &c);
        benchmark::DoNotOptimize(c.rxBytes);
    }
    state.counters["MB"] = c.rxBytes / 1e6;
    state.counters["records"] = static_cast<double>(c.records.size());
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ReceivedByteIntoTheRing);
BENCHMARK(BM_ReceivedByteRecorded);
BENCHMARK(BM_ReadTenMinutesAt115200)->Unit(benchmark::kMillisecond);
