// The real program with a bad file in place of each file it keeps (a FIFO,
// an overlong line, window values no screen has): it starts without
// waiting on the file, says on stderr what it did with it, goes on working
// and ends cleanly on SIGTERM, writing what it keeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ChildProcess.h"

namespace {

const std::string programExe = std::string(QD_BINARY_DIR) + "/quaydesk";

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

enum Fault { FIFO, TEXT };

struct Case {
    const char *legend;
    const char *file;
    Fault fault;
    std::string text;       // the file's text (TEXT)
    const char *word;       // on stderr once the program has started
    const char *afterExit;  // in the file after the exit (TEXT), or null
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.legend; }

const std::string overlong(5000, 'x');

// clang-format off
const Case cases[] = {
    {"settings file a FIFO",        "Quaydesk.ini",               FIFO, "", "Quaydesk.ini is a FIFO", nullptr},
    {"port numbers a FIFO",         "serial-ports.txt",           FIFO, "", "serial-ports.txt is not a regular file", nullptr},
    {"kept log a FIFO",             "connection-log.txt",         FIFO, "", "connection-log.txt is not a regular file", nullptr},
    {"access code a FIFO",          "bootloader-access-code.txt", FIFO, "", "bootloader-access-code.txt is not a regular file", nullptr},
    {"port numbers overlong line",  "serial-ports.txt",           TEXT,
     "5 /dev/" + overlong + "9 /dev/ttyUSB9\n", "1 line too long for a device", nullptr},
    {"kept log overlong line",      "connection-log.txt",         TEXT,
     "2027-01-04 10:00:00 " + overlong + "\n2027-01-04 10:00:01 the line after\n", "1 line too long for the log",
     "2027-01-04 10:00:01 the line after\n"},
    {"access code overlong line",   "bootloader-access-code.txt", TEXT,
     overlong + "\n", "does not hold a bootloader access code", nullptr},
    {"settings file overlong line", "Quaydesk.ini",               TEXT,
     "_Version = 2.140\r\n_Window,  6 = " + overlong + "\r\n", "a field longer than", "Window Co-ordinate Parameters:"},
    {"window values out of range",  "Quaydesk.ini",               TEXT,
     "_Version = 2.140\r\n_Window,  6 = 1, 2147483000, 2147483000, 2147483000, 2147483000, 2147483600, 2147483600, 3, "
     "-2147483000\r\n", "Quaydesk.ini: 1 window line out of range; ignored", "Window Co-ordinate Parameters:"},
};
// clang-format on

class KeptFiles : public ::testing::TestWithParam<Case> {};

TEST_P(KeptFiles, NoKeptFileStopsTheProgram) {
    const Case &c = GetParam();
    ASSERT_EQ(access(programExe.c_str(), X_OK), 0) << programExe << " not built";
    char made[] = "/tmp/qd-e2e-kept-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made, path = dir + "/" + c.file, errors = dir + "/stderr.txt";
    if (c.fault == FIFO)
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    else
        std::ofstream(path, std::ios::binary) << c.text;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ChildProcess program;
    ASSERT_TRUE(
        program.Start("/bin/sh", {"-c", "exec \"$0\" --config-dir \"$1\" 2>\"$1/stderr.txt\"", programExe, dir}));
    for (int i = 0; i < 1000 && Slurp(errors).find(c.word) == std::string::npos && program.Wait(0) == -2; ++i)
        usleep(20000);
    EXPECT_NE(Slurp(errors).find(c.word), std::string::npos) << Slurp(errors);
    // The start goes on past the file: the event loop answers a signal.
    usleep(500000);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitOrKill(20000), 0) << Slurp(errors);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (c.fault == FIFO) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a FIFO is left as it was";
    } else if (c.afterExit) {
        // A file the exit writes holds what was kept and not what was refused.
        EXPECT_NE(Slurp(path).find(c.afterExit), std::string::npos) << Slurp(path).substr(0, 400);
        EXPECT_EQ(Slurp(path).find(overlong), std::string::npos);
    }
    ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

std::string Name(const ::testing::TestParamInfo<Case> &info) {
    std::string name;
    for (const char *p = info.param.legend; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, KeptFiles, ::testing::ValuesIn(cases), Name);

}  // namespace
