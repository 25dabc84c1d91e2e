// The program's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "app/CommandLine.h"

namespace {

int Parse(std::vector<std::string> args, CommandLineOptions *o, std::string *error) {
    std::vector<char *> argv;
    static char name[] = "quaydesk";
    argv.push_back(name);
    for (std::string &a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(CommandLine, GoodArguments) {
    CommandLineOptions o;
    std::string error;
    ASSERT_EQ(Parse({"--config-dir", "/tmp/x", "--serial-device", "3=/dev/ttyUSB0", "--serial-device=12=/dev/pts/4",
                     "--port=3", "--demo"},
                    &o, &error),
              0)
        << error;
    EXPECT_EQ(o.configDir, "/tmp/x");
    ASSERT_EQ(o.devices.size(), 2u);
    EXPECT_EQ(o.devices[0].number, 3);
    EXPECT_EQ(o.devices[0].path, "/dev/ttyUSB0");
    EXPECT_EQ(o.devices[1].number, 12);
    EXPECT_EQ(o.devices[1].path, "/dev/pts/4");
    EXPECT_EQ(o.port, 3);
    EXPECT_TRUE(o.demo);
}

TEST(CommandLine, BadArgumentsAreRefusedWithAMessage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--port"},
        {"--port", "0"},
        {"--port", "256"},
        {"--port", "x3"},
        {"--port", "3x"},
        {"--serial-device", "3"},
        {"--serial-device", "0=/dev/x"},
        {"--serial-device", "3="},
        {"--config-dir", ""},
        {"extra"},
    };
    for (const auto &args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        CommandLineOptions o;
        std::string error;
        EXPECT_EQ(Parse(args, &o, &error), 2);
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, GivenProgramDirectoryIsCreated) {
    std::string dir = "/tmp/qd-cmdline-test/nested";
    EXPECT_EQ(ChooseProgramDirectory(dir, "quaydesk"), dir);
    EXPECT_EQ(access(dir.c_str(), W_OK), 0);
}

}  // namespace
