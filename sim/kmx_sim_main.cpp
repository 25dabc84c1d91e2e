// kmx-sim: a simulated KMX unit on a pseudo-terminal or a serial device.

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/control.h"
#include "sim/link.h"
#include "sim/protocol.h"
#include "sim/standin_overlay.h"
#include "sim/transport.h"
#include "sim/unit.h"

namespace {

// A signal handler may write a sig_atomic_t, and volatile makes the loop read it afresh on each
// pass. The loop waits 2 ms at most, so a signal that lands just before the wait is still noticed
// soon.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

const char *kUsage =
    "Usage: kmx-sim [--pty | --device PATH] [options]\n"
    "\n"
    "Simulates a KMX NMEA 0183 combiner on its port 0. With --pty (the default) it\n"
    "creates a pseudo-terminal and prints the path the tool opens as the first line\n"
    "of standard output; with --device it runs on a serial device (for example at\n"
    "the far end of a null-modem cable) and prints that path. It serves until it\n"
    "reads 'quit' on standard input or is signalled (SIGINT, SIGTERM).\n"
    "\n"
    "Port:\n"
    "  --pty                    serve on a new pseudo-terminal\n"
    "  --device PATH            serve on a serial device\n"
    "  --baud RATE              rate of the unit's port 0 (default 38400); where the tool's\n"
    "                           side runs at another rate it receives garbage\n"
    "  --channel-baud CH:RATE   rate of NMEA input CH 1..8 (default 4800); traffic fits it\n"
    "  --pace                   model the line's speed both ways: every byte the tool\n"
    "                           sends reaches the unit, and every byte the unit sends\n"
    "                           reaches the tool, ten bit times after the one before it\n"
    "                           (8N1 at the rate in use), as on a real line\n"
    "Identity:\n"
    "  --product ID             0 KMX-B, 3 KMX-C, 4 PVX-A, 6 KMX-CT, 10 KMX-D (default),\n"
    "                           11, 13 KMX-DF; each with current firmware\n"
    "  --firmware N             raw firmware version number (KMX-D 1085 = 1.085,\n"
    "                           KMX-B 115 = 1.15, KMX-C 312 = 3.12)\n"
    "  --unit-id HEX            unit identifier in the status sentences (default 2A17)\n"
    "  --serial N               serial number (decimal)\n"
    "  --uptime SECONDS         running time at start\n"
    "  --mode N                 KMX-D operating mode: 0 combiner, 1 autoswitch, 2 OEM\n"
    "  --access-code TEXT       bootloader access code (default KnockTwice)\n"
    "  --pcode                  P-code output stored as enabled (status without a session)\n"
    "  --inclusion factory|blank  stored inclusion list at start (default factory: all passed)\n"
    "Behaviour:\n"
    "  --no-traffic             no NMEA traffic on the input channels\n"
    "  --status-interval MS     status cycle (default 1000, 0 = none)\n"
    "  --seed N                 seed of the traffic generator\n"
    "  --boot-timeout MS        bootloader idle time before the firmware restarts (3000)\n"
    "  --memtest-duration MS    length of the memory test (4000)\n"
    "Faults:\n"
    "  --drop-acks N            drop the next N acknowledgements\n"
    "  --status-b N             answer the next N overlay/data lines with status B\n"
    "  --bad-checksums N        wrong checksums on the next N proprietary sentences (-1 = all)\n"
    "  --silent                 start silent (neither answers nor sends)\n"
    "  --faults LIST            report hardware faults: eeprom,ram,uart,watchdog\n"
    "  --memtest-errors N[,M]   error counts of the first and final memory test results\n"
    "Logging:\n"
    "  --log FILE|-             log every exchange with time stamps (- = standard error)\n"
    "  --log-traffic            also log status, traffic and every download line\n"
    "Files:\n"
    "  --write-standin-overlays DIR  write stand-in overlay images (shape only, marked\n"
    "                           STAND-IN; for tests and the demo, never for a real unit)\n"
    "                           as DIR/programming-overlay.s19 and\n"
    "                           DIR/memory-test-overlay.s19, then exit\n"
    "  --help                   this text\n"
    "\n";

// The first call sets the static start, so times count from there. steady_clock does not go back,
// which the arrival times on the line and the pacing credit rely on.
uint64_t nowNs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - start).count());
}

uint64_t nowUs() { return nowNs() / 1000; }

