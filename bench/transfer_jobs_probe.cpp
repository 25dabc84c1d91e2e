// Transfer jobs against kmx-sim on a paced line (--pace: every byte takes
// its ten bit times, both ways), each started as the user starts it and
// timed from the press to the end of its work: the reopened port after a
// port configuration, the success line of the connection log otherwise.
// Per job it prints the bytes each way and their wire time (from the
// simulator's account of the line), the waits the unit or the job
// prescribes, the job time and (job time - waits) / wire time; then where
// the time beyond the wire went, from every byte written to and read from
// the port (through a timing wrapper around the serial backend).
// scripts/measure_transfers.sh builds and runs it.
//
//   transfer_jobs_probe KMX_SIM STANDIN_OVERLAY_DIR [RUNS]
//
// QD_PROBE_JOB=TEXT[|TEXT...] runs only the jobs whose names hold one of
// the texts; QD_PROBE_TRACE=FILE writes every byte written ("w") and read
// ("r") with its CLOCK_MONOTONIC time in ms, and each job's press and end
// ("m"). The simulator runs at a higher priority where that is allowed, so
// that its answers keep their time on a busy machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "bench/TimedSerial.h"
#include "hardware/ConnectionLog.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/PortMap.h"
#include "link/PosixSerial.h"
#include "link/RS232.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"
#include "ui/WindowLibrary.h"

namespace {

QElapsedTimer clock_;
double Now() { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }  // ms

// Every byte through the port, with the time of its system call.
struct Byte {
    double ms;
    uint8_t value;
};
std::vector<Byte> written, readBack;
std::vector<double> opens;
std::vector<std::pair<double, std::string>> marks;  // press and end of each job, for QD_PROBE_TRACE

void Append(std::vector<Byte> *to, double ms, const uint8_t *bytes, int count) {
    for (int i = 0; i < count; ++i) to->push_back({ms, bytes[i]});
}
const SerialTap tap = {Now, [](double ms, const uint8_t *b, int n) { Append(&readBack, ms, b, n); },
                       [](double ms, const uint8_t *b, int n) { Append(&written, ms, b, n); },
                       [](double ms) { opens.push_back(ms); }};

// kmx-sim with its control channel.
struct Sim {
    pid_t pid = -1;
    FILE *out = nullptr;
    int in = -1;
    std::string path;

    bool Start(const char *exe, const std::vector<const char *> &extra) {
        int o[2], i[2];
        if (pipe(o) != 0 || pipe(i) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(i[0], 0);
            dup2(o[1], 1);
            // The unit answers on time however busy the machine is: where
            // allowed, the simulator runs ahead of other programs, so that
            // what the job takes beyond the wire is the tool's.
            (void)setpriority(PRIO_PROCESS, 0, -10);
            std::vector<const char *> argv = {exe, "--pty", "--pace", "--pcode", "--no-traffic", "--seed", "31"};
            argv.insert(argv.end(), extra.begin(), extra.end());
            argv.push_back(nullptr);
            execv(exe, const_cast<char *const *>(argv.data()));
            _exit(127);
        }
        close(o[1]);
        close(i[0]);
        out = fdopen(o[0], "r");
        in = i[1];
        char line[256] = "";
        if (!std::fgets(line, sizeof line, out)) return false;
        line[std::strcspn(line, "\r\n")] = 0;
        path = line;
        return path.rfind("/dev/", 0) == 0;
    }
    std::string Ask(const std::string &command) {
        std::string text = command + "\n";
        if (write(in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
        char line[2048] = "";
        if (!std::fgets(line, sizeof line, out)) return "";
        line[std::strcspn(line, "\r\n")] = 0;
        return line;
    }
    void Stop() {
        if (pid <= 0) return;
        Ask("quit");
        waitpid(pid, nullptr, 0);
        fclose(out);
        close(in);
        pid = -1;
    }
};

double Figure(const std::string &reply, const char *key) {
    std::string k = std::string(" ") + key + "=";
    size_t at = reply.find(k);
    return at == std::string::npos ? -1 : std::strtod(reply.c_str() + at + k.size(), nullptr);
}

// The newest line of the connection log, and when it came.
std::string lastLogLine;
double lastLogTime = -1;
std::function<bool()> jobEnded;
QEventLoop *loop;

// Runs the program's own event loop (as the program waits for its events)
// until the condition holds or the time is up.
bool RunLoopUntil(const std::function<bool()> &condition, double ms) {
    if (condition()) return true;
    QEventLoop l;
    loop = &l;
    jobEnded = condition;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition()) l.quit();
    });
    poll.start(5);
    QTimer::singleShot(static_cast<int>(ms), &l, &QEventLoop::quit);
    l.exec();
    loop = nullptr;
    jobEnded = nullptr;
    return condition();
}

