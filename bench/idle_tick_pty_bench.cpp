// Measurement, not a test: can the idle tick keep up with 115200 bit/s of
// continuous input? A writer thread on the far side of a pseudo-terminal
// sends a mixed sentence stream at exactly that rate for 10 s while the
// toolkit's own idle timer (the main panel's design interval) runs the port
// handler. Counted: bytes written, bytes stored in ring 0, the largest
// backlog between the two, the mean idle tick interval. Run it through
// scripts/measure_idle_tick.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/UIRMain.h"
#include "app/toolkit/Toolkit.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "support/ChildProcess.h"
#include "support/Sentences.h"

namespace {

constexpr int kPort = 200;
constexpr double kBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte

std::string Pattern(void) {
    std::string s;
    s += Framed("PQVRISS,0E10,0000,0012,0345,00,7F,7F,7F,7F,7F,7F");
    for (int ch = 1; ch <= 4; ++ch) {
        s += Framed("PQVRICI," + std::to_string(ch));
        s += Framed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        s += Framed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
        s += Framed("WIMWV,214.8,R,0.1,K,A");
    }
    return s;
}

void BM_IdleTickKeepsUpWith115200(benchmark::State &state) {
    static bool started = false;
    if (!started) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char arg0[] = "idle_tick_pty_bench";
        static char *argv[] = {arg0, nullptr};
        InitCVIRTE(1, argv);
        RegisterQuaydeskModules();
        if (LoadQuaydeskPanels() != 0) {
            state.SkipWithError("panels did not load");
            return;
        }
        started = true;
    }
    const double seconds = 10.0;
    for (auto _ : state) {
        std::string far;
        int master = OpenPseudoTerminal(&far);
        if (master < 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        SetSerialDevicePath(kPort, far.c_str());
        InitialiseComms();
        SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);  // a fixed rate here
        if (OpenCommPort(0, kPort, 7, OPEN_AS_USER) != 0) {
            state.SkipWithError("port did not open");
            return;
        }
        std::atomic<long> written{0};
        std::atomic<bool> done{false};
        std::thread writer([&] {
            const std::string pattern = Pattern();
            size_t pos = 0;
            auto start = std::chrono::steady_clock::now();
            for (;;) {
                double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (t >= seconds) break;
                long due = static_cast<long>(t * kBytesPerSecond);
                while (written < due) {
                    size_t n = pattern.size() - pos;
                    if (static_cast<long>(n) > due - written) n = static_cast<size_t>(due - written);
                    ssize_t w = write(master, pattern.data() + pos, n);
                    if (w <= 0) break;
                    written += w;
                    pos = (pos + static_cast<size_t>(w)) % pattern.size();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // The sentence cut by the end of the time is finished: the port
            // stores whole sentences, and a cut tail would count as lost.
            size_t end = pattern.find('\n', pos);
            if (pos != 0 && end != std::string::npos) {
                size_t left = end + 1 - pos;
                while (left > 0) {
                    ssize_t w = write(master, pattern.data() + pos, left);
                    if (w <= 0) break;
                    written += w;
                    pos += static_cast<size_t>(w);
                    left -= static_cast<size_t>(w);
                }
            }
            done = true;
        });

        long stored = 0, maxBacklog = 0;
        double tickSum = 0;
        long tickSamples = 0;
        int lastWrite = GetSentenceRing(0)->writeIndex;
        auto sample = [&] {
            int w = GetSentenceRing(0)->writeIndex;
            int delta = w - lastWrite;
            if (delta < 0) delta += RX_RING_SIZE;
            stored += delta;
            lastWrite = w;
            long backlog = written - stored;
            if (backlog > maxBacklog) maxBacklog = backlog;
        };
        while (!done) {
            ProcessSystemEvents();
            sample();
            tickSum += GetIdleTickInterval();
            ++tickSamples;
            usleep(500);
        }
        writer.join();
        // What is still on its way drains on the next ticks.
        double drainEnd = Timer() + 0.5;
        while (Timer() < drainEnd && stored < written) {
            ProcessSystemEvents();
            sample();
            usleep(500);
        }
        CloseComms();
        close(master);
        state.counters["written_bytes"] = static_cast<double>(written);
        state.counters["stored_bytes"] = static_cast<double>(stored);
        state.counters["dropped_bytes"] = static_cast<double>(written - stored);
        state.counters["max_backlog_bytes"] = static_cast<double>(maxBacklog);
        state.counters["input_bit_per_s"] = static_cast<double>(written) * 10.0 / seconds;
        state.counters["mean_tick_ms"] = tickSamples ? tickSum / static_cast<double>(tickSamples) : 0.0;
    }
}
BENCHMARK(BM_IdleTickKeepsUpWith115200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
