// Measurements, not tests, of the settings and spool files:
// - writing the configuration file as at exit, flush to disk included, in a
//   folder on the disk (QD_BENCH_DIR, default the current folder);
// - the pace of a playback of a 60 s file (230400 bytes) through the idle
//   timer on the real clock, against 3840 bytes per second;
// - recording of continuous input at 115200 bit/s over a pseudo-terminal for
//   20 s: every byte sent must be in the spool file, in order.
// Run them through scripts/measure_spool_files.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "settings/FileHandler.h"
#include "settings/SpoolFile.h"
#include "ui/WindowLibrary.h"

namespace {

// The port number that stands for the pseudo-terminal: the recording benchmark ties it to the
// terminal's path with SetSerialDevicePath, then opens the same number.
constexpr int kPort = 201;

// An unset variable and an empty one both give the current folder.
std::string BenchDir(void) {
    const char *dir = std::getenv("QD_BENCH_DIR");
    return dir && *dir ? dir : ".";
}

// Every benchmark calls this first, and the work is done once per process. The flag is set only at
// the end, so after a failed panel load the next benchmark tries again.
bool StartToolkit(void) {
    static bool started = false;
    if (started) return true;
    // The last argument 0 keeps a platform the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char arg0[] = "spool_file_bench";
    static char *argv[] = {arg0, nullptr};
    InitCVIRTE(1, argv);
    RegisterQuaydeskModules();
    if (LoadQuaydeskPanels() != 0) return false;
    SetProjectDir(BenchDir().c_str());
    ToolkitScriptPopups(true);
    started = true;
    return true;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_WriteConfigFileWithFlush(benchmark::State &state) {
    if (!StartToolkit()) {
        state.SkipWithError("panels did not load");
        return;
    }
    OpenQuaydesk();
    CompleteWindowPlaces();  // as at exit, before the file is written
    const std::string path = BenchDir() + "/bench-Quaydesk.ini";
    // The library reports the mean over the iterations, so the slowest single write is kept by
    // hand.
    double worst = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (WriteConfigFile(path.c_str()) != 0) {
            state.SkipWithError(GetConfigFileError());
            break;
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > worst) worst = ms;
    }
    state.counters["worst_ms"] = worst;
    unlink(path.c_str());
}
BENCHMARK(BM_WriteConfigFileWithFlush)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PlaybackPace(benchmark::State &state) {
    if (!StartToolkit()) {
        state.SkipWithError("panels did not load");
        return;
    }
    OpenQuaydesk();
    const long size = 60 * 3840;
    const std::string path = BenchDir() + "/bench-playback.rso";
    {
        std::string line = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        // Whole 67-byte sentences are added until the size is reached, then the excess is cut:
        // 3439 of them make 230413 bytes, so the last one loses 13. The exact size matters because
        // the pace is worked out from it.
        std::string bytes;
        while (static_cast<long>(bytes.size()) < size) bytes += line;
        bytes.resize(static_cast<size_t>(size));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // playback opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    for (auto _ : state) {
        // The answer is queued before the callback runs, since the callback asks for the file name
        // during the call.
        ToolkitQueuePopupAnswer({1, path});
        PlaybackNMEAFileCallback(_Simulate, SIMULATE_PLAYBACK, EVENT_COMMIT, nullptr, 0, 0);
        if (GetPlayNMEAFileStatus() == 0) {
            state.SkipWithError("playback did not start");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        // Playback advances only while events are processed here. The sleep keeps the loop from
        // taking a whole processor and adds about a millisecond to the measured end.
        while (GetPlayNMEAFileStatus() != 0) {
            ProcessSystemEvents();
            usleep(1000);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double pace = static_cast<double>(size) / seconds;
        state.counters["seconds"] = seconds;
        state.counters["bytes_per_s"] = pace;
        // Negative means too slow: 64 s for the file gives 3600 bytes per second, a deviation of
        // -6.25.
        state.counters["deviation_pct"] = 100.0 * (pace - 3840.0) / 3840.0;
    }
    unlink(path.c_str());
}
BENCHMARK(BM_PlaybackPace)->Iterations(1)->Unit(benchmark::kSecond);

// The checksum is the XOR of the body alone, without "$" and "*": "AB" gives 41 xor 42 = 03 in
// hex, so "$AB*03" and the line end. An XOR of bytes stays below 256, so two digits are enough.
std::string Framed(const std::string &body) {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char hex[8];
    std::snprintf(hex, sizeof hex, "*%02X\r\n", sum);
    return "$" + body + hex;
}

// The program's own requests (PQVRR...) are recorded too; they are taken
// out before the comparison with what the far side sent.
std::string WithoutRequests(const std::string &spool) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t at = spool.find("$PQVRR", pos);
        if (at == std::string::npos) break;
        out.append(spool, pos, at - pos);
        size_t end = spool.find("\r\n", at);
        pos = end == std::string::npos ? spool.size() : end + 2;
    }
    out.append(spool, pos, std::string::npos);
    return out;
}

// A second thread plays the far side on the master end while this thread runs the program's event
// loop, which does the receiving and recording. The pattern, the count of bytes due and the final
// comparison all rest on the far side sending without regard to how busy the program is.
void BM_RecordAt115200(benchmark::State &state) {
    if (!StartToolkit()) {
        state.SkipWithError("panels did not load");
        return;
    }
    OpenQuaydesk();
    const double seconds = 20.0;
    const double bytesPerSecond = 11520.0;
    std::string pattern;
    for (int ch = 1; ch <= 4; ++ch) {
        pattern += Framed("PQVRICI," + std::to_string(ch));
        pattern += Framed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        pattern += Framed("WIMWV,214.8,R,0.1,K,A");
    }
    const std::string path = BenchDir() + "/bench-record.rso";
    for (auto _ : state) {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        SetSerialDevicePath(kPort, ptsname(master));
        InitialiseComms();
        if (GetAutoBaudMode()) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
        if (OpenCommPort(0, kPort, 7, OPEN_AS_USER) != 0) {
            state.SkipWithError("port did not open");
            return;
        }
        ToolkitQueuePopupAnswer({1, path});
        RecordNMEAFileCallback(_Simulate, SIMULATE_RECORD, EVENT_COMMIT, nullptr, 0, 0);
        std::string sent;
        // Tells the event loop below that the writer has finished; "sent" itself is read only
        // after the join.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            size_t pos = 0;
            long written = 0;
            auto start = std::chrono::steady_clock::now();
            for (;;) {
                double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (t >= seconds) break;
                // The amount due comes from the elapsed time, not from the number of sleeps, so a
                // late wake-up is made good: after 0.5 s, 5760 bytes are due whatever happened
                // before.
                long due = static_cast<long>(t * bytesPerSecond);
                while (written < due) {
                    size_t n = pattern.size() - pos;
                    // A write stops at the end of the pattern or at the amount due, whichever
                    // comes first.
                    if (static_cast<long>(n) > due - written) n = static_cast<size_t>(due - written);
                    ssize_t w = write(master, pattern.data() + pos, n);
                    // After a failed write the count is unchanged, so the same bytes are tried
                    // again after the sleep.
                    if (w <= 0) break;
                    // Only bytes the terminal accepted are noted, so a short write is not counted
                    // as a loss.
                    sent.append(pattern, pos, static_cast<size_t>(w));
                    written += w;
                    pos = (pos + static_cast<size_t>(w)) % pattern.size();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            done = true;
        });
        while (!done) {
            ProcessSystemEvents();
            usleep(500);
        }
        writer.join();
        // Bytes still on their way when the writer ends get half a second to reach the spool file
        // before recording stops.
        double drainEnd = Timer() + 0.5;
        while (Timer() < drainEnd) {
            ProcessSystemEvents();
            usleep(500);
        }
        // The same callback that started the recording now ends it, before the file is read back.
        RecordNMEAFileCallback(_Simulate, SIMULATE_RECORD, EVENT_COMMIT, nullptr, 0, 0);
        // The program's end is closed before the master; the other order would hang up the line
        // under an open port.
        CloseComms();
        close(master);
        std::string recorded = WithoutRequests(ReadFile(path));
        // Length of the common beginning. Everything after the first difference counts as lost or
        // changed: with 1000 bytes sent, 999 recorded and 400 alike, the counters show 600 lost
        // and 599 extra. Both are zero only for an exact match.
        size_t same = 0;
        while (same < sent.size() && same < recorded.size() && sent[same] == recorded[same]) ++same;
        state.counters["sent_bytes"] = static_cast<double>(sent.size());
        state.counters["recorded_bytes"] = static_cast<double>(recorded.size());
        state.counters["lost_or_changed_bytes"] = static_cast<double>(sent.size() - same);
        state.counters["extra_bytes"] = static_cast<double>(recorded.size() - same);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_RecordAt115200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
