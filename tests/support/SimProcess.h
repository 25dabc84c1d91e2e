// kmx-sim as a child process on a pseudo-terminal, and waits that let the
// program run (events and timer ticks) on the real clock, for the
// end-to-end tests.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "support/ChildProcess.h"

namespace {

const std::string simExe = std::string(QD_BINARY_DIR) + "/kmx-sim";

// kmx-sim as a child process: its control commands go to its standard
// input, and the first line it writes is the path of its pseudo-terminal.
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string> &args) {
        if (process.Start(simExe, args, true)) path = process.ReadLine(10000);
    }
    ~Simulator() {
        Command("quit");
        process.CloseInput();
        process.WaitOrKill(2000);
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    // One write to the control pipe, so it may come from another thread.
    void Command(const std::string &text) { process.Send(text); }
    // A control command and its one-line reply, without the line end (only
    // from the thread that reads).
    std::string Ask(const std::string &text) {
        Command(text);
        return process.ReadLine(5000);
    }
    std::string path;

  private:
    ChildProcess process;
};
using SimProcess = Simulator;

// Lets the program run (events and timer ticks) until the condition holds
// or the time is up; true when it held.
inline bool RunUntil(const std::function<bool()> &condition, double seconds) {
    double end = Timer() + seconds;
    while (Timer() < end) {
        ProcessSystemEvents();
        if (condition()) return true;
        usleep(2000);
    }
    return condition();
}
inline bool RunProgramUntil(const std::function<bool()> &condition, double seconds) {
    return RunUntil(condition, seconds);
}

inline void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
}

}  // namespace
