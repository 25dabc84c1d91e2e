#include "app/Demo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/ProgramLayout.h"
#include "link/PortMap.h"

#ifdef _WIN32

// The simulator serves a pseudo-terminal, which Windows does not have.
std::string DemoOverlayDirectory(void) {
    return ReadProgramLayout(ExecutableDirectory(nullptr)).dataDir + "/standin-overlays";
}

int StartDemoUnit(char *error, int errorSize) {
    std::snprintf(error, static_cast<size_t>(errorSize),
                  "the demo's simulated unit needs a pseudo-terminal, which Windows does not have");
    return 0;
}

void StopDemoUnit(void) {}

#else

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t simPid = -1;
int simInput = -1;  // the simulator's control channel

void ProgramDirectory(char *dir, size_t size) {
    ssize_t n = readlink("/proc/self/exe", dir, size - 1);
    if (n <= 0) n = 0;
    dir[n] = 0;
    char *slash = std::strrchr(dir, '/');
    if (slash)
        *slash = 0;
    else
        std::snprintf(dir, size, ".");
}

// Reads the first line the simulator prints (the pseudo-terminal's path),
// waiting at most timeoutMs in all. A signal that arrives meanwhile (the
// program's own SIGTERM handler runs during start-up too) does not end the
// wait.
bool ReadFirstLine(int fd, char *line, size_t size, int timeoutMs) {
    size_t used = 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (used + 1 < size) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= timeoutMs) return false;
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, timeoutMs - static_cast<int>(waited));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        if (c == '\n') {
            line[used] = 0;
            return used > 0;
        }
        line[used++] = c;
    }
    return false;
}

}  // namespace

std::string DemoOverlayDirectory(void) {
    char dir[PATH_MAX];
    ProgramDirectory(dir, sizeof dir);
    return ReadProgramLayout(dir).dataDir + "/standin-overlays";
}

int StartDemoUnit(char *error, int errorSize) {
    char dir[PATH_MAX];
    ProgramDirectory(dir, sizeof dir);
    char exe[PATH_MAX + 16];
    std::snprintf(exe, sizeof exe, "%s/kmx-sim", dir);
    if (access(exe, X_OK) != 0) {
        std::snprintf(error, static_cast<size_t>(errorSize), "the simulator %s is missing (build target kmx-sim)", exe);
        return 0;
    }
    int toSim[2], fromSim[2];
    if (pipe(toSim) != 0) return 0;
    if (pipe(fromSim) != 0) {
        close(toSim[0]);
        close(toSim[1]);
        return 0;
    }
    pid_t pid = fork();
    if (pid < 0) {
        std::snprintf(error, static_cast<size_t>(errorSize), "cannot start the simulator: %s", std::strerror(errno));
        return 0;
    }
    if (pid == 0) {
        dup2(toSim[0], 0);
        dup2(fromSim[1], 1);
        close(toSim[0]);
        close(toSim[1]);
        close(fromSim[0]);
        close(fromSim[1]);
        // Status reports without waiting for a session request: the demo
        // shows a live unit at once.
        execl(exe, exe, "--pty", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(toSim[0]);
    close(fromSim[1]);
    simPid = pid;
    simInput = toSim[1];
    char path[MAX_SERIAL_PATH];
    bool ok = ReadFirstLine(fromSim[0], path, sizeof path, 5000);
    // Replies to control commands are not read; the simulator's output goes
    // nowhere from here on.
    close(fromSim[0]);
    if (!ok) {
        StopDemoUnit();
        std::snprintf(error, static_cast<size_t>(errorSize), "the simulator did not report its pseudo-terminal");
        return 0;
    }
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n) {
        if (GetSerialDevicePath(n)[0] == 0) {
            SetSerialDevicePath(n, path);
            return n;
        }
    }
    StopDemoUnit();
    std::snprintf(error, static_cast<size_t>(errorSize), "no free serial port number");
    return 0;
}

void StopDemoUnit(void) {
    if (simPid <= 0) return;
    if (simInput >= 0) {
        // A simulator already gone (Ctrl+C reaches the whole process group)
        // has closed its end: the write fails, it must not end the program.
        struct sigaction ignore {
        }, was{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &was);
        ssize_t r = write(simInput, "quit\n", 5);
        (void)r;
        sigaction(SIGPIPE, &was, nullptr);
        close(simInput);
        simInput = -1;
    }
    for (int i = 0; i < 100; ++i) {
        if (waitpid(simPid, nullptr, WNOHANG) == simPid) {
            simPid = -1;
            return;
        }
        usleep(10000);
    }
    kill(simPid, SIGTERM);
    waitpid(simPid, nullptr, 0);
    simPid = -1;
}

#endif
