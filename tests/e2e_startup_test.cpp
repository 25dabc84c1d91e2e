// The real program, headless: it starts, and SIGTERM or SIGINT ends it
// cleanly through the normal shutdown with exit code 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

const std::string programExe = std::string(QD_BINARY_DIR) + "/quaydesk";

// The program on the offscreen platform; a missing program fails the test.
void Start(ChildProcess &program, const std::vector<std::string> &args, const char *platform = "offscreen") {
    ASSERT_EQ(access(programExe.c_str(), X_OK), 0) << programExe << " not built";
    setenv("QT_QPA_PLATFORM", platform, 1);
    program.AskReadyLine(true);
    ASSERT_TRUE(program.Start(programExe, args));
}

TEST(EndToEnd, SignalsShutDownCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        char dir[] = "/tmp/qd-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ChildProcess program;
        Start(program, {"--config-dir", dir});
        ASSERT_TRUE(program.WaitReady(20000)) << "the program never got ready";
        program.Signal(sig);
        EXPECT_EQ(program.WaitOrKill(20000), 0);
    }
}

// A port that will not open at start-up raises its pop-up before the main
// loop runs; a signal while it waits, unanswered, still ends the program.
TEST(EndToEnd, ASignalEndsTheStartUpsUnansweredPopup) {
    char dir[] = "/tmp/qd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream(std::string(dir) + "/Quaydesk.ini") << "_Version = 2.140\r\n_PortNumber = 9\r\n";
    ChildProcess program;
    Start(program, {"--config-dir", dir, "--serial-device", "9=/dev/quaydesk-no-such-device"});
    ASSERT_TRUE(program.WaitReady(20000));
    usleep(1500000);  // the pop-up is up
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitOrKill(10000), 0);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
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
    ASSERT_TRUE(program.WaitReady(20000));
    // The simulator is the program's child while it runs.
    std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    pid_t sim = 0;
    for (int i = 0; i < 1000 && sim <= 0; ++i) {
        std::ifstream in(children);
        if (!(in >> sim)) sim = 0;
        if (sim <= 0) usleep(10000);
    }
    EXPECT_GT(sim, 0) << "no simulator running";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitOrKill(20000), 0);
    if (sim > 0) {
        EXPECT_NE(kill(sim, 0), 0) << "the simulator outlived the program";
    }
}

// A window entry of the settings file: "_Window, N = shown, top, left,
// outer top, outer left, outer bottom, outer right, frame, caption".
struct Placed {
    int shown, top, left, outerTop, outerLeft, outerBottom, outerRight, frame, caption;
};

std::map<int, Placed> WindowEntries(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::map<int, Placed> entries;
    std::string line;
    while (std::getline(in, line)) {
        Placed p{};
        int index = 0;
        if (std::sscanf(line.c_str(), "_Window, %d = %d, %d, %d, %d, %d, %d, %d, %d, %d", &index, &p.shown, &p.top,
                        &p.left, &p.outerTop, &p.outerLeft, &p.outerBottom, &p.outerRight, &p.frame, &p.caption) == 10)
            entries[index] = p;
    }
    return entries;
}

bool Overlap(const Placed &a, const Placed &b) {
    return a.outerLeft < b.outerRight && b.outerLeft < a.outerRight && a.outerTop < b.outerBottom &&
           b.outerTop < a.outerBottom;
}

// The demo's floating panels on a Raspberry Pi's 7" screen, a laptop's, a
// large one and a 2560 x 1440 one at twice the scale (1280 x 720 to the
// program), as the program leaves them in its settings file: every panel's
// place on the screen, the main panel's whole client area too (it scrolls
// where the screen is smaller than its design); the panels the demo shows
// clear of the main panel's controls, and where two overlap, the lower
// one's title bar leaves the upper one's in sight. Where no panel fits
// beside the main panel (800 x 480; 1280 x 720 leaves a column narrower
// than any of them) the demo shows none.
TEST(EndToEnd, FloatingPanelsFitTheScreen) {
    const struct {
        int width, height, scale, shown;
    } screens[] = {{800, 480, 1, 0}, {1366, 768, 1, 4}, {1920, 1080, 1, 4}, {2560, 1440, 2, 0}};
    for (const auto &screen : screens) {
        const int width = screen.width / screen.scale, height = screen.height / screen.scale;
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + " at " +
                     std::to_string(screen.scale));
        char dir[] = "/tmp/qd-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        std::string config = std::string(dir) + "/screen.json";
        std::ofstream(config) << "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":" << screen.width
                              << ",\"height\":" << screen.height
                              << ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
        std::string platform = "offscreen:configfile=" + config;
        setenv("QT_SCALE_FACTOR", std::to_string(screen.scale).c_str(), 1);
        ChildProcess program;
        Start(program, {"--config-dir", dir, "--demo"}, platform.c_str());
        unsetenv("QT_SCALE_FACTOR");
        EXPECT_TRUE(program.WaitReady(20000));
        usleep(500000);
        program.Signal(SIGTERM);
        ASSERT_EQ(program.WaitOrKill(20000), 0);

        std::map<int, Placed> w = WindowEntries(std::string(dir) + "/Quaydesk.ini");
        ASSERT_EQ(w.count(5), 1u) << "no main panel entry";
        const Placed &main = w[5];
        EXPECT_GE(main.top, 0);
        EXPECT_GE(main.left, 0);
        EXPECT_LE(main.outerBottom - main.frame - 1, height) << "the main panel ends below the screen";
        EXPECT_LE(main.outerRight - main.frame, width) << "the main panel ends beyond the screen";
        const int floating[] = {2, 6, 7, 8, 10};
        int shown = 0;
        for (int i : floating) {
            SCOPED_TRACE(i);
            ASSERT_EQ(w.count(i), 1u);
            const Placed &p = w[i];
            EXPECT_GE(p.outerTop, 0);
            EXPECT_GE(p.outerLeft, 0);
            EXPECT_LE(p.outerBottom, height);
            EXPECT_LE(p.outerRight, width);
            if (!p.shown) continue;
            ++shown;
            bool clear = p.left >= main.outerRight - main.frame || p.top >= main.outerBottom - main.frame;
            EXPECT_TRUE(clear) << "covers the main panel";
            for (int j : floating) {
                if (j <= i || !w[j].shown || !Overlap(p, w[j])) continue;
                int apart = p.outerTop > w[j].outerTop ? p.outerTop - w[j].outerTop : w[j].outerTop - p.outerTop;
                EXPECT_GE(apart, p.caption + p.frame) << "a title bar hidden under window " << j;
            }
        }
        EXPECT_EQ(shown, screen.shown);
        std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    }
}

}  // namespace

