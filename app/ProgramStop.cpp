#include "app/ProgramStop.h"

#include <csignal>
#include <cstdlib>

#include "app/Batch.h"
#include "app/toolkit/Toolkit.h"

#ifdef _WIN32
#include <windows.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#else
#include <unistd.h>

#include <QSocketNotifier>
#endif

#ifdef _WIN32

namespace {

// Ctrl+C, Ctrl+Break, closing the console window, logoff and shutdown end
// the program through the normal shutdown. The console handler runs on a
// thread of its own: it only raises a flag that a timer of the event loop
// looks at, and for the events after which Windows ends the process it
// waits (up to the time Windows gives) for that shutdown to be done.
std::atomic<bool> stopAsked{false};
std::atomic<bool> stopDone{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    stopAsked = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        for (int i = 0; i < 450 && !stopDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TRUE;
}

}  // namespace

void InstallSignalHandlers(void) {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    std::atexit([] { stopDone = true; });
}

// The readiness line (QUAYDESK_READY_FD) is for the end-to-end tests, which
// run on POSIX only.
void TellReady(void) {}

// Started from the Start menu or Explorer, the program is the only one on
// the console Windows opened for it: the window goes, the panels are the
// program. From a command prompt (or for a batch) it stays, for the output.
void LeaveOwnConsole(bool batch) {
    DWORD processes[2];
    if (!batch && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

void WatchSignalPipe(void) {
    auto *timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (!stopAsked.exchange(false)) return;
        // No exit query: the edits stay and are written with the
        // configuration file at shutdown. A batch stops at its next wait.
        InterruptBatch();
        QuitUserInterfaceUnattended(0);
    });
    timer->start();
}

#else

namespace {

// SIGINT and SIGTERM end the program through the normal shutdown: the
// handler only writes to a pipe that the event loop watches.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    ssize_t r = write(signalPipe[1], &c, 1);
    (void)r;
}

}  // namespace

// Installed before the start-up's slow part, so that a signal during it is
// kept in the pipe and ends the program once its event loop runs.
void InstallSignalHandlers(void) {
    if (pipe(signalPipe) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// For what started the program and waits for it (the tests, a service
// wrapper): QUAYDESK_READY_FD=N has the line "ready" written to descriptor
// N, which is then closed, once a signal ends the program through the
// normal shutdown.
void TellReady(void) {
    const char *value = std::getenv("QUAYDESK_READY_FD");
    if (value == nullptr) return;
    char *end = nullptr;
    long fd = std::strtol(value, &end, 10);
    unsetenv("QUAYDESK_READY_FD");  // not for the programs it starts
    if (end == value || *end != 0 || fd < 3 || fd > 1000000) return;
    ssize_t r = write(static_cast<int>(fd), "ready\n", 6);
    (void)r;
    close(static_cast<int>(fd));
}

void LeaveOwnConsole(bool) {}

// Once the toolkit runs: the event loop watches the pipe.
void WatchSignalPipe(void) {
    if (signalPipe[0] < 0) return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [](QSocketDescriptor, QSocketNotifier::Type) {
        char c;
        ssize_t r = read(signalPipe[0], &c, 1);
        (void)r;
        // No exit query: the edits stay and are written with the
        // configuration file at shutdown. A batch stops at its next wait.
        InterruptBatch();
        QuitUserInterfaceUnattended(0);
    });
}

#endif
