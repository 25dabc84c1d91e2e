// The real program, headless: it starts, and SIGTERM or SIGINT ends it
// cleanly through the normal shutdown with exit code 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

// True once the process has its handler for sig installed (SigCgt).
bool Catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> (sig - 1)) & 1u;
        }
    }
    return false;
}

const std::string programExe = std::string(QD_BINARY_DIR) + "/quaydesk";

// The program on the offscreen platform; a missing program fails the test.
void Start(ChildProcess &program, const std::vector<std::string> &args) {
    ASSERT_EQ(access(programExe.c_str(), X_OK), 0) << programExe << " not built";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(program.Start(programExe, args));
}

TEST(EndToEnd, SignalsShutDownCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        char dir[] = "/tmp/qd-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ChildProcess program;
        Start(program, {"--config-dir", dir});
        pid_t pid = program.Pid();
        for (int i = 0; i < 1000 && !Catches(pid, sig); ++i) usleep(10000);
        ASSERT_TRUE(Catches(pid, sig)) << "the program never got ready";
        program.Signal(sig);
        EXPECT_EQ(program.WaitOrKill(20000), 0);
    }
}

TEST(EndToEnd, BadArgumentsExitWithCode2) {
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--port", "999"},      2},
        {{"--no-such-option"},   2},
        {{"--version"},          0},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        ChildProcess program;
        Start(program, c.args);
        EXPECT_EQ(program.WaitOrKill(20000), c.exitCode);
    }
}

TEST(EndToEnd, DemoRunsAndEndsItsSimulator) {
    char dir[] = "/tmp/qd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ChildProcess program;
    Start(program, {"--config-dir", dir, "--demo"});
    pid_t pid = program.Pid();
    for (int i = 0; i < 1000 && !Catches(pid, SIGTERM); ++i) usleep(10000);
    ASSERT_TRUE(Catches(pid, SIGTERM));
    usleep(300000);
    // The simulator is the program's child while it runs.
    std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::ifstream in(children);
    pid_t sim = 0;
    in >> sim;
    EXPECT_GT(sim, 0) << "no simulator running";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitOrKill(20000), 0);
    if (sim > 0) {
        EXPECT_NE(kill(sim, 0), 0) << "the simulator outlived the program";
    }
}

}  // namespace
