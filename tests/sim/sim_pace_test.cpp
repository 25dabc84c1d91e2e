// kmx-sim's paced line (--pace), run as the tool runs it: a burst of
// requests written at once to the pseudo-terminal and the unit's answers
// read back. Every byte takes ten bit times at the line's rate, in both
// directions at the same time.
//
// Two bounds, each where it holds whatever the machine's load:
// - never faster than the wire: measured on this side, from the write to
//   the last byte read, an exchange takes at least its wire time (the
//   simulator cannot deliver a byte before its time, so load only adds);
// - not much slower: by the simulator's own account (`pace`), from taking
//   in the first byte to giving out the last, within 2 % of the wire time.
//   This side's clock would also count the time this test waits for a
//   processor on a loaded machine, which says nothing about the pacing.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/protocol.h"
#include "support/ChildProcess.h"

using namespace kmxsim;

namespace {

struct PaceCase {
    const char *name;
    int rate;
    speed_t speed;
    const char *body;  // the request, written `count` times in one go
    int count;
    const char *last;  // body of a final request after them, or null
    int replyLines;    // lines the unit answers in all
    // The answers leave while requests still arrive (one short answer per
    // request): the line is busy until the last request has arrived and its
    // answer has left. Otherwise the answer follows the whole request.
    bool overlapping;
};

void PrintTo(const PaceCase &c, std::ostream *os) { *os << c.name; }

const PaceCase kCases[] = {
    // 300 running-time settings (no answer), then one request: 6613 bytes in.
    {"ToTheUnit", 38400, B38400, "PQVRRCT,905F0100", 300, "PQVRRPC", 1, false},
    // The factory inclusion list read back: 199 lines and the closing line,
    // about 10 kB out.
    {"FromTheUnit", 38400, B38400, "PQVRRIL", 1, nullptr, 200, false},
    {"FromTheUnitAt115200", 115200, B115200, "PQVRRIL", 1, nullptr, 200, false},
    // 400 operating-mode changes, each acknowledged while the next arrives.
    {"BothWaysAtOnce", 38400, B38400, "PQVRRCN,00", 400, nullptr, 400, true},
    {"BothWaysAtOnceAt4800", 4800, B4800, "PQVRRCN,00", 60, nullptr, 60, true},
};

class SimPace : public ::testing::TestWithParam<PaceCase> {};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A number of the `pace` reply: " key=N".
double Figure(const std::string &reply, const std::string &key) {
    size_t at = reply.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    return std::strtod(reply.c_str() + at + key.size() + 2, nullptr);
}

TEST_P(SimPace, EveryByteTakesTenBitTimesBothWays) {
    const PaceCase &c = GetParam();
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(
        KMX_SIM_EXE, {"--pty", "--pace", "--no-traffic", "--status-interval", "0", "--baud", std::to_string(c.rate)},
        true));
    std::string path = sim.ReadLine(5000);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    cfsetispeed(&t, c.speed);
    cfsetospeed(&t, c.speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    // The simulator sees the rate on its next turn; its answer to a command
    // comes after that.
    ASSERT_TRUE(sim.Send("state"));
    ASSERT_EQ(sim.ReadLine(5000).rfind("ok", 0), 0u);
    ASSERT_TRUE(sim.Send("pace reset"));
    ASSERT_EQ(sim.ReadLine(5000), "ok");

    std::string request;
    for (int i = 0; i < c.count; ++i) request += frameSentence(c.body);
    if (c.last) request += frameSentence(c.last);
    const double byteSeconds = 10.0 / c.rate;

    auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = write(fd, request.data() + sent, request.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
    std::string reply;
    int lines = 0;
    auto end = start;
    auto deadline = start + std::chrono::seconds(10) +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(3 * byteSeconds * (request.size() + 20000.0)));
    while (lines < c.replyLines && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) continue;
        end = std::chrono::steady_clock::now();
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        reply.append(buffer, static_cast<size_t>(n));
    }
    ASSERT_EQ(lines, c.replyLines) << reply.substr(0, 200);
    ASSERT_EQ(reply.back(), '\n');

    // Wire time of what kept the line busy from the first byte in to the
    // last byte out. The unit acts on a sentence at its CR, so the request's
    // final LF is on its way while the answer starts.
    size_t lastLine = reply.rfind('\n', reply.size() - 2);
    size_t lastLineBytes = lastLine == std::string::npos ? reply.size() : reply.size() - lastLine - 1;
    double wire =
        byteSeconds * static_cast<double>(request.size() - 1 + (c.overlapping ? lastLineBytes : reply.size()));

    double measured = Seconds(end - start);
    EXPECT_GE(measured, wire) << "faster than the wire";

    ASSERT_TRUE(sim.Send("pace"));
    std::string account = sim.ReadLine(5000);
    ASSERT_EQ(account.rfind("ok pace=on", 0), 0u) << account;
    EXPECT_EQ(Figure(account, "in"), static_cast<double>(request.size())) << account;
    EXPECT_EQ(Figure(account, "out"), static_cast<double>(reply.size())) << account;
    double span = (Figure(account, "out-taken") - Figure(account, "in-first")) / 1e6;
    EXPECT_GE(span, wire) << account;
    EXPECT_LE(span, wire * 1.02) << account;
    std::printf("%s: %zu bytes in, %zu out, wire %.3f s; simulator %.3f s (%.4f x), here %.3f s\n", c.name,
                request.size(), reply.size(), wire, span, span / wire, measured);

    close(fd);
    ASSERT_TRUE(sim.Send("quit"));
    EXPECT_EQ(sim.Wait(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SimPace, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaceCase> &info) { return info.param.name; });

TEST(SimPaceOption, WithoutPaceThereIsNoAccount) {
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(KMX_SIM_EXE, {"--pty", "--no-traffic"}, true));
    ASSERT_EQ(sim.ReadLine(5000).rfind("/dev/", 0), 0u);
    ASSERT_TRUE(sim.Send("pace"));
    EXPECT_EQ(sim.ReadLine(5000), "ok pace=off");
    ASSERT_TRUE(sim.Send("quit"));
    EXPECT_EQ(sim.Wait(5000), 0);
}

}  // namespace
