// Port-configuration job probe: runs the program against kmx-sim over a
// pseudo-terminal, presses 'Send to hardware' N times and times each job
// from inside the program: every byte written to and read from the port
// (through a timing wrapper around the serial backend), the success line
// of the connection log and the port's reopen. scripts/measure_port_config_job.sh
// runs it and prints the figures.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "bench/TimedSerial.h"
#include "hardware/UnitIdentity.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "link/PosixSerial.h"
#include "link/RS232.h"
#include "settings/TransferJobs.h"
#include "transfer/UIRFlash.h"

namespace {

QElapsedTimer clock_;
double Now() { return clock_.nsecsElapsed() / 1e6; }  // ms

struct Chunk {
    double ms;
    std::string bytes;
};
std::vector<Chunk> written, readBack;
std::vector<double> opens;

void Append(std::vector<Chunk> *to, double ms, const uint8_t *bytes, int count) {
    to->push_back({ms, std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count))});
}
const SerialTap tap = {Now, [](double ms, const uint8_t *b, int n) { Append(&readBack, ms, b, n); },
                       [](double ms, const uint8_t *b, int n) { Append(&written, ms, b, n); },
                       [](double ms) { opens.push_back(ms); }};

void RunUntil(bool (*condition)(), double ms) {
    double end = Now() + ms;
    while (Now() < end && !condition()) {
        ProcessSystemEvents();
        usleep(500);
    }
}

// The time of the first chunk at or after `from` whose accumulated bytes
// contain `text` complete; -1 when none.
double TimeOf(const std::vector<Chunk> &chunks, double from, const char *text, bool firstByte) {
    std::string all;
    std::vector<std::pair<size_t, double>> starts;
    for (const Chunk &c : chunks) {
        if (c.ms < from) continue;
        starts.push_back({all.size(), c.ms});
        all += c.bytes;
        size_t at = all.find(text);
        if (at == std::string::npos) continue;
        if (!firstByte) return c.ms;
        double t = c.ms;
        for (const auto &s : starts)
            if (s.first <= at) t = s.second;
        return t;
    }
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const char *sim = argc > 1 ? argv[1] : "build-ci/kmx-sim";
    int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    clock_.start();
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execl(sim, sim, "--pty", "--seed", "31", static_cast<char *>(nullptr));
        _exit(127);
    }
    FILE *simOut = fdopen(out[0], "r");
    char path[256] = "";
    if (!std::fgets(path, sizeof path, simOut)) return 1;
    path[std::strcspn(path, "\r\n")] = 0;

    // A program directory of its own, and pop-ups answered from the start:
    // a configuration file in a shared folder may name a port that is gone.
    char dir[] = "/tmp/quaydesk-port-config-probe-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    SetProjectDir(dir);
    if (InitCVIRTE(argc, argv) == 0) return 1;
    RegisterQuaydeskModules();
    if (LoadQuaydeskPanels() != 0) return 1;
    ToolkitScriptPopups(true);
    OpenQuaydesk();
    // The send itself is measured against its wire time; the read-back that
    // follows it is not part of the send.
    SetVerifySends(0);
    static TimedBackend backend(tap);
    SetSerialBackend(&backend);
    SetSerialDevicePath(9, path);
    if (OpenCommPort(0, 9, 5, OPEN_AS_USER) != 0) return 1;
    static double logTime = -1;
    // The connection log's panel, hidden, is built when first used: build
    // it (a read of its size) to watch its text box.
    int height = 0;
    GetPanelAttribute(_KMXConnex, ATTR_HEIGHT, &height);
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == "logBox")
            if (auto *box = qobject_cast<QPlainTextEdit *>(w))
                QObject::connect(box->document(), &QTextDocument::contentsChanged, [box] {
                    // A new success line, however many the log holds.
                    static int seen = 0;
                    int n = static_cast<int>(box->toPlainText().count("Port Config transferred to KMX successfully"));
                    if (n > seen) logTime = Now();
                    seen = n;
                });
    int interval = 0;
    GetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_INTERVAL_MS, &interval);

    std::vector<double> toFirstByte, sendWrite, roundTrip, ackToLog, logToClosed, whole;
    bool reopened = false;
    size_t setBytes = 0;
    for (int run = 0; run < runs; ++run) {
        RunUntil([] { return GetHardwareDetection() == 1 && FlashControllerActive() == 0; }, 10000);
        if (GetHardwareDetection() != 1) {
            std::fprintf(stderr, "unit not detected\n");
            break;
        }
        UserClick(_Main, MAIN_DUPLICATE_DELETE_SWITCH);
        logTime = -1;
        size_t openCount = opens.size();
        // The list of changes is answered Send, as the user does.
        ToolkitClearPopups();
        ToolkitQueuePopupAnswer({1, ""});
        double press = Now();
        UserClick(_Main, MAIN_PORTCFG_SEND_BUTTON);
        RunUntil([] { return FlashControllerActive() == 0; }, 10000);
        double closed = Now();
        double first = TimeOf(written, press, "$PQVRRCP", true);
        double last = TimeOf(written, first, "\r\n", false);
        double ack = TimeOf(readBack, first, "PQVRACP", false);
        setBytes = 0;
        for (const Chunk &c : written)
            if (c.ms >= first && c.ms <= last) setBytes += c.bytes.size();
        if (first < 0 || ack < 0 || logTime < 0) {
            std::fprintf(stderr, "run %d: incomplete (first %.1f ack %.1f log %.1f)\n", run, first, ack, logTime);
            continue;
        }
        toFirstByte.push_back(first - press);
        sendWrite.push_back(last - first);
        roundTrip.push_back(ack - first);
        ackToLog.push_back(logTime - ack);
        logToClosed.push_back(closed - logTime);
        if (opens.size() > openCount) reopened = true;
        whole.push_back(closed - press);
    }
    double byteMs = 10.0 * 1000.0 / 38400.0;
    std::printf("connect-interval timer: %d ms; runs: %zu\n", interval, whole.size());
    std::printf("press -> first byte of the set sentence:   %7.2f ms (median; max %.2f)\n", Median(toFirstByte),
                toFirstByte.empty() ? -1 : *std::max_element(toFirstByte.begin(), toFirstByte.end()));
    std::printf("writing the set sentence (%zu bytes):        %7.2f ms (wire time at 38400: %.2f ms)\n", setBytes,
                Median(sendWrite), setBytes * byteMs);
    std::printf("first byte sent -> acknowledgement read:    %7.2f ms (of which ack wire time %.2f ms)\n",
                Median(roundTrip), 8 * byteMs);
    std::printf("acknowledgement read -> success log line:   %7.2f ms (max %.2f)\n", Median(ackToLog),
                ackToLog.empty() ? -1 : *std::max_element(ackToLog.begin(), ackToLog.end()));
    std::printf("success log line -> panel closed:           %7.2f ms (0.5 s before the reopen%s, then two ticks)\n",
                Median(logToClosed), reopened ? "" : "; same rate: the port stays open");
    std::printf("whole job, press -> panel closed:           %7.2f ms\n", Median(whole));
    CloseQuaydesk();
    if (write(in[1], "quit\n", 5) < 0) kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::string rm = std::string("rm -rf ") + dir;
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir);
    return 0;
}
