// Programs the end-to-end tests run beside themselves (quaydesk, kmx-sim),
// and the pseudo-terminals they talk over. A child is always reaped: the
// destructor kills one still running, so a failed assertion leaves no
// process behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // Runs exe with args. With pipes, its standard input and output come to
    // this side (Send, ReadLine); without, it shares this side's. False when
    // it could not be started; an exe that cannot be run exits with 127.
    bool Start(const std::string &exe, const std::vector<std::string> &args, bool pipes = false);
    // Before Start: the child leads a process group of its own, as a
    // program started from a shell does (Ctrl+C there reaches the group).
    void SetOwnGroup(bool own) { ownGroup_ = own; }
    // Before Start: the program is asked for its readiness line
    // (QUAYDESK_READY_FD), which WaitReady waits for.
    void AskReadyLine(bool ask) { askReady_ = ask; }
    // True once the program has said it is ready (its signals then end it
    // through the normal shutdown); false when timeoutMs is up first or it
    // closed the line without saying so.
    bool WaitReady(int timeoutMs);

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }

    // Writes text and a newline to its standard input; false once it is gone.
    bool Send(const std::string &text);
    // Ends its standard input (it sees end of file).
    void CloseInput();
    // One line of its standard output without the line end, waiting up to
    // timeoutMs; what arrived so far when the time is up or the pipe ends.
    std::string ReadLine(int timeoutMs);
    // Everything it writes until it closes its standard output, waiting up
    // to timeoutMs.
    std::string ReadAll(int timeoutMs);

    void Signal(int sig);
    // Its exit code; 1000 + the signal that ended it; -2 while it is still
    // running when timeoutMs is up (it keeps running).
    int Wait(int timeoutMs);
    // As Wait, but one still running when the time is up is killed: -1.
    int WaitOrKill(int timeoutMs);

  private:
    pid_t pid_ = -1;
    bool ownGroup_ = false;
    bool askReady_ = false;
    int ready_ = -1;  // the read end of its readiness line
    int in_ = -1;     // its standard input
    int out_ = -1;    // its standard output
};

// The near side of a new pseudo-terminal, non-blocking if asked, its far
// side's path in *farPath; -1 when none could be had.
int OpenPseudoTerminal(std::string *farPath, bool nonBlocking = false);
