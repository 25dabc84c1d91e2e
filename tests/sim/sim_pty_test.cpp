// Runs kmx-sim as a separate process on a pseudo-terminal and talks to it
// as the tool does: opens the path it prints, sets the line up, sends
// requests and reads the answers; then changes the rate and sees garbage.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "sim/protocol.h"
#include "support/ChildProcess.h"

using namespace kmxsim;

namespace {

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
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(KMX_SIM_EXE, {"--pty", "--product", "10"}, true));
    std::string path = sim.ReadLine(5000);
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
    ASSERT_TRUE(sim.Send("state"));
    EXPECT_EQ(sim.ReadLine(3000).rfind("ok product=10", 0), 0u);
    ASSERT_TRUE(sim.Send("unplug"));
    EXPECT_EQ(sim.ReadLine(3000), "ok unplugged");
    char c;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 1000);
    EXPECT_TRUE((p.revents & (POLLHUP | POLLERR)) || read(fd, &c, 1) <= 0) << "the port has gone";
    close(fd);
    ASSERT_TRUE(sim.Send("quit"));
    EXPECT_EQ(sim.Wait(5000), 0);
}

TEST(SimProcess, HelpDocumentsEveryOption) {
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(KMX_SIM_EXE, {"--help"}, true));
    std::string text = sim.ReadAll(5000);  // the help, written completely
    for (const char *option : {"--pty",          "--device",       "--baud",
                               "--channel-baud", "--product",      "--firmware",
                               "--unit-id",      "--serial",       "--uptime",
                               "--mode",         "--access-code",  "--pcode",
                               "--inclusion",    "--no-traffic",   "--status-interval",
                               "--seed",         "--boot-timeout", "--memtest-duration",
                               "--drop-acks",    "--status-b",     "--bad-checksums",
                               "--silent",       "--faults",       "--memtest-errors",
                               "--log",          "--log-traffic",  "--help",
                               "--pace"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(text.find(option), std::string::npos);
    }
    EXPECT_EQ(sim.Wait(3000), 0);
}

TEST(SimProcess, RefusesUnknownOptions) {
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(KMX_SIM_EXE, {"--frobnicate"}, true));
    EXPECT_EQ(sim.Wait(3000), 2);
}
