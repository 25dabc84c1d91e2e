// Runs kmx-sim as a separate process on a pseudo-terminal and talks to it
// as the tool does: opens the path it prints, sets the line up, sends
// requests and reads the answers; then changes the rate and sees garbage.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "sim/protocol.h"

using namespace kmxsim;

namespace {

struct SimProcess {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output

    bool start(const std::vector<std::string> &args) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char *> argv;
            std::string exe = KMX_SIM_EXE;
            argv.push_back(exe.data());
            std::vector<std::string> copy = args;
            for (auto &a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        return pid > 0;
    }

    // One line of its standard output, waiting up to timeoutMs.
    std::string readLine(int timeoutMs) {
        std::string line;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    void command(const std::string &line) {
        std::string l = line + "\n";
        ASSERT_EQ(write(in, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }

    int wait(int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -2;
    }

    ~SimProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
};

void setRate(int fd, speed_t speed) {
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// Reads from the port for up to timeoutMs or until `until` appears.
std::string readPort(int fd, int timeoutMs, const std::string &until = "") {
    std::string data;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buffer[512];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) data.append(buffer, static_cast<size_t>(n));
        }
        if (!until.empty()) {
            size_t at = data.find(until);
            if (at != std::string::npos && data.find("\r\n", at) != std::string::npos) break;
        }
    }
    return data;
}

// The first complete line beginning with `start`.
std::string lineStarting(const std::string &data, const std::string &start) {
    size_t at = data.find(start);
    if (at == std::string::npos) return {};
    size_t end = data.find("\r\n", at);
    return end == std::string::npos ? std::string() : data.substr(at, end - at);
}

void sendSentence(int fd, const std::string &body) {
    std::string s = frameSentence(body);
    ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

}  // namespace

TEST(SimProcess, ServesTheToolOnAPseudoTerminal) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--pty", "--product", "10"}));
    std::string path = sim.readLine(5000);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << "first line: " << path;

    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    setRate(fd, B38400);
    tcflush(fd, TCIFLUSH);

    // Traffic flows at once; the session request switches status on.
    sendSentence(fd, "PQVRRCQ,010203040005060708050202020202020202010100");
    std::string data = readPort(fd, 3000, "$PQVRISS");
    EXPECT_NE(data.find("$PQVRACQ*56\r\n"), std::string::npos);
    std::string status = lineStarting(data, "$PQVRISS,");
    ASSERT_FALSE(status.empty()) << data.substr(0, 400);
    EXPECT_EQ(parseLine(status).check, FrameCheck::Good);
    EXPECT_NE(data.find("$PQVRICI,"), std::string::npos);

    sendSentence(fd, "PQVRRHI");
    data = readPort(fd, 3000, "$PQVRIHN");
    std::string info = lineStarting(data, "$PQVRIHS,");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(parseLine(info).check, FrameCheck::Good);
    EXPECT_EQ(splitFields(parseLine(info).body)[3], "A");

    // At another rate the tool receives garbage, and the unit hears garbage.
    setRate(fd, B4800);
    readPort(fd, 300);
    tcflush(fd, TCIFLUSH);
    sendSentence(fd, "PQVRRPC");
    data = readPort(fd, 1500);
    EXPECT_FALSE(data.empty()) << "the line is not quiet";
    EXPECT_EQ(data.find('$'), std::string::npos);
    EXPECT_EQ(data.find("PQVR"), std::string::npos);

    // Back at the unit's rate the exchange works again.
    setRate(fd, B38400);
    readPort(fd, 300);
    sendSentence(fd, "PQVRRPC");
    data = readPort(fd, 3000, "$PQVRIHP");
    EXPECT_EQ(lineStarting(data, "$PQVRIHP,"), "$PQVRIHP,2A17,1,15,010203040005060708050202020202020202000100*18");

    // The control channel answers and ends the simulator.
    sim.command("state");
    EXPECT_EQ(sim.readLine(3000).rfind("ok product=10", 0), 0u);
    sim.command("unplug");
    EXPECT_EQ(sim.readLine(3000), "ok unplugged");
    char c;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 1000);
    EXPECT_TRUE((p.revents & (POLLHUP | POLLERR)) || read(fd, &c, 1) <= 0) << "the port has gone";
    close(fd);
    sim.command("quit");
    EXPECT_EQ(sim.wait(5000), 0);
}

TEST(SimProcess, HelpDocumentsEveryOption) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--help"}));
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{sim.out, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        ssize_t n = read(sim.out, buffer, sizeof buffer);
        if (n <= 0) break;  // the help has been written completely
        text.append(buffer, static_cast<size_t>(n));
    }
    for (const char *option : {"--pty",          "--device",       "--baud",
                               "--channel-baud", "--product",      "--firmware",
                               "--unit-id",      "--serial",       "--uptime",
                               "--mode",         "--access-code",  "--pcode",
                               "--inclusion",    "--no-traffic",   "--status-interval",
                               "--seed",         "--boot-timeout", "--memtest-duration",
                               "--drop-acks",    "--status-b",     "--bad-checksums",
                               "--silent",       "--faults",       "--memtest-errors",
                               "--log",          "--log-traffic",  "--help"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(text.find(option), std::string::npos);
    }
    EXPECT_EQ(sim.wait(3000), 0);
}

TEST(SimProcess, RefusesUnknownOptions) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--frobnicate"}));
    EXPECT_EQ(sim.wait(3000), 2);
}
