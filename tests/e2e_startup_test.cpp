// The real program, headless: it starts, and SIGTERM or SIGINT ends it
// cleanly through the normal shutdown with exit code 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

pid_t Start(const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char *> argv;
        std::string exe = std::string(QD_BINARY_DIR) + "/quaydesk";
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string &a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int WaitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 1000 + WTERMSIG(status);
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(EndToEnd, SignalsShutDownCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        char dir[] = "/tmp/qd-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        pid_t pid = Start({"--config-dir", dir});
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 1000 && !Catches(pid, sig); ++i) usleep(10000);
        ASSERT_TRUE(Catches(pid, sig)) << "the program never got ready";
        kill(pid, sig);
        EXPECT_EQ(WaitExit(pid, 20), 0);
    }
}

TEST(EndToEnd, BadArgumentsExitWithCode2) {
    EXPECT_EQ(WaitExit(Start({"--port", "999"}), 20), 2);
    EXPECT_EQ(WaitExit(Start({"--no-such-option"}), 20), 2);
    EXPECT_EQ(WaitExit(Start({"--version"}), 20), 0);
}

TEST(EndToEnd, DemoRunsAndEndsItsSimulator) {
    char dir[] = "/tmp/qd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    pid_t pid = Start({"--config-dir", dir, "--demo"});
    for (int i = 0; i < 1000 && !Catches(pid, SIGTERM); ++i) usleep(10000);
    ASSERT_TRUE(Catches(pid, SIGTERM));
    usleep(300000);
    // The simulator is the program's child while it runs.
    std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::ifstream in(children);
    pid_t sim = 0;
    in >> sim;
    EXPECT_GT(sim, 0) << "no simulator running";
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20), 0);
    if (sim > 0) {
        EXPECT_NE(kill(sim, 0), 0) << "the simulator outlived the program";
    }
}

}  // namespace