// The line of --pace between the port and the unit. What the tool sends
// reaches the unit byte by byte at the line's pace, each byte at its own
// time on the unit's clock; what the unit answers is ready from the moment
// the byte that asked for it arrived, and leaves at the line's pace. The
// unit's output is taken one byte at a time as the line gets free, so that
// a rate change behind an acknowledgement applies where it stands.
class PacedLine {
  public:
    explicit PacedLine(kmxsim::Unit &unit) : unit_(unit) {}

    // Bytes read from the tool's side at nowNs, sent at its rate.
    void fromTool(std::string_view bytes, uint64_t nowNs, int rate) { toUnit_.send(bytes, nowNs, rate); }

    // Hands the unit every byte that has reached it by nowNs.
    void deliver(uint64_t nowNs) {
        char c;
        uint64_t at;
        // The unit's clock is moved to the byte's own arrival before the byte is fed, so its
        // timers see the time on the line and not that of a late wake-up. Bytes go in singly, so
        // that the output one of them causes gets that byte's arrival as its ready time. The
        // arrival is in nanoseconds, while tick takes milliseconds.
        while (toUnit_.receive(nowNs, &c, &at)) {
            unit_.tick(at / 1000000);
            unit_.feed(std::string_view(&c, 1));
            noteOutput(at);
        }
    }

    // Output the unit produced since the last call is ready from readyNs on.
    void noteOutput(uint64_t readyNs) {
        // These are running totals. With 10 bytes taken, 5 pending and produced_ at 12, total is
        // 15 and the new batch (15, readyNs) covers bytes 13 to 15. Bytes already noted keep their
        // earlier ready time, and a call with nothing new adds no batch.
        uint64_t total = taken_ + unit_.pendingOutput();
        if (total > produced_) {
            ready_.emplace_back(total, readyNs);
            produced_ = total;
        }
    }

    // Appends to out every byte of the unit's output that has reached the
    // tool by nowNs.
    void release(uint64_t nowNs, std::string &out) {
        for (;;) {
            // The next byte is taken only when the wire is empty, because Wire fixes a byte's rate
            // and arrival when it is sent. Taking several at once would bind the later ones to a
            // rate the unit may have left by then.
            if (fromUnit_.queued() == 0 && unit_.pendingOutput() > 0) {
                while (!ready_.empty() && ready_.front().first <= taken_) ready_.pop_front();
                // The front batch now covers the next byte: with taken_ at 10, a batch ending at
                // 10 has been popped and one ending at 15 applies to byte 11. Output that was
                // never noted counts as ready now.
                uint64_t ready = ready_.empty() ? nowNs : ready_.front().second;
                int rate = unit_.outputBaudRate();
                std::string byte = unit_.takeOutput(1);
                taken_ += byte.size();
                // The ready time may lie in the past. The byte then starts as soon as the one
                // before it has gone, so a late caller gets several bytes from one call, each with
                // its proper arrival time.
                fromUnit_.send(byte, ready, rate);
            }
            char c;
            if (!fromUnit_.receive(nowNs, &c)) return;
            out += c;
        }
    }

    // Nobody on the line: the unit's output is lost, nothing is on the way.
    void drop() {
        // Discarded bytes still count as taken, and produced_ is set level with that total, so
        // output made after a replug opens a new batch with its own ready time.
        taken_ += unit_.takeOutput().size();
        produced_ = taken_;
        ready_.clear();
        toUnit_.clear();
        fromUnit_.clear();
    }

    // When the next byte arrives at either end; UINT64_MAX when none is on the way.
    uint64_t nextNs() const { return std::min(toUnit_.nextArrivalNs(), fromUnit_.nextArrivalNs()); }

    // The control command "pace": what each direction carried since the
    // last "pace reset", times in microseconds of the simulator's clock.
    std::string report() const {
        // The arguments go in pairs of name and value, so one format string serves both
        // directions. The casts match %llu whatever type uint64_t is on the platform, and
        // nanoseconds are cut to whole microseconds.
        auto part = [](const char *name, const kmxsim::Wire::Account &a) {
            return kmxsim::format(" %s=%llu %s-wire=%llu %s-first=%llu %s-due=%llu %s-taken=%llu %s-late=%llu", name,
                                  static_cast<unsigned long long>(a.bytes), name,
                                  static_cast<unsigned long long>(a.wireNs / 1000), name,
                                  static_cast<unsigned long long>(a.firstReadyNs / 1000), name,
                                  static_cast<unsigned long long>(a.lastArrivalNs / 1000), name,
                                  static_cast<unsigned long long>(a.lastTakenNs / 1000), name,
                                  static_cast<unsigned long long>(a.worstLateNs / 1000));
        };
        return "ok pace=on" + part("in", toUnit_.account()) + part("out", fromUnit_.account());
    }
    void resetAccount() {
        toUnit_.resetAccount();
        fromUnit_.resetAccount();
    }

