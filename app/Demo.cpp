#include "app/Demo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/ProgramLayout.h"
#include "link/PortMap.h"

#ifdef _WIN32

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/RS232.h"
#include "link/Win32Serial.h"
#include "sim/unit.h"

// Windows has no pseudo-terminals for kmx-sim to serve: the simulated unit
// runs in the program, behind a serial device of its own that the port
// manager opens like any other. Bytes leave the unit at its port's rate
// (8N1, ten bit times a byte); at another rate than the unit's the line
// carries garbage, as a real one does, which the rate search must see.
namespace {

const char kDemoDevice[] = "demo:kmx-sim";

std::unique_ptr<kmxsim::Unit> unit;
const auto demoStart = std::chrono::steady_clock::now();

uint64_t NowMs(void) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - demoStart).count());
}

class DemoDevice : public SerialDevice {
  public:
    explicit DemoDevice(long rate) : rate_(rate), last_(NowMs()) {}

    int Read(uint8_t *buffer, int size) override {
        Advance();
        size_t allowed = static_cast<size_t>(credit_);
        if (allowed > static_cast<size_t>(size)) allowed = static_cast<size_t>(size);
        if (allowed == 0 || unit->pendingOutput() == 0) return 0;
        std::string bytes = unit->takeOutput(allowed);
        credit_ -= static_cast<double>(bytes.size());
        bool garbled = Mismatched();
        for (size_t i = 0; i < bytes.size(); ++i)
            buffer[i] = garbled ? static_cast<uint8_t>(bytes[i] | 0x80) : static_cast<uint8_t>(bytes[i]);
        if (garbled) errors_ |= COMSTAT_FRAMING;
        return static_cast<int>(bytes.size());
    }

    void WaitReadable(int ms) override {
        for (int waited = 0; waited < ms; ++waited) {
            Advance();
            if (credit_ >= 1.0 && unit->pendingOutput() > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int Write(const uint8_t *buffer, int size) override {
        Advance();
        // What arrives at another rate is noise to the unit's UART.
        if (!Mismatched())
            unit->feed(std::string_view(reinterpret_cast<const char *>(buffer), static_cast<size_t>(size)));
        return size;
    }

    void WaitWritable(int) override {}
    int OutputQueueLength(void) override { return 0; }

    int LineErrors(void) override {
        int bits = errors_;
        errors_ = 0;
        return bits;
    }

    void DiscardInput(void) override {
        Advance();
        unit->takeOutput();
    }

  private:
    bool Mismatched(void) const { return rate_ != unit->outputBaudRate() || rate_ != unit->inputBaudRate(); }

    void Advance(void) {
        uint64_t now = NowMs();
        unit->tick(now);
        credit_ += static_cast<double>(now - last_) * static_cast<double>(unit->outputBaudRate()) / 10000.0;
        // A burst of at most a fifth of a second's bytes.
        double burst = static_cast<double>(unit->outputBaudRate()) / 50.0;
        if (credit_ > burst) credit_ = burst;
        last_ = now;
    }

    long rate_;
    uint64_t last_;
    double credit_ = 0.0;
    int errors_ = 0;
};

// The demo's device by its name; every other one through the COM ports.
class DemoBackend : public SerialBackend {
  public:
    SerialDevice *Open(int port, const char *path, long baudRate) override {
        if (std::strcmp(path, kDemoDevice) != 0) return Win32SerialBackend()->Open(port, path, baudRate);
        return new DemoDevice(baudRate);
    }
};

DemoBackend demoBackend;

}  // namespace

std::string DemoOverlayDirectory(void) {
    return ReadProgramLayout(ExecutableDirectory(nullptr)).dataDir + "/standin-overlays";
}

int StartDemoUnit(char *error, int errorSize) {
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n) {
        if (GetSerialDevicePath(n)[0] == 0) {
            unit = std::make_unique<kmxsim::Unit>();
            unit->tick(NowMs());
            SetSerialBackend(&demoBackend);
            SetSerialDevicePath(n, kDemoDevice);
            return n;
        }
    }
    std::snprintf(error, static_cast<size_t>(errorSize), "no free serial port number");
    return 0;
}

void StopDemoUnit(void) {
    if (!unit) return;
    SetSerialBackend(nullptr);
    unit.reset();
}

#else

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// -1 means there is no child to stop.
pid_t simPid = -1;
int simInput = -1;  // the simulator's control channel

// readlink writes no terminator, hence size - 1 and the zero set by hand. When the link cannot be
// read the text is empty, no slash is found, and the directory becomes ".".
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
    // One byte is kept for the terminator; a line that fills the buffer without a newline counts
    // as a failure.
    while (used + 1 < size) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= timeoutMs) return false;
        struct pollfd p = {fd, POLLIN, 0};
        // The time left is worked out anew on each pass: 1200 ms into a 5000 ms wait poll gets
        // 3800, so a slow trickle of bytes cannot stretch the total.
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
        // The child must not keep toSim[1], or it would never see the end of its own input when
        // the parent closes the pipe.
        close(toSim[0]);
        close(toSim[1]);
        close(fromSim[0]);
        close(fromSim[1]);
        // Status reports without waiting for a session request: the demo
        // shows a live unit at once.
        execl(exe, exe, "--pty", static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the parent.
        _exit(127);
    }
    close(toSim[0]);
    // With this end closed, a child that dies early shows as end of file instead of using up the
    // whole wait.
    close(fromSim[1]);
    // Stored before the read, so that StopDemoUnit can clean up when the read fails.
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