void RunFor(double ms) {
    RunLoopUntil([] { return false; }, ms);
}

int RingIndex(int control, const char *label) {
    int n = 0;
    GetNumListItems(_Main, control, &n);
    for (int i = 0; i < n; ++i) {
        char text[64] = "";
        GetLabelFromIndex(_Main, control, i, text, sizeof text);
        if (std::strcmp(text, label) == 0) return i;
    }
    return -1;
}

int Sentence(const char *name) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (std::strcmp(SentenceNameTable[k], name) == 0) return k;
    return 0;
}

struct Job {
    const char *name;
    std::function<void()> prepare;  // edits on the page, before the press
    std::function<void()> press;
    const char *endLine;  // the success line; null: the port's reopen ends the job
    double waitsMs;       // prescribed waits inside the job
    const char *waitsText;
    bool waitsLast;  // the waits come after the last byte read (they are not in its "last->end")
};

struct Result {
    double jobMs, wireMs, waitsMs;
    double inBytes, outBytes;
    // Where the time went.
    double toFirstByte;  // press -> first byte written
    double writing;      // first to last byte of each line written, summed
    double turnaround;   // last byte read before a line -> its first byte written, summed
    double lines;
    double afterLast;  // last byte read -> end of the job
};

// QD_PROBE_JOB=TEXT[|TEXT...] runs only the jobs whose name holds one of
// the texts.
bool Selected(const Job &job) {
    const char *only = std::getenv("QD_PROBE_JOB");
    if (!only) return true;
    std::string texts = only;
    for (size_t start = 0;;) {
        size_t bar = texts.find('|', start);
        if (std::strstr(job.name, texts.substr(start, bar - start).c_str())) return true;
        if (bar == std::string::npos) return false;
        start = bar + 1;
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool RunJob(Sim &sim, const Job &job, Result *r) {
    // The job starts just after a status sentence: the unit, silent from
    // then on, is not forgotten (five seconds without status) before the
    // job's panel is up, which keeps it for the job.
    auto freshStatus = [] {
        uint32_t age = 0;
        return GetHardwareDetection() == 1 && FlashControllerActive() == 0 && GetLastStatusAge(&age) && age < 200;
    };
    if (!RunLoopUntil(freshStatus, 15000)) {
        std::fprintf(stderr, "%s: unit not detected (%s; log: %s)\n", job.name, sim.Ask("state").c_str(),
                     lastLogLine.c_str());
        return false;
    }
    if (job.prepare) job.prepare();
    // The unit's status shares the line otherwise.
    sim.Ask("status-interval 0");
    RunFor(300);
    sim.Ask("pace reset");
    ToolkitClearPopups();
    size_t w0 = written.size(), r0 = readBack.size(), o0 = opens.size();
    lastLogTime = -1;
    double end = -1;
    double press = Now();
    job.press();
    auto done = [&] {
        if (job.endLine) return lastLogTime >= 0 && lastLogLine == job.endLine;
        return opens.size() > o0;
    };
    bool ok = RunLoopUntil(done, 20000);
    end = job.endLine ? lastLogTime : (opens.size() > o0 ? opens[o0] : -1);
    RunFor(100);  // the tail of the last answer
    std::string account = sim.Ask("pace");
    sim.Ask("status-interval 1000");
    if (!ok || end < 0) {
        std::fprintf(stderr, "%s: did not end; the log, newest first:\n", job.name);
        for (int i = 0; i < 10; ++i) {
            char line[200] = "";
            if (GetConnStatusMessage(i, line, sizeof line) == 0) std::fprintf(stderr, "  %s\n", line);
        }
        return false;
    }
    for (const PopupRecord &p : ToolkitPopups())
        // The list of changes before a send is expected; any other message is news.
        if (p.kind == POPUP_MESSAGE && p.title.find(" changes") == std::string::npos)
            std::fprintf(stderr, "%s: pop-up %s\n", job.name, p.title.c_str());
    RunLoopUntil([] { return FlashControllerActive() == 0; }, 5000);

    marks.push_back({press, std::string("press ") + job.name});
    marks.push_back({end, std::string("end ") + job.name});
    r->jobMs = end - press;
    r->waitsMs = job.waitsMs;
    r->inBytes = Figure(account, "in");
    r->outBytes = Figure(account, "out");
    r->wireMs = (Figure(account, "in-wire") + Figure(account, "out-wire")) / 1000.0;

    // Lines written within the job: runs of bytes ending in a line feed.
    r->toFirstByte = r->writing = r->turnaround = r->lines = r->afterLast = 0;
    size_t wEnd = w0, rEnd = r0;
    while (wEnd < written.size() && written[wEnd].ms <= end) ++wEnd;
    while (rEnd < readBack.size() && readBack[rEnd].ms <= end) ++rEnd;
    if (wEnd > w0) r->toFirstByte = written[w0].ms - press;
    size_t ri = r0;
    for (size_t i = w0; i < wEnd;) {
        size_t j = i;
        while (j + 1 < wEnd && written[j].value != '\n') ++j;
        r->writing += written[j].ms - written[i].ms;
        r->lines += 1;
        // The last byte read before this line went out.
        while (ri < rEnd && readBack[ri].ms <= written[i].ms) ++ri;
        if (i > w0 && ri > r0) r->turnaround += written[i].ms - readBack[ri - 1].ms;
        i = j + 1;
    }
    if (rEnd > r0) r->afterLast = end - readBack[rEnd - 1].ms - (job.waitsLast ? job.waitsMs : 0);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KMX_SIM STANDIN_OVERLAY_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const char *simExe = argv[1];
    const char *overlays = argv[2];
    int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    clock_.start();
    written.reserve(1 << 20);
    readBack.reserve(1 << 20);

    char dir[] = "/tmp/quaydesk-transfer-probe-XXXXXX";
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
    SetOverlayDirectory(overlays);
    InitFlashFileHandler();
    // The panels a user watches a job with.
    for (int w : {WINDOW_QDSTATUS, WINDOW_KMXCONNEX, WINDOW_KMXINFO, WINDOW_KMXSTATUS}) SetWindowVisible(w, 1);
    DisplayActiveWindows();
    static TimedBackend backend(tap);
    SetSerialBackend(&backend);
    // The rate is known. The rate search would take a KMX-B's bootloader
    // bytes (top bit set) for a wrong rate once the silent unit is
    // forgotten after its job, and step away from the unit's rate.
    if (GetAutoBaudMode() == 1) SelectAutoBaudMode(0, 0, EVENT_LEFT_CLICK, nullptr, 0, 0);
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == "logBox")
            if (auto *box = qobject_cast<QPlainTextEdit *>(w))
                QObject::connect(box->document(), &QTextDocument::contentsChanged, [box] {
                    char text[400] = "";
                    GetConnStatusMessage(0, text, sizeof text);
                    std::string line = text;
                    if (line == lastLogLine) return;
                    lastLogLine = line;
                    lastLogTime = Now();
                    if (loop && jobEnded && jobEnded()) loop->quit();
                });

    auto listAll = [] {
        UserClick(_Main, MAIN_INCL_TAB);
        UserClick(_Main, MAIN_INCL_RESET_BUTTON);
        for (int c = 0; c < 5; ++c) {
            UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, c);
            UserClick(_Main, MAIN_INCL_SET_ALL_BUTTON);
        }
        ScanInclusionListBoxes(4);
    };
    auto listShort = [] {
        UserClick(_Main, MAIN_INCL_TAB);
        UserClick(_Main, MAIN_INCL_RESET_BUTTON);
        UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
        UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + Sentence("GGA"), 1);
        UserSetCtrlVal(_Main, MAIN_SENTENCE_BOX + Sentence("RMC"), 1);
        UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 2);
        UserSetCtrlVal(_Main, MAIN_GROUP_BOX + static_cast<int>(PROPRIETARY_GROUP), 1);
    };
    auto rate = [](const char *label) {
        return [label] {
            UserClick(_Main, MAIN_PORTCFG_TAB);
            UserSetCtrlIndex(_Main, MAIN_BAUD_RING_0, RingIndex(MAIN_BAUD_RING_0, label));
        };
    };
    auto click = [](int control) { return [control] { UserClick(_Main, control); }; };
    const char *kListDone = " KMX's Inclusion list validated successfully";
    std::vector<Job> kmxdJobs = {
        {"port configuration 38400 -> 57600", rate("57600"), click(MAIN_PORTCFG_SEND_BUTTON), nullptr, 500,
         "0.5 s before the reopen", true},
        {"port configuration 57600 -> 38400", rate("38400"), click(MAIN_PORTCFG_SEND_BUTTON), nullptr, 500,
         "0.5 s before the reopen", true},
        {"operating mode", [] { UserClick(_Main, MAIN_PORTCFG_TAB); },
         [] {
             ToolkitQueuePopupAnswer({1, ""});
             UserClick(_Main, MAIN_MODE_BUTTON);
         },
         " New operating mode transferred to KMX successfully", 0, "-", false},
        {"KMX-D inclusion list, 7 lines", listShort, click(MAIN_INCL_SEND_BUTTON), kListDone, 0, "-", false},
        {"KMX-D inclusion list, 199 lines", listAll, click(MAIN_INCL_SEND_BUTTON), kListDone, 0, "-", false},
        {"memory test (overlay download)", [] { UserClick(_Main, MAIN_TEST_TAB); },
         [] { UserCommit(_Main, MAIN_TEST_START_BUTTON); }, " Memory Test Overlay ready for operation", 0, "-", false},
    };
    std::vector<Job> kmxbJobs = {
        {"KMX-B overlay + inclusion list, 199 lines", listAll, click(MAIN_INCL_SEND_BUTTON),
         " Reset back to Bootloader. Ready for operation", 350, "the unit's sector erase (kmx-sim: 350 ms)", false},
    };

    std::vector<std::vector<Result>> results(kmxdJobs.size() + kmxbJobs.size());
    int failures = 0;
    if (std::any_of(kmxdJobs.begin(), kmxdJobs.end(), Selected)) {
        Sim sim;
        if (!sim.Start(simExe, {})) return 1;
        SetSerialDevicePath(9, sim.path.c_str());
        if (OpenCommPort(0, 9, 5, OPEN_AS_USER) != 0) return 1;
        for (int run = 0; run < runs; ++run)
            for (size_t j = 0; j < kmxdJobs.size(); ++j) {
                if (!Selected(kmxdJobs[j])) continue;
                Result r{};
                if (RunJob(sim, kmxdJobs[j], &r))
                    results[j].push_back(r);
                else
                    ++failures;
                // The memory test ends with the unit restarting its firmware.
                if (j + 1 == kmxdJobs.size()) RunFor(6000);
            }
        CloseCommPort(0);
        sim.Stop();
    }
    if (std::any_of(kmxbJobs.begin(), kmxbJobs.end(), Selected)) {
        Sim sim;
        if (!sim.Start(simExe, {"--product", "0"})) return 1;
        SetSerialDevicePath(10, sim.path.c_str());
        if (OpenCommPort(0, 10, 5, OPEN_AS_USER) != 0) return 1;
        for (int run = 0; run < runs; ++run)
            for (size_t j = 0; j < kmxbJobs.size(); ++j) {
                if (!Selected(kmxbJobs[j])) continue;
                Result r{};
                if (RunJob(sim, kmxbJobs[j], &r))
                    results[kmxdJobs.size() + j].push_back(r);
                else
                    ++failures;
                // The unit would wait in its bootloader for a time without
                // input, which the tool's session requests keep renewing.
                sim.Ask("restart");
            }
        CloseCommPort(0);
        sim.Stop();
    }

    std::vector<Job> all = kmxdJobs;
    all.insert(all.end(), kmxbJobs.begin(), kmxbJobs.end());
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    std::printf(
        "Transfer jobs on a line paced by kmx-sim --pace (10 bits a byte both ways); medians of %d runs; "
        "load average %.2f\n",
        runs, load);
    std::printf("%-42s %7s %6s %8s %8s %8s %6s %6s\n", "job", "to unit", "back", "wire ms", "waits ms", "job ms",
                "ratio", "worst");
    for (size_t j = 0; j < all.size(); ++j) {
        std::vector<double> job, ratio;
        for (const Result &r : results[j]) {
            job.push_back(r.jobMs);
            ratio.push_back((r.jobMs - r.waitsMs) / r.wireMs);
        }
        if (results[j].empty()) {
            if (Selected(all[j])) std::printf("%-42s failed\n", all[j].name);
            continue;
        }
        const Result &r = results[j].front();
        std::printf("%-42s %7.0f %6.0f %8.1f %8.0f %8.1f %6.3f %6.3f\n", all[j].name, r.inBytes, r.outBytes, r.wireMs,
                    r.waitsMs, Median(job), Median(ratio), *std::max_element(ratio.begin(), ratio.end()));
    }
    std::printf("\nratio = (job - waits) / wire; wire = every byte both ways at 10 bits a byte; waits:\n");
    for (const Job &j : all)
        if (j.waitsMs > 0 && Selected(j)) std::printf("  %s: %s\n", j.name, j.waitsText);
    std::printf(
        "\nWhere the time beyond the wire went (medians, ms): press to first byte; from the last byte read "
        "to the next line's\nfirst byte; from the last byte read to the end; the rest (waiting for "
        "answers beyond their wire time, less the\nanswers' tails that overlap the next line); writing "
        "the lines (first to last byte, within the wire time)\n");
    std::printf("%-42s %6s %9s %10s %10s %8s %8s\n", "job", "lines", "1st byte", "ack->line", "last->end", "rest",
                "writing");
    for (size_t j = 0; j < all.size(); ++j) {
        if (results[j].empty()) continue;
        std::vector<double> a, b, c, d, e, f;
        for (const Result &r : results[j]) {
            a.push_back(r.toFirstByte);
            b.push_back(r.lines);
            c.push_back(r.writing);
            d.push_back(r.turnaround);
            e.push_back(r.afterLast);
            f.push_back(r.jobMs - r.waitsMs - r.wireMs - r.toFirstByte - r.turnaround - r.afterLast);
        }
        std::printf("%-42s %6.0f %9.2f %10.2f %10.2f %8.2f %8.2f\n", all[j].name, Median(b), Median(a), Median(d),
                    Median(e), Median(f), Median(c));
    }
    if (const char *trace = std::getenv("QD_PROBE_TRACE")) {
        FILE *f = std::fopen(trace, "w");
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        double zero = ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 - Now();
        for (const Byte &b : written) std::fprintf(f, "w %.6f %d\n", zero + b.ms, b.value);
        for (const Byte &b : readBack) std::fprintf(f, "r %.6f %d\n", zero + b.ms, b.value);
        for (const auto &m : marks) std::fprintf(f, "m %.6f %s\n", zero + m.first, m.second.c_str());
        std::fclose(f);
    }
    CloseQuaydesk();
    std::string rm = std::string("rm -rf ") + dir;
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir);
    return failures == 0 ? 0 : 1;
}
