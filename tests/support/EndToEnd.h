// End-to-end support: kmx-sim as a child process over a pseudo-terminal, and
// running the program's events and ticks on the real clock until a
// condition holds.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Toolkit.h"

namespace e2e {

inline const std::string simExe = std::string(QD_BINARY_DIR) + "/kmx-sim";

// kmx-sim as a child process: its control commands go to its standard input.
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(simExe.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(simExe.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        control = in[1];
        output = fdopen(out[0], "r");
        char line[512] = "";
        if (output && std::fgets(line, sizeof line, output)) path = line;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    }
    ~Simulator() {
        Command("quit");
        if (control >= 0) close(control);
        if (pid > 0) {
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output) std::fclose(output);
    }
    void Command(const std::string &text) {
        std::string line = text + "\n";
        if (control >= 0 && write(control, line.data(), line.size()) < 0) control = -1;
    }
    std::string Ask(const std::string &text) {
        Command(text);
        char line[1024] = "";
        if (output && std::fgets(line, sizeof line, output)) return line;
        return "";
    }
    std::string path;

  private:
    pid_t pid = -1;
    int control = -1;
    FILE *output = nullptr;
};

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

inline void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
}

// The value of one key=value word of the simulator's `state` reply.
inline std::string StateValue(const std::string &state, const std::string &key) {
    size_t at = state.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    size_t end = state.find_first_of(" \r\n", at);
    return state.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace e2e
