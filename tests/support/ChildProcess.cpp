/*
 * Starts a program with fork and execv, talks to it over pipes and waits for it with a deadline.
 * Start fills pid_ and the near ends of the pipes; Send writes to in_, ReadLine and ReadAll take
 * from out_, and WaitReady watches a third pipe, ready_. Wait and WaitOrKill set pid_ to -1 once
 * the child is reaped, and Signal and the destructor act only on a positive pid_, so a number the
 * system may have given to another process is left alone.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (ready_ >= 0) close(ready_);
}

bool ChildProcess::Start(const std::string &exe, const std::vector<std::string> &args, bool pipes) {
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (pipes && (pipe(toChild) != 0 || pipe(fromChild) != 0)) return false;
    int ready[2] = {-1, -1};
    // Close-on-exec keeps both ends out of the program; the child then lifts it from the write end
    // alone.
    if (askReady_ && pipe2(ready, O_CLOEXEC) != 0) return false;
    std::string readyFd = std::to_string(ready[1]);
    // The argument vector is made before the fork: the child only execs.
    std::vector<std::string> copy = args;
    std::string path = exe;
    std::vector<char *> argv;
    argv.push_back(path.data());
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        if (ownGroup_) setpgid(0, 0);
        if (pipes) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            close(toChild[0]);
            // With toChild[1] left open here, the program would hold its own input open and never
            // see end of file.
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
        }
        if (askReady_) {
            fcntl(ready[1], F_SETFD, 0);  // the program's to write
            setenv("QUAYDESK_READY_FD", readyFd.c_str(), 1);
        }
        execv(path.c_str(), argv.data());
        // _exit skips the exit handlers and the stdio buffers copied from the test process.
        _exit(127);
    }
    if (askReady_) {
        // The child's side must hold the last write end: its exit then ends the pipe, and
        // WaitReady gets a read of 0 instead of running out its time.
        close(ready[1]);
        if (ready_ >= 0) close(ready_);
        ready_ = ready[0];
    }
    if (pid_ > 0 && ownGroup_) setpgid(pid_, pid_);  // whichever side comes first
    if (pipes) {
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    return pid_ > 0;
}

bool ChildProcess::WaitReady(int timeoutMs) {
    if (ready_ < 0) return false;
    std::string said;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A read may stop mid-word, so the pieces are joined: rea and then dy with the newline still
    // match.
    while (said.find("ready\n") == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return false;
        pollfd p{ready_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buffer[64];
        ssize_t n = read(ready_, buffer, sizeof buffer);
        if (n <= 0) return false;
        said.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool ChildProcess::Send(const std::string &text) {
    std::string line = text + "\n";
    if (in_ < 0) return false;
    // A short write counts as a failure too and closes the input, so later calls return false at
    // once.
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        CloseInput();
        return false;
    }
    return true;
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

std::string ChildProcess::ReadLine(int timeoutMs) {
    std::string line;
    if (out_ < 0) return line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char c;
        // One byte at a time: what follows the newline stays in the pipe for the next call.
        if (read(out_, &c, 1) != 1) break;
        if (c == '\n') break;
        line += c;
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string ChildProcess::ReadAll(int timeoutMs) {
    std::string text;
    if (out_ < 0) return text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void ChildProcess::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int ChildProcess::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Death by SIGKILL, signal 9, gives 1009, clear of the exit codes 0 to 255.
            return 1000 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return -2;
        usleep(10000);
    }
}

int ChildProcess::WaitOrKill(int timeoutMs) {
    int result = Wait(timeoutMs);
    if (result != -2) return result;
    // Wait returns -2 only with the child unreaped, so pid_ is still its number.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

int OpenPseudoTerminal(std::string *farPath, bool nonBlocking) {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    // The far side cannot be opened before unlockpt has succeeded.
    if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
        close(fd);
        return -1;
    }
    if (farPath) *farPath = ptsname(fd);
    if (nonBlocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}
