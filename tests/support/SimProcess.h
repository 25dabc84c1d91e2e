// kmx-sim as a child process for the end-to-end tests, and waiting on the
// real clock while the program's events and timers run.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/Toolkit.h"

// kmx-sim as a child process: its control commands go to its standard input.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string> &args) {
        const std::string exe = std::string(QD_BINARY_DIR) + "/kmx-sim";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(exe.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        control_ = in[1];
        output_ = fdopen(out[0], "r");
        char line[512] = "";
        if (output_ && std::fgets(line, sizeof line, output_)) path = line;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    }
    ~SimProcess() {
        Command("quit");
        if (control_ >= 0) close(control_);
        if (pid_ > 0) {
            for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20000);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_) std::fclose(output_);
    }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Safe from another thread: one write to the control pipe.
    void Command(const std::string &text) {
        std::string line = text + "\n";
        if (control_ >= 0 && write(control_, line.data(), line.size()) < 0) control_ = -1;
    }
    // A command and its one-line reply (only from the thread that reads).
    std::string Ask(const std::string &text) {
        Command(text);
        char line[1024] = "";
        if (output_ && std::fgets(line, sizeof line, output_)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            return s;
        }
        return "";
    }
    std::string path;

  private:
    pid_t pid_ = -1;
    int control_ = -1;
    FILE *output_ = nullptr;
};

// Lets the program run (events and timer ticks) until the condition holds
// or the time is up; true when it held.
inline bool RunProgramUntil(const std::function<bool()> &condition, double seconds) {
    double end = Timer() + seconds;
    while (Timer() < end) {
        ProcessSystemEvents();
        if (condition()) return true;
        usleep(2000);
    }
    return condition();
}