  private:
    kmxsim::Unit &unit_;
    kmxsim::Wire toUnit_, fromUnit_;
    uint64_t taken_ = 0;                               // bytes ever taken from the unit
    uint64_t produced_ = 0;                            // bytes ever produced that have a ready time
    std::deque<std::pair<uint64_t, uint64_t>> ready_;  // (produced count, ready time) per batch
};

// Does nothing while file is null, so callers need not ask whether logging is on. A time of 1234
// ms is printed as 1.234 seconds. Each line is flushed, so the log can be followed while the
// simulator runs. The struct does not close the file; main does.
struct Logger {
    FILE *file = nullptr;
    void line(uint64_t ms, const std::string &text) {
        if (!file) return;
        std::fprintf(file, "[%9.3f] %s\n", static_cast<double>(ms) / 1000.0, text.c_str());
        std::fflush(file);
    }
};

}  // namespace

// Turns the options into control commands and runs them on the unit before the port is opened, so
// that a client does not meet a half-configured unit. After that a single thread loops: time and
// input go to the unit, its output goes to the port, then it waits and runs control lines. The
// exit status is 2 for a bad option, command or log file, 1 when the port or the overlay files
// fail, and otherwise 0.
int main(int argc, char **argv) {
    using namespace kmxsim;
    std::string device;
    bool usePty = true;
    bool pace = false;
    std::string logPath;
    UnitOptions options;
    std::vector<std::string> commands;  // applied in order, after "product"
    std::string productCommand;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option. The next argument is
        // used as it stands, even if it begins with a dash; when there is none the program ends
        // with status 2.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kmx-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            out = argv[++i];
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(Control::help().c_str(), stdout);
            return 0;
        } else if (a == "--write-standin-overlays") {
            value(v);
            std::string error;
            if (!writeStandinOverlays(v, &error)) {
                std::fprintf(stderr, "kmx-sim: %s\n", error.c_str());
                return 1;
            }
            return 0;
        } else if (a == "--pty") {
            usePty = true;
        } else if (a == "--device") {
            value(device);
            usePty = false;
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--log") {
            value(logPath);
        } else if (a == "--seed") {
            value(v);
            options.seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (a == "--boot-timeout") {
            value(v);
            options.bootTimeoutMs = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (a == "--memtest-duration") {
            value(v);
            options.memTestDurationMs = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (a == "--product") {
            value(v);
            // Kept apart so that it can run first wherever it stands on the command line:
            // "--firmware 115 --product 0" runs "product 0" and then "firmware 115". If the option
            // is repeated, the last one counts.
            productCommand = "product " + v;
        } else if (a == "--channel-baud") {
            value(v);
            size_t colon = v.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "kmx-sim: --channel-baud wants CH:RATE\n");
                return 2;
            }
            commands.push_back("channel-baud " + v.substr(0, colon) + " " + v.substr(colon + 1));
        } else if (a == "--memtest-errors") {
            value(v);
            size_t comma = v.find(',');
            commands.push_back("memtest-errors " +
                               (comma == std::string::npos ? v : v.substr(0, comma) + " " + v.substr(comma + 1)));
        } else if (a == "--pcode") {
            commands.push_back("pcode on");
        } else if (a == "--no-traffic") {
            commands.push_back("traffic off");
        } else if (a == "--silent") {
            commands.push_back("silent on");
        } else if (a == "--log-traffic") {
            commands.push_back("log-traffic on");
        } else if (a == "--firmware" || a == "--unit-id" || a == "--serial" || a == "--uptime" || a == "--baud" ||
                   a == "--mode" || a == "--access-code" || a == "--status-interval" || a == "--drop-acks" ||
                   a == "--status-b" || a == "--bad-checksums" || a == "--faults" || a == "--inclusion") {
            value(v);
            // Without its two dashes the option is the control command, so "--baud 4800" runs
            // "baud 4800". An option added to this list therefore needs a command of the same
            // name.
            commands.push_back(a.substr(2) + " " + v);
        } else {
            std::fprintf(stderr, "kmx-sim: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    Logger logger;
    if (logPath == "-") {
        logger.file = stderr;
    } else if (!logPath.empty()) {
        logger.file = std::fopen(logPath.c_str(), "w");
        if (!logger.file) {
            std::fprintf(stderr, "kmx-sim: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 2;
        }
    }

    // Built only now because it takes its options here. It is declared ahead of the line and the
    // control object that work on it, so it is destroyed after them.
    Unit unit(options);
    unit.setLogSink([&](uint64_t ms, const std::string &text) { logger.line(ms, text); });

    std::unique_ptr<Transport> transport;
    if (usePty)
        transport = std::make_unique<PtyTransport>();
    else
        transport = std::make_unique<DeviceTransport>(device);

    bool quit = false;
    // The hooks run inside control.execute on the loop's own thread, so they can change the
    // transport and the flags without a lock. They capture locals of main by reference.
    Control::Hooks hooks;
    hooks.quit = [&] { quit = true; };
    hooks.unplug = [&]() -> std::string {
        if (!transport->isOpen()) return "error: not plugged in";
        transport->close();
        logger.line(nowUs() / 1000, "   port closed (unplugged)");
        return "ok unplugged";
    };
    hooks.replug = [&]() -> std::string {
        std::string error;
        if (transport->isOpen()) return "error: already plugged in";
        if (!transport->open(error)) return "error: " + error;
        logger.line(nowUs() / 1000, "   port opened: " + transport->path());
        return "ok " + transport->path();
    };
    PacedLine line(unit);
    hooks.pace = [&](const std::string &what) -> std::string {
        if (what == "reset") {
            line.resetAccount();
            return "ok";
        }
        if (!what.empty()) return "error: pace [reset]";
        return pace ? line.report() : "ok pace=off";
    };
    Control control(unit, hooks);

    if (!productCommand.empty()) commands.insert(commands.begin(), productCommand);
    for (const auto &c : commands) {
        // Searching with rfind from position 0 tests for a leading "ok" only. A refused command
        // ends the program before the port is opened, so no path is printed for a unit that is
        // only partly set up.
        std::string reply = control.execute(c);
        if (reply.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "kmx-sim: %s\n", reply.c_str());
            return 2;
        }
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A write to a pipe whose reader has gone now returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    if (!transport->open(error)) {
        std::fprintf(stderr, "kmx-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", transport->path().c_str());
    // Standard output is block buffered on a pipe; without the flush a program waiting for the
    // path would not see it.
    std::fflush(stdout);
    logger.line(0, "   serving on " + transport->path() + ": " + unit.describe());
    // The line's pace is kept to the microsecond: the kernel may otherwise
    // let a wake-up slip by 50 us, once for every exchange.
    if (pace) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    Garbler inGarbler(0x1234567u), outGarbler(0x7654321u);
    Pacer pacer;
    // Bytes taken from the unit that the port has not accepted yet, already garbled where the
    // rates differ.
    std::string pending;
    std::string stdinBuffer;
    bool stdinOpen = true;
    bool mismatchShown = false;

    while (!quit && !gStop) {
        uint64_t ns = nowNs();
        uint64_t us = ns / 1000;
        // Bytes due by now go in first, each at its own arrival time. If the tick to the present
        // came first, they would reach a unit whose clock had already passed them. What the tick
        // itself produces is then noted as ready at this pass's time.
        if (pace) line.deliver(ns);
        unit.tick(us / 1000);
        if (pace) line.noteOutput(ns);
        transport->setUnitRate(unit.outputBaudRate());
        int peer = transport->isOpen() ? transport->peerRate() : -1;
        // One flag serves both directions: input is garbled before the unit sees it, output before
        // the port does. A closed port counts as no mismatch.
        bool mismatch = transport->isOpen() && peer != unit.inputBaudRate();
        if (mismatch != mismatchShown) {
            mismatchShown = mismatch;
            logger.line(us / 1000,
                        mismatch ? format("   tool's rate %d differs from the unit's %d: the line carries garbage",
                                          peer, unit.inputBaudRate())
                                 : format("   tool's rate matches the unit's %d", unit.inputBaudRate()));
        }

        // Input from the tool.
        if (transport->isOpen()) {
            char buffer[4096];
            ssize_t n = transport->read(buffer, sizeof buffer);
            if (n > 0) {
                std::string bytes(buffer, static_cast<size_t>(n));
                if (mismatch) bytes = inGarbler.garble(bytes);
                if (pace) {
                    // The sender's rate decides how long its bytes take. If that rate is unknown,
                    // the unit's own input rate is used.
                    line.fromTool(bytes, ns, peer > 0 ? peer : unit.inputBaudRate());
                } else {
                    unit.feed(bytes);
                }
            }
        }

        // Output at the unit's pace.
        if (!transport->isOpen()) {
            if (pace) line.drop();
            unit.takeOutput();  // nobody on the line
            // Bytes that waited for the closed port must not come out after a replug.
            pending.clear();
        } else {
            if (pace) {
                line.noteOutput(ns);
                std::string due;
                // The time is read anew, so bytes that fell due during this pass leave now and not
                // one pass later.
                line.release(nowNs(), due);
                pending += mismatch ? outGarbler.garble(due) : due;
            } else if (pending.empty() && unit.pendingOutput() > 0) {
                // A new chunk is fetched only when pending is empty, so a blocked port holds
                // further output back in the unit. The allowance is at most 16 bytes at 38400 and
                // 46 at 115200. The unit may hand over less, hence spend gets the chunk's real
                // size.
                size_t allowed = pacer.allowance(us, unit.outputBaudRate());
                if (allowed > 0) {
                    std::string chunk = unit.takeOutput(allowed);
                    pacer.spend(chunk.size());
                    pending = mismatch ? outGarbler.garble(chunk) : chunk;
                }
            } else if (pending.empty()) {
                // The result is not needed: the call books idle time as credit at the rate in
                // force while it passed, up to the burst limit.
                pacer.allowance(us, unit.outputBaudRate());
            }
            // A short write leaves the rest at the front of pending and a full port leaves all of
            // it, so the order is kept and the next pass tries again.
            if (!pending.empty()) {
                ssize_t w = transport->write(pending.data(), pending.size());
                if (w > 0)
                    pending.erase(0, static_cast<size_t>(w));
                else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    transport->overrun();
            }
        }

        // Wait for input, the control channel or the next byte time.
        pollfd fds[2];
        nfds_t count = 0;
        // Standard input has slot 0 while the port is closed and slot 1 while it is open, so its
        // place has to be remembered.
        int stdinIndex = -1;
        if (transport->isOpen()) fds[count++] = {transport->fd(), POLLIN, 0};
        // After end of file the descriptor stays out of the set; it would otherwise end each wait
        // at once and make the loop spin.
        if (stdinOpen) {
            stdinIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        // The upper limit for a wait: the unit's timers need their tick even when nothing arrives.
        uint64_t timeoutNs = 2000000;
        if (pace) {
            uint64_t next = line.nextNs(), now = nowNs();
            // Sleeps until the next byte is due at either end, or not at all if it is due already.
            // Output the port has refused is tried again after 1 ms at most.
            if (next != UINT64_MAX) timeoutNs = std::min(timeoutNs, next > now ? next - now : 0);
            if (!pending.empty()) timeoutNs = std::min<uint64_t>(timeoutNs, 1000000);
        } else if (!pending.empty() || unit.pendingOutput() > 0) {
            uint64_t wait = pacer.waitUs(unit.outputBaudRate());
            // Rounded up to whole milliseconds and capped at 2. With no credit left, 38400 baud
            // gives 261 us and so 1 ms, while 4800 gives 2084 us, which would be 3 ms and is cut
            // to 2.
            timeoutNs = wait == 0 ? 0 : std::min<uint64_t>(2, (wait + 999) / 1000) * 1000000;
        }
        timespec timeout{static_cast<time_t>(timeoutNs / 1000000000), static_cast<long>(timeoutNs % 1000000000)};
        int ready = ppoll(fds, count, &timeout, nullptr);
        // A pipe closed by its writer may report POLLHUP without POLLIN. It has to be read all the
        // same, since the read's result of 0 is what closes this input.
        if (ready > 0 && stdinIndex >= 0 && (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[1024];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                stdinOpen = false;  // no more commands; keep serving
            } else {
                stdinBuffer.append(buffer, static_cast<size_t>(n));
                size_t eol;
                // One read can bring several commands or part of one; an unfinished line stays in
                // the buffer until its newline comes.
                while ((eol = stdinBuffer.find('\n')) != std::string::npos) {
                    std::string command = stdinBuffer.substr(0, eol);
                    stdinBuffer.erase(0, eol + 1);
                    if (!command.empty() && command.back() == '\r') command.pop_back();
                    logger.line(nowUs() / 1000, "   control: " + command);
                    std::string reply = control.execute(command);
                    std::printf("%s\n", reply.c_str());
                    std::fflush(stdout);
                }
                // Commands can make the unit send, so that output is stamped here and not with the
                // later time of the next pass.
                if (pace) line.noteOutput(nowNs());
            }
        }
    }
    transport->close();
    logger.line(nowUs() / 1000, "   simulator ended");
    if (logger.file && logger.file != stderr) std::fclose(logger.file);
    return 0;
}