namespace {

// How long a start may take to reach the port. A start that waits on a
// pop-up never gets there at all; a busy machine or the sanitizer build
// only takes longer. How quickly it gets there is measured by
// scripts/measure_startup.sh, not here.
const int kPortOpenMs = 15000;

// Bytes the program writes to the near side of a pseudo-terminal within
// timeoutMs.
std::string ReadPty(int fd, int timeoutMs) {
    std::string got;
    for (int waited = 0; waited < timeoutMs && got.find("$PQVR") == std::string::npos; waited += 10) {
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        usleep(10000);
    }
    return got;
}

// Starts the program on a new pseudo-terminal given as port `number` and
// tells whether the program wrote to it once started: it had opened the
// port, and nothing waited on a pop-up before.
bool OnThePortAtStart(const char *dir, int number, std::vector<std::string> extra = {}) {
    std::string far;
    int near = OpenPseudoTerminal(&far, true);
    EXPECT_GE(near, 0);
    if (near < 0) return false;
    std::vector<std::string> args = {
        "--config-dir", dir, "--serial-device", std::to_string(number) + "=" + far, "--port", std::to_string(number)};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildProcess program;
    Start(program, args);
    EXPECT_TRUE(program.WaitReady(20000));
    std::string got = ReadPty(near, kPortOpenMs);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitOrKill(20000), 0);
    close(near);
    return got.find("$PQVR") != std::string::npos;
}

std::string PortSetting(const char *dir) {
    std::ifstream in(std::string(dir) + "/Quaydesk.ini", std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("_PortNumber", 0) == 0) return line.substr(0, line.find('\r'));
    return "";
}

// A new user: no maker's overlay files, no configuration, a port on the
// command line. Then the same user again, the remembered adapter gone and
// another one given: the command line's port is the one opened.
TEST(EndToEnd, NewUserStartsStraightOntoTheirPort) {
    char dir[] = "/tmp/qd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    EXPECT_TRUE(OnThePortAtStart(dir, 9)) << "the port was not opened at start";
    EXPECT_EQ(PortSetting(dir), "_PortNumber = 9");
    // Port 9's device is gone now (nothing maps the number).
    EXPECT_TRUE(OnThePortAtStart(dir, 10)) << "the remembered port was tried first";
    EXPECT_EQ(PortSetting(dir), "_PortNumber = 10");
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Ctrl+C on the demo reaches the whole process group, so the simulator ends
// the instant the program is told to, and the shutdown's last exchange finds
// the port gone. Nothing waits for anyone: the program ends within 2 s with
// the settings file and the kept connection log written.
TEST(EndToEnd, CtrlCOnTheDemoEndsItWithinTwoSeconds) {
    char dir[] = "/tmp/qd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ChildProcess program;
    program.SetOwnGroup(true);
    Start(program, {"--config-dir", dir, "--demo"});
    pid_t pid = program.Pid();
    ASSERT_TRUE(program.WaitReady(20000));
    // Long enough for the demo unit to be talking and logged.
    usleep(2000000);
    ASSERT_EQ(kill(-pid, SIGINT), 0);
    EXPECT_EQ(program.WaitOrKill(2000), 0);
    EXPECT_NE(PortSetting(dir), "") << "no settings file written";
    std::ifstream log(std::string(dir) + "/connection-log.txt");
    std::string first;
    EXPECT_TRUE(std::getline(log, first)) << "no kept connection log";
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// The demo's pseudo-terminal ends with the demo: the port setting stays the
// user's own.
TEST(EndToEnd, DemoLeavesThePortSettingAsItFoundIt) {
    char dir[] = "/tmp/qd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(OnThePortAtStart(dir, 9));
    ChildProcess program;
    Start(program, {"--config-dir", dir, "--demo"});
    EXPECT_TRUE(program.WaitReady(20000));
    usleep(300000);
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitOrKill(20000), 0);
    EXPECT_EQ(PortSetting(dir), "_PortNumber = 9");
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
