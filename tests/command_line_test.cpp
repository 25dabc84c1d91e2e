// The program's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "app/CommandLine.h"

namespace {

// Builds an argv as main would get it and returns the parser's result, which these tests expect to
// be 0 for a good line and 2 for a usage error. The arguments come by value, so the pointers into
// them are writable and stay valid until the call returns.
int Parse(std::vector<std::string> args, CommandLineOptions *o, std::string *error) {
    std::vector<char *> argv;
    // A writable array, because argv holds char pointers and a string literal cannot be bound to
    // one.
    static char name[] = "quaydesk";
    argv.push_back(name);
    // The loop variable must be a reference: a copy would be gone after its turn and leave a
    // dangling pointer in argv.
    for (std::string &a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(CommandLine, GoodArguments) {
    CommandLineOptions o;
    std::string error;
    // Both spellings are mixed, "--option value" and "--option=value". In
    // "--serial-device=12=/dev/pts/4" the first equals sign ends the option name and the second
    // parts the number 12 from the path.
    ASSERT_EQ(Parse({"--config-dir", "/tmp/x", "--serial-device", "3=/dev/ttyUSB0", "--serial-device=12=/dev/pts/4",
                     "--port=3", "--demo"},
                    &o, &error),
              0)
        << error;
    EXPECT_EQ(o.configDir, "/tmp/x");
    // An ASSERT, since the lines below index both entries. The devices keep the order of the
    // command line.
    ASSERT_EQ(o.devices.size(), 2u);
    EXPECT_EQ(o.devices[0].number, 3);
    EXPECT_EQ(o.devices[0].path, "/dev/ttyUSB0");
    EXPECT_EQ(o.devices[1].number, 12);
    EXPECT_EQ(o.devices[1].path, "/dev/pts/4");
    EXPECT_EQ(o.port, 3);
    EXPECT_TRUE(o.demo);
}

TEST(CommandLine, BadArgumentsAreRefusedWithAMessage) {
    // Each row breaks one rule: 0 and 256 are refused as port numbers, letters before or after the
    // digits spoil a number, and a device needs a nonzero number and a path that is not empty.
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
        // A row may hold a single argument, so the second is named only when it exists.
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        // Fresh for each row, so that a message left by one row cannot pass for the message of the
        // next.
        CommandLineOptions o;
        std::string error;
        EXPECT_EQ(Parse(args, &o, &error), 2);
        EXPECT_FALSE(error.empty());
    }
}

// The batch command line: what each good line asks for.
TEST(CommandLine, BatchCommandsAndTheirArguments) {
    // One good line and the whole result expected from it. Fields the line does not set hold the
    // defaults: 0 seconds, BATCH_MODE_KEEP, no JSON and a timeout of 100.
    struct Row {
        std::vector<std::string> args;
        BatchCommand command;
        std::string file;
        int seconds;
        int mode;
        bool json;
        int timeout;
    };
    // Options may stand before --batch, between the command and its file, or after the file. In
    // "send-config --mode=combiner a.ini" the file is still found behind the option.
    const Row rows[] = {
        {{"--batch", "identify"}, BATCH_IDENTIFY, "", 0, BATCH_MODE_KEEP, false, 100},
        {{"--batch=identify", "--json", "--port", "9"}, BATCH_IDENTIFY, "", 0, BATCH_MODE_KEEP, true, 100},
        {{"--port", "9", "--batch", "get-config", "boat.ini"},
         BATCH_GET_CONFIG,
         "boat.ini",
         0,
         BATCH_MODE_KEEP,
         false,
         100},
        {{"--batch", "send-config", "a.ini", "--mode", "autoswitch"},
         BATCH_SEND_CONFIG,
         "a.ini",
         0,
         BATCH_MODE_AUTOSWITCH,
         false,
         100},
        {{"--batch", "send-config", "--mode=combiner", "a.ini", "--timeout", "5"},
         BATCH_SEND_CONFIG,
         "a.ini",
         0,
         BATCH_MODE_COMBINER,
         false,
         5},
        {{"--batch", "get-inclusion", "/tmp/l.ini"}, BATCH_GET_INCLUSION, "/tmp/l.ini", 0, BATCH_MODE_KEEP, false, 100},
        {{"--batch", "send-inclusion", "l.ini", "--json"},
         BATCH_SEND_INCLUSION,
         "l.ini",
         0,
         BATCH_MODE_KEEP,
         true,
         100},
        {{"--batch", "record", "s.rso", "--seconds", "30"}, BATCH_RECORD, "s.rso", 30, BATCH_MODE_KEEP, false, 100},
        {{"--seconds=1", "--batch", "record", "s.rso"}, BATCH_RECORD, "s.rso", 1, BATCH_MODE_KEEP, false, 100},
    };
    // Only what the file sets: the two sends.
    for (const char *command : {"send-config", "send-inclusion"}) {
        CommandLineOptions o;
        std::string error;
        ASSERT_EQ(Parse({"--batch", command, "a.ini", "--partial"}, &o, &error), 0) << error;
        EXPECT_TRUE(o.partial);
        // The assignment resets the options before their address is passed on. Without it the
        // partial flag set by the first parse could still be there and the check below would mean
        // nothing.
        ASSERT_EQ(Parse({"--batch", command, "a.ini"}, &(o = CommandLineOptions()), &error), 0) << error;
        EXPECT_FALSE(o.partial);
    }
    for (const Row &row : rows) {
        std::string line;
        for (const std::string &a : row.args) line += a + " ";
        SCOPED_TRACE(line);
        CommandLineOptions o;
        std::string error;
        ASSERT_EQ(Parse(row.args, &o, &error), 0) << error;
        EXPECT_EQ(o.batch, row.command);
        EXPECT_EQ(o.batchFile, row.file);
        EXPECT_EQ(o.seconds, row.seconds);
        EXPECT_EQ(o.mode, row.mode);
        EXPECT_EQ(o.json, row.json);
        EXPECT_EQ(o.timeout, row.timeout);
        // Turns the parsed command back into its word. The word stands in args[1] only when the
        // row begins with a separate "--batch"; other rows compare the name with itself, so they
        // add no check here.
        EXPECT_STREQ(BatchCommandName(o.batch),
                     row.args[0] == "--batch" ? row.args[1].c_str() : BatchCommandName(o.batch));
    }
}

TEST(CommandLine, BadBatchLinesAreUsageErrors) {
    // The rows cover missing or surplus files, unknown commands and options that do not belong
    // together. A recording needs --seconds of at least 1, and no other command here takes it;
    // --partial is refused outside the two sends. Batch-only options fail without --batch, and the
    // --nmea-tcp options fail with it. In the last row the file comes before its command, which is
    // refused although options may come first.
    const std::vector<std::vector<std::string>> bad = {
        {"--batch"},
        {"--batch", "format-disk"},
        {"--batch", "identify", "extra"},
        {"--batch", "get-config"},
        {"--batch", "send-config"},
        {"--batch", "get-inclusion"},
        {"--batch", "send-inclusion"},
        {"--batch", "send-config", "a.ini", "b.ini"},
        {"--batch", "record", "s.rso"},
        {"--batch", "record", "s.rso", "--seconds", "0"},
        {"--batch", "record", "s.rso", "--seconds", "2x"},
        {"--batch", "get-config", "a.ini", "--seconds", "5"},
        {"--batch", "get-config", "a.ini", "--mode", "combiner"},
        {"--batch", "send-config", "a.ini", "--mode", "oem"},
        {"--batch", "identify", "--timeout", "0"},
        {"--batch", "identify", "--batch", "identify"},
        {"--batch", "identify", "--nmea-tcp", "10110"},
        {"--batch", "identify", "--nmea-tcp-serve-all"},
        {"--batch", "identify", "--nmea-tcp-max-length", "120"},
        {"--nmea-tcp-max-length", "81"},
        {"--nmea-tcp-max-length", "201"},
        {"--nmea-tcp-max-length", "1e2"},
        {"--nmea-tcp-max-length"},
        {"--json"},
        {"--seconds", "5"},
        {"--mode", "combiner"},
        {"--partial"},
        {"--batch", "get-config", "a.ini", "--partial"},
        {"--batch", "identify", "--partial"},
        {"a.ini", "--batch", "send-config"},
    };
    for (const auto &args : bad) {
        std::string line;
        for (const std::string &a : args) line += a + " ";
        SCOPED_TRACE(line);
        // New options for each row matter here too, as a repeated --batch is itself an error and
        // must come from the row alone.
        CommandLineOptions o;
        std::string error;
        EXPECT_EQ(Parse(args, &o, &error), 2);
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, NmeaTcpEndpoints) {
    // The address and port are read only for good rows; in bad rows they are fillers.
    struct Row {
        const char *text;
        bool good;
        const char *address;
        int port;
    };
    const Row rows[] = {
        {"10110", true, "127.0.0.1", 10110},
        {"0.0.0.0:2000", true, "0.0.0.0", 2000},
        {"192.168.1.5:10110", true, "192.168.1.5", 10110},
        {"[::1]:10110", true, "::1", 10110},
        {"localhost:1", true, "localhost", 1},
        {"127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"", false, "", 0},
        {"0", false, "", 0},
        {"65536", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {":10110", false, "", 0},
        {"127.0.0.1:10110x", false, "", 0},
        {"127.0.0.1:+10", false, "", 0},
        {"[::1:10110", false, "", 0},
        {"port", false, "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        CommandLineOptions o;
        std::string error;
        int r = Parse({"--nmea-tcp", row.text}, &o, &error);
        EXPECT_EQ(r, row.good ? 0 : 2) << error;
        // After a refused line only the result is checked, not what the options hold.
        if (!row.good) continue;
        EXPECT_TRUE(o.nmeaTcp);
        EXPECT_EQ(o.nmeaTcpAddress, row.address);
        EXPECT_EQ(o.nmeaTcpPort, row.port);
    }
}

TEST(CommandLine, NmeaTcpFeedCheckOptions) {
    CommandLineOptions o;
    std::string error;
    EXPECT_EQ(Parse({"--nmea-tcp", "10110"}, &o, &error), 0) << error;
    // A length of 0 means that none was given. The smallest number refused above, 81, and 201 lie
    // outside the accepted range, while 200 is still inside it.
    EXPECT_EQ(o.nmeaTcpMaxLength, 0);
    EXPECT_FALSE(o.nmeaTcpServeAll);
    CommandLineOptions p;
    // Both options are accepted without --nmea-tcp on the line.
    EXPECT_EQ(Parse({"--nmea-tcp-max-length=200", "--nmea-tcp-serve-all"}, &p, &error), 0) << error;
    EXPECT_EQ(p.nmeaTcpMaxLength, 200);
    EXPECT_TRUE(p.nmeaTcpServeAll);
}

TEST(CommandLine, GivenProgramDirectoryIsCreated) {
    // Two levels deep, so on a first run the parent has to be created as well. The test leaves the
    // directory behind, and a later run must accept one that already exists.
    std::string dir = "/tmp/qd-cmdline-test/nested";
    EXPECT_EQ(ChooseProgramDirectory(dir, "quaydesk"), dir);
    // Access returns 0 only if the directory exists and this process may write to it.
    EXPECT_EQ(access(dir.c_str(), W_OK), 0);
}

}  // namespace
