// End to end: `quaydesk --batch` run as an installer's script runs it,
// against kmx-sim over a pseudo-terminal; judged by the exit code, what it
// prints and what the simulated unit holds afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/EndToEnd.h"

namespace {

const std::string quaydeskExe = std::string(QD_BINARY_DIR) + "/quaydesk";

struct BatchRun {
    // Stays -1 when the shell could not be started, a value none of the tests expects.
    int code = -1;
    std::string out;  // standard output: the result
    std::string err;  // standard error: one line a step
};

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The value of a key = value line of a settings file, "" when none.
std::string IniValue(const std::string &text, const std::string &key) {
    // Finds the first place the key's text occurs, so the key must be long enough to tell its line
    // from others. The value is what lies between '=' and CR LF, without its leading blanks: "k =
    // 1, 2" gives "1, 2".
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    size_t eq = text.find('=', at);
    size_t end = text.find("\r\n", eq);
    std::string v = text.substr(eq + 1, end - eq - 1);
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    return v;
}

// Works on a copy and puts one blank before the new value. A text without the key comes back
// unchanged, so a mistyped key changes nothing and gives no error.
std::string ReplaceLine(std::string text, const std::string &key, const std::string &value) {
    size_t at = text.find(key);
    if (at == std::string::npos) return text;
    size_t eq = text.find('=', at);
    size_t end = text.find("\r\n", eq);
    return text.replace(eq + 1, end - eq - 1, " " + value);
}

// Each test has a folder of its own, which serves as the program's configuration directory and
// holds the files it reads and writes. A test starts a Simulator, runs the program against its
// port with Batch(), and in most cases then asks the simulator for its state, so that what counts
// is what the unit holds and not what the program says of it.
class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(simExe.c_str(), X_OK), 0) << "kmx-sim not built";
        ASSERT_EQ(access(quaydeskExe.c_str(), X_OK), 0) << "quaydesk not built";
        char made[] = "/tmp/quaydesk-batch-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        dir = made;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    // quaydesk --batch ARGS on the simulator's port, as a script runs it.
    BatchRun Batch(const Simulator &sim, const std::vector<std::string> &args) { return Batch(sim.path, args); }
    // The shell is there for the redirection; exec then puts the program in its place, so the exit
    // code and a kill are the program's own. Standard error goes to a file, which keeps it apart
    // from the result on the pipe. Arguments stand in single quotes, so blanks are kept but an
    // argument must not hold an apostrophe.
    BatchRun Batch(const std::string &device, const std::vector<std::string> &args) {
        std::string line =
            "exec '" + quaydeskExe + "' --config-dir '" + dir + "' --serial-device '9=" + device + "' --port 9 --batch";
        for (const std::string &a : args) line += " '" + a + "'";
        line += " 2>'" + dir + "/stderr.txt'";
        ChildProcess child;
        BatchRun run;
        if (!child.Start("/bin/sh", {"-c", line}, true)) return run;
        child.CloseInput();
        // Output is read to its end before the wait, since a child that has filled the pipe would
        // not exit. The error file is read last, when it is complete; the next run in the same
        // folder overwrites it.
        run.out = child.ReadAll(120000);
        run.code = child.WaitOrKill(10000);
        run.err = ReadText(dir + "/stderr.txt");
        return run;
    }
    static void ExpectStepLines(const BatchRun &run) {
        std::istringstream lines(run.err);
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            EXPECT_EQ(line.rfind("quaydesk: ", 0), 0u) << "not a step line: " << line;
            ++n;
        }
        EXPECT_GT(n, 2) << run.err;
    }
    std::string dir;
};

TEST_F(BatchTest, IdentifyPrintsTheUnit) {
    Simulator sim({"--pty", "--serial", "210345", "--uptime", "90061"});
    BatchRun run = Batch(sim, {"identify", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.front(), '{');
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    EXPECT_NE(run.out.find("\"product\":\"KMX-D\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"serialNumber\":\"210345\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"firmwareVersion\":\"1.085\""), std::string::npos) << run.out;
    // 90061 seconds are 86400 + 3600 + 60 + 1, one day and 01:01:01. The expected text stops
    // before the last digit, as the unit's clock runs on until it is asked; up to 01:01:09
    // matches.
    EXPECT_NE(run.out.find("\"runningTime\":\" 1 Day, 01:01:0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"ok\":true"), std::string::npos) << run.out;
    ExpectStepLines(run);
}

TEST_F(BatchTest, SendConfigLeavesTheFilesConfigurationInTheUnit) {
    Simulator sim({"--pty"});
    std::string file = ReadText(QD_SOURCE_DIR "/tests/golden/Quaydesk.ini");
    file = ReplaceLine(file, "_BaudCode Channel, 2", "3, 1");  // 9600 bit/s
    file = ReplaceLine(file, "_DuplicateDeleteEnabled", "0");
    // Puts channel 2 before channel 1, the reverse of the order the unit starts with.
    file = ReplaceLine(file, "_PriorityList Lvl, 0", "2");
    file = ReplaceLine(file, "_PriorityList Lvl, 1", "1");
    WriteText(dir + "/boat.ini", file);
    BatchRun run = Batch(sim, {"send-config", dir + "/boat.ini"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Two digits a byte. The first bytes are the priority list, now 02 01; the baud codes start at
    // byte 9 with channel 0, so byte 11 is channel 2 with 03 for 9600; byte 19 is duplicate
    // deletion, now 00.
    EXPECT_EQ(e2e::StateValue(sim.Ask("state"), "config"), "020103040005060708050203020202020202000000");
    EXPECT_NE(run.out.find("channelBaud: [38400,4800,9600,4800,4800]"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("quaydesk: Port Config transferred to KMX successfully"), std::string::npos) << run.err;
    // Nobody to ask: the changes are printed, a line each, and sent.
    size_t asked = run.err.find("quaydesk: Port Configuration transfer to hardware:\n");
    EXPECT_NE(asked, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quaydesk:   Duplicate deletion: on \u2192 off\n", asked), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Send to the unit?"), std::string::npos) << run.err;
    ExpectStepLines(run);
    // The program directory's own configuration file is the window's: a
    // batch run leaves none behind.
    EXPECT_NE(access((dir + "/Quaydesk.ini").c_str(), F_OK), 0);
}

namespace {

// The change lines a batch prints under the heading, one a line.
std::string ChangeLines(const std::string &err, const char *heading) {
    size_t at = err.find(heading);
    if (at == std::string::npos) return "";
    std::string lines;
    // The variable holds the line end before the line looked at. Change lines are indented by
    // three blanks after the colon where other step lines have one, so the first line without that
    // indent ends the list. A last line without a line end sets it to npos, and substr then takes
    // the rest.
    for (size_t line = err.find('\n', at); line != std::string::npos;) {
        size_t start = line + 1;
        if (err.compare(start, 12, "quaydesk:   ") != 0) break;
        line = err.find('\n', start);
        lines += err.substr(start, line - start) + "\n";
    }
    return lines;
}

}  // namespace

// The unit holds settings of its own (NMEA Port 2 at 38400, Port 3 at
// 9600): the list of changes is from what it reported, and names exactly
// the fields the file changes.
TEST_F(BatchTest, SendConfigListsWhatTheUnitWillChange) {
    const std::string golden = ReadText(QD_SOURCE_DIR "/tests/golden/Quaydesk.ini");
    // The same file with the rates the simulator is started with, so sending it unchanged changes
    // nothing.
    const std::string unitRates =
        ReplaceLine(ReplaceLine(golden, "_BaudCode Channel, 2", "5, 3"), "_BaudCode Channel, 3", "3, 1");
    const struct {
        const char *legend;
        std::string file;
        std::vector<std::string> changes;  // "" : nothing differs
        const char *held;                  // the unit's configuration afterwards
    } rows[] = {
        {"the defaults",
         golden,
         {"NMEA Port 2: 38400 \u2192 4800 bit/s", "NMEA Port 3: 9600 \u2192 4800 bit/s"},
         "010203040005060708050202020202020202000100"},
        {"duplicate deletion off",
         ReplaceLine(unitRates, "_DuplicateDeleteEnabled", "0"),
         {"Duplicate deletion: on \u2192 off"},
         "010203040005060708050205030202020202000000"},
        {"the unit's own", unitRates, {""}, "010203040005060708050205030202020202000100"},
    };
    // The names are looked for in each row, so a row also proves which fields the program leaves
    // out of its list.
    const char *const fieldNames[] = {"Port 0/RS232/USB:", "NMEA Port 1:",       "NMEA Port 2:",
                                      "NMEA Port 3:",      "NMEA Port 4:",       "Priority order",
                                      "P-code output",     "Duplicate deletion", "Clone mode"};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.legend);
        // A new simulator for each row, or the settings sent by one row would be the next row's
        // starting point.
        Simulator sim({"--pty", "--channel-baud", "2:38400", "--channel-baud", "3:9600"});
        WriteText(dir + "/boat.ini", row.file);
        BatchRun run = Batch(sim, {"send-config", dir + "/boat.ini"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("quaydesk: Unit's settings read: Port Config"), std::string::npos) << run.err;
        // The list of changes: the lines under the send's question.
        std::string list;
        // The row with nothing to change holds one empty string. Its list stays empty, so the loop
        // below finds none of the names in it, and the program falls back to the plain question
        // with its answer.
        if (row.changes[0].empty()) {
            // Nothing changes: the send's own question, answered as the batch was asked.
            EXPECT_EQ(run.err.find("The send changes"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Port Configuration transfer to hardware: yes"), std::string::npos) << run.err;
        } else {
            list = ChangeLines(run.err, "The send changes the unit's Port Configuration:");
            ASSERT_NE(list, "") << run.err;
        }
        for (const char *name : fieldNames) {
            bool named = false;
            for (const std::string &c : row.changes) named = named || (!c.empty() && c.rfind(name, 0) == 0);
            if (named) {
                EXPECT_NE(list.find(name), std::string::npos) << list;
            } else {
                EXPECT_EQ(list.find(name), std::string::npos) << name << " is not a change: " << list;
            }
        }
        for (const std::string &c : row.changes) {
            if (!c.empty()) {
                EXPECT_NE(list.find(c), std::string::npos) << list;
            }
        }
        // Codes 05 and 03 at bytes 11 and 12 are channels 2 and 3 at 38400 and 9600. The first row
        // takes both to 02, 4800 bit/s; the other two leave them, and the second clears byte 19.
        EXPECT_EQ(e2e::StateValue(sim.Ask("state"), "config"), row.held);
    }
}

TEST_F(BatchTest, SendConfigWithoutTheUnitsAcknowledgementFails) {
    Simulator sim({"--pty"});
    std::string file = ReadText(QD_SOURCE_DIR "/tests/golden/Quaydesk.ini");
    WriteText(dir + "/boat.ini", ReplaceLine(file, "_DuplicateDeleteEnabled", "0"));
    // More acknowledgements are dropped than the program waits for, so repeats do not save the
    // transfer, and the run must end with exit 4.
    sim.Command("drop-acks 1000");
    BatchRun run = Batch(sim, {"send-config", dir + "/boat.ini", "--json"});
    EXPECT_EQ(run.code, 4) << run.err;
    EXPECT_NE(run.out.find("\"ok\":false"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("quaydesk: Aborted Port Config transfer, no Rx acknowledge"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quaydesk: error: the port configuration failed: the unit did not confirm it"),
              std::string::npos)
        << run.err;
}

TEST_F(BatchTest, GetConfigThenSendConfigGivesAnotherUnitTheSameConfiguration) {
    Simulator first({"--pty", "--channel-baud", "2:9600", "--channel-baud", "3:19200", "--channel-baud", "4:38400"});
    BatchRun got = Batch(first, {"get-config", dir + "/copy.ini"});
    ASSERT_EQ(got.code, 0) << got.err;
    const std::string original = e2e::StateValue(first.Ask("state"), "config");
    Simulator second({"--pty"});
    // The two units must differ beforehand, or equal configurations at the end would prove
    // nothing.
    ASSERT_NE(e2e::StateValue(second.Ask("state"), "config"), original);
    BatchRun sent = Batch(second, {"send-config", dir + "/copy.ini"});
    ASSERT_EQ(sent.code, 0) << sent.err;
    EXPECT_EQ(e2e::StateValue(second.Ask("state"), "config"), original);
}

TEST_F(BatchTest, InclusionListsGoFromFileToUnitAndBack) {
    Simulator sim({"--pty"});
    BatchRun got = Batch(sim, {"get-inclusion", dir + "/lists.ini"});
    ASSERT_EQ(got.code, 0) << got.err;
    std::string file = ReadText(dir + "/lists.ini");
    ASSERT_NE(IniValue(file, "_InclusionList Channel S,1"), "");
    // Input 1 passes its first sentence type only.
    std::string only = "1" + std::string(101, '0') + ", 1";
    // The new value has 102 flags, of which the first alone is 1, and after the comma the count of
    // flags set.
    WriteText(dir + "/lists.ini", ReplaceLine(file, "_InclusionList Channel S,1", only));
    BatchRun sent = Batch(sim, {"send-inclusion", dir + "/lists.ini"});
    ASSERT_EQ(sent.code, 0) << sent.err;
    // The unit's own word: with one flag set, incl1 names that type and no longer reads "all".
    EXPECT_NE(e2e::StateValue(sim.Ask("state"), "incl1"), "all");
    // The list of changes is from the unit's lists: input 1 only.
    std::string list = ChangeLines(sent.err, "The send changes the unit's Inclusion List:");
    ASSERT_NE(list, "") << sent.err;
    EXPECT_NE(list.find("NMEA Port 1:"), std::string::npos) << list;
    for (const char *other : {"Port 0/RS232/USB:", "NMEA Port 2:", "NMEA Port 3:", "NMEA Port 4:"})
        EXPECT_EQ(list.find(other), std::string::npos) << list;
    BatchRun back = Batch(sim, {"get-inclusion", dir + "/back.ini"});
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(IniValue(ReadText(dir + "/back.ini"), "_InclusionList Channel S,1"), only);
}

TEST_F(BatchTest, RecordKeepsTheSerialTraffic) {
    Simulator sim({"--pty"});
    BatchRun run = Batch(sim, {"record", dir + "/trip.rso", "--seconds", "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string bytes = ReadText(dir + "/trip.rso");
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_NE(bytes.find("$PQVR"), std::string::npos);
}

TEST_F(BatchTest, ExitCodesTellWhatWentWrong) {
    // Each exit code stands for the step that failed: 2 a command without its file, 3 no answer
    // from the unit, 5 a port that does not open, 6 a file that cannot be used. The test of
    // dropped acknowledgements adds 4 for a send the unit did not confirm.
    Simulator silent({"--pty", "--silent"});
    BatchRun none = Batch(silent, {"identify", "--timeout", "2"});
    EXPECT_EQ(none.code, 3) << none.err;
    EXPECT_NE(none.err.find("no unit answered on port 9"), std::string::npos) << none.err;

    Simulator sim({"--pty"});
    BatchRun usage = Batch(sim, {"send-config"});
    EXPECT_EQ(usage.code, 2) << usage.err;
    BatchRun missing = Batch(sim, {"send-config", dir + "/no-such.ini"});
    EXPECT_EQ(missing.code, 6) << missing.err;
    EXPECT_NE(missing.err.find("cannot load"), std::string::npos) << missing.err;

    BatchRun port = Batch(dir + "/no-such-device", {"identify"});
    EXPECT_EQ(port.code, 5) << port.err;
    EXPECT_NE(port.err.find("error: serial port 9 could not be opened"), std::string::npos) << port.err;
}

// A recording that cannot be written is a failed recording.
TEST_F(BatchTest, RecordToAFullDiskFails) {
    Simulator sim({"--pty"});
    // This device opens like a file but fails each write with no space left, so the error shows up
    // when the bytes are written, not when the file is opened.
    BatchRun run = Batch(sim, {"record", "/dev/full", "--seconds", "3"});
    EXPECT_EQ(run.code, 6) << run.err;
    EXPECT_NE(run.err.find("error: the recording was not written: /dev/full: No space left on device"),
              std::string::npos)
        << run.err;
}

// ---- Files that are refused before anything goes to the unit ----

const std::string kVersion = "_Version = 2.140\r\n";

std::string Golden(void) {
    std::string text = ReadText(QD_SOURCE_DIR "/tests/golden/Quaydesk.ini");
    // Cuts the text at the first zero byte, so that a zero byte is met just in the case that adds
    // one. Without any, find gives npos and the text stays whole.
    return text.substr(0, text.find('\0'));
}

// The text with its line ends as an old Mac wrote them.
std::string CrOnly(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at + 1, 1);
    return text;
}

struct BadBatchFile {
    // Also the test's name, so letters, digits and underscores alone.
    const char *legend;
    const char *command;
    std::string contents;  // written to FILE; "" with a path: that path as it is
    const char *path;      // nullptr: FILE in the test's folder
    std::string said;      // in the error line, after "cannot load FILE"
};

void PrintTo(const BadBatchFile &c, std::ostream *os) { *os << c.legend; }

std::vector<BadBatchFile> BadBatchFiles(void) {
    const std::string golden = Golden();
    // Several values pass one limit: 300 characters against 199, 16400 dashes against 16384 bytes,
    // code 99 against 7, count 300 against 102. 4294967298 is 2 to the power 32 plus 2, which 32
    // bits would cut down to 2, a valid baud code, so the reader must refuse it before it narrows.
    // The zero byte is built with its length, as a string made from the plain literal would end at
    // it.
    return {
        {"empty", "send-config", "", nullptr, " has no line _PriorityList Lvl, 0 (--partial sends only what it sets)"},
        {"binary", "send-config", "", "/bin/ls", ", line 1: not a text file (byte 0x7F)"},
        {"zero_byte", "send-config", kVersion + std::string("\0", 1) + golden, nullptr,
         ", line 2: a zero byte inside the text"},
        {"field_of_300_characters", "send-config", kVersion + "x = " + std::string(300, 'x') + "\r\n" + golden, nullptr,
         ", line 2: a field longer than 199 characters"},
        {"cr_only_line_ends", "send-config", CrOnly(golden), nullptr,
         ", line 1: a line ends in CR alone (CR LF or LF expected)"},
        {"settings_past_16_kB", "send-config", "; " + std::string(16400, '-') + "\r\n" + golden, nullptr,
         " bytes, more than the 16384 a settings file holds"},
        {"names_nmea_port_1_only", "send-config", kVersion + "_BaudCode Channel, 1 = 3, 1\r\n", nullptr,
         " has no line _PriorityList Lvl, 0 (--partial sends only what it sets)"},
        {"hexadecimal", "send-config", ReplaceLine(golden, "_BaudCode Channel, 2", "0x4, 0"), nullptr,
         ", line 26: _BaudCode Channel: \"0x4\" is not a whole decimal number"},
        {"too_large", "send-config", ReplaceLine(golden, "_BaudCode Channel, 2", "4294967298, 0"), nullptr,
         ", line 26: _BaudCode Channel: \"4294967298\" is not a whole decimal number"},
        {"exponent", "send-config", ReplaceLine(golden, "_BaudCode Channel, 2", "1e300, 0"), nullptr,
         ", line 26: _BaudCode Channel: \"1e300\" is not a whole decimal number"},
        {"baud_code_99", "send-config", ReplaceLine(golden, "_BaudCode Channel, 1", "99, 0"), nullptr,
         ", line 25: baud code 99 of channel 1 is not 0..7"},
        {"priority_42", "send-config", ReplaceLine(golden, "_PriorityList Lvl, 3", "42"), nullptr,
         ", line 39: priority position 3 holds 42, not a channel 0..4"},
        {"pcode_switch_7", "send-config", ReplaceLine(golden, "_RS232PcodeEnabled", "7"), nullptr,
         ", line 33: P-code switch 7 is not 0 or 1"},
        {"folder", "send-config", "", "/tmp", " is a folder, not a settings file"},
        {"empty_list", "send-inclusion", "", nullptr,
         " sets 0 of the 102 flags of _InclusionList Channel S,0 (--partial sends only what it sets)"},
        {"flag_Z", "send-inclusion",
         ReplaceLine(golden, "_InclusionList Channel S,2", "Z" + std::string(101, '1') + ", 101"), nullptr,
         ", line 8: flag 1 is \"Z\", not 0 or 1"},
        {"flag_x", "send-inclusion", ReplaceLine(golden, "_InclusionList Channel G,1", "x1111111111111111, 16"),
         nullptr, ", line 7: flag 1 is \"x\", not 0 or 1"},
        {"count_300", "send-inclusion",
         ReplaceLine(golden, "_InclusionList Channel S,0", std::string(102, '1') + ", 300"), nullptr,
         ", line 4: count 300 is not 0..102"},
    };
}

class RefusedBatchFile : public BatchTest, public ::testing::WithParamInterface<BadBatchFile> {};

// Refused with exit 6 and the file, the line and what is wrong; nothing
// but the session request goes to the unit, which holds what it held.
TEST_P(RefusedBatchFile, LeavesTheUnitAsItWas) {
    const BadBatchFile &c = GetParam();
    const std::string log = dir + "/sim.log";
    // The rates differ from the defaults, so a program that fell back to its defaults and sent
    // them would be seen in the configuration.
    Simulator sim({"--pty", "--channel-baud", "2:38400", "--channel-baud", "3:9600", "--log", log});
    const std::string before = sim.Ask("state");
    std::string file = c.path ? c.path : dir + "/boat.ini";
    if (!c.path) WriteText(file, c.contents);
    BatchRun run = Batch(sim, {c.command, file});
    EXPECT_EQ(run.code, 6) << run.err;
    EXPECT_NE(run.err.find("quaydesk: error: cannot load: " + file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.said + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("quaydesk: sending"), std::string::npos) << run.err;
    const std::string after = sim.Ask("state");
    EXPECT_EQ(e2e::StateValue(after, "config"), e2e::StateValue(before, "config"));
    for (const char *key : {"inclusion-crc", "incl0", "incl1", "incl2", "incl3", "incl4"})
        EXPECT_EQ(e2e::StateValue(after, key), e2e::StateValue(before, key)) << key;
    const std::string heard = ReadText(log);
    // The simulator's log holds what it heard, so a transfer that was started and then dropped is
    // found too, even though the state would not show it.
    for (const char *tag : {"$PQVRRCP", "$PQVRRCI", "$PQVRRCO"})
        EXPECT_EQ(heard.find(tag), std::string::npos) << tag << " reached the unit";
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedBatchFile, ::testing::ValuesIn(BadBatchFiles()),
                         [](const ::testing::TestParamInfo<BadBatchFile> &info) { return info.param.legend; });

// With --partial only what the file sets is changed; the rest stays as
// the unit holds it, not the program's defaults.
TEST_F(BatchTest, PartialSendsChangeOnlyWhatTheFileSets) {
    Simulator sim({"--pty", "--channel-baud", "2:38400", "--channel-baud", "3:9600"});
    const std::string config = e2e::StateValue(sim.Ask("state"), "config");
    ASSERT_EQ(config.size(), 42u);
    WriteText(dir + "/port1.ini", kVersion + "_BaudCode Channel, 1 = 3, 1\r\n");
    BatchRun sent = Batch(sim, {"send-config", dir + "/port1.ini", "--partial"});
    ASSERT_EQ(sent.code, 0) << sent.err;
    std::string wanted = config;
    // Two digits a byte, baud codes from byte 9 and channel 1 the second of them, so the code is
    // at digits 20 and 21, counted from 0.
    wanted.replace(2 * (9 + 1), 2, "03");  // NMEA Port 1 at 9600, the rest as it was
    EXPECT_EQ(e2e::StateValue(sim.Ask("state"), "config"), wanted);

    const std::string incl2 = e2e::StateValue(sim.Ask("state"), "incl2");
    // Flags come in two lines, 102 in S and 17 in G. The first flag of S is the one set, so the
    // unit should pass AAM and nothing more from input 1.
    WriteText(dir + "/list1.ini", kVersion + "_InclusionList Channel S,1 = 1" + std::string(101, '0') + ", 1\r\n" +
                                      "_InclusionList Channel G,1 = " + std::string(17, '0') + ", 0\r\n");
    BatchRun lists = Batch(sim, {"send-inclusion", dir + "/list1.ini", "--partial"});
    ASSERT_EQ(lists.code, 0) << lists.err;
    const std::string state = sim.Ask("state");
    EXPECT_EQ(e2e::StateValue(state, "incl1"), "AAM");
    EXPECT_EQ(e2e::StateValue(state, "incl2"), incl2);
}

}  // namespace

namespace {

// The elements of an HTML page open and close in order (void elements and
// the doctype aside): the page parses.
bool HtmlBalanced(const std::string &html, std::string *why) {
    // These have no closing tag, so putting them on the stack would make the next closing tag look
    // wrong.
    static const char *voids[] = {"meta", "img", "br", "hr", "link", "input"};
    // The names of the elements still open, innermost last. A closing tag must match the last one:
    // after opening b and then i, closing b fails because i is still open. Names left at the end
    // fail too.
    std::vector<std::string> open;
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        size_t end = html.find('>', at);
        if (end == std::string::npos) {
            *why = "a tag is not closed";
            return false;
        }
        std::string tag = html.substr(at + 1, end - at - 1);
        if (tag[0] == '!') continue;
        bool closing = tag[0] == '/';
        // The name ends at a blank or slash, or at the tag's end: both "td class=x" and "/td" give
        // "td".
        std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" />", closing ? 1 : 0) - (closing ? 1 : 0));
        if (std::find_if(std::begin(voids), std::end(voids), [&](const char *v) { return name == v; }) !=
            std::end(voids))
            continue;
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            *why = "</" + name + "> closes <" + (open.empty() ? std::string("nothing") : open.back()) + ">";
            return false;
        } else {
            open.pop_back();
        }
    }
    if (!open.empty()) *why = "<" + open.back() + "> is never closed";
    return open.empty();
}

}  // namespace

TEST_F(BatchTest, CommissioningReportHoldsWhatTheUnitIsSetTo) {
    Simulator sim({"--pty", "--serial", "731002"});
    // The sends first, then the unit reports an EEPROM fault.
    // Input 2 at 9600 bit/s, input 1 passing its first sentence type only.
    std::string file = ReadText(QD_SOURCE_DIR "/tests/golden/Quaydesk.ini");
    WriteText(dir + "/boat.ini", ReplaceLine(file, "_BaudCode Channel, 2", "3, 1"));
    ASSERT_EQ(Batch(sim, {"send-config", dir + "/boat.ini"}).code, 0);
    BatchRun got = Batch(sim, {"get-inclusion", dir + "/lists.ini"});
    ASSERT_EQ(got.code, 0) << got.err;
    std::string lists = ReadText(dir + "/lists.ini");
    WriteText(dir + "/lists.ini",
              ReplaceLine(lists, "_InclusionList Channel S,1", "1" + std::string(101, '0') + ", 1"));
    ASSERT_EQ(Batch(sim, {"send-inclusion", dir + "/lists.ini"}).code, 0);
    // The vessel and the installer come from the configuration file.
    std::string config = ReplaceLine(ReplaceLine(file, "_VesselName", "Morning Star"), "_Installer", "J. Quay");
    // ReplaceLine has changed the text's length; the zero bytes that pad the file's end are cut
    // off, so the file ends with its last line.
    config.erase(config.find_last_not_of('\0') + 1);
    WriteText(dir + "/Quaydesk.ini", config);

    sim.Command("faults eeprom");
    BatchRun pdf = Batch(sim, {"report", dir + "/report.pdf", "--seconds", "12"});
    ASSERT_EQ(pdf.code, 0) << pdf.err;
    // The layout option keeps a table's columns on one text line, which the row pattern below
    // relies on.
    const std::string cmd = "pdftotext -layout '" + dir + "/report.pdf' '" + dir + "/report.txt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "pdftotext (poppler-utils) is needed";
    const std::string text = ReadText(dir + "/report.txt");
    for (const char *want :
         {"Morning Star", "J. Quay", "731002", "KMX-D", "1.085", "38400 bit/s", "4800 bit/s", "9600 bit/s", "combiner",
          "Input 1: 1 sentence", "WIMWV", "AIVDM", "Output load", "The unit reported a fault: EEPROM"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // Input 1 passes AAM alone; the others all 102 kinds, ZTG the last.
    size_t one = text.find("Input 1: 1 sentence"), two = text.find("Input 2: 102 sentences");
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    // The stretch between the two headings is input 1's alone: AAM is in it, and ABK, a type it
    // does not pass, is not.
    EXPECT_NE(text.substr(one, two - one).find("AAM"), std::string::npos);
    EXPECT_EQ(text.substr(one, two - one).find("ABK"), std::string::npos);
    for (const char *input : {"Input 2: 102", "Input 3: 102", "Input 4: 102"})
        EXPECT_NE(text.find(input), std::string::npos) << input;
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 7) << "one page per topic";
    // Each output's predicted load beside what the unit reports of it, as
    // a load of the output: output, rate, prediction (a figure or a range),
    // bytes/s, load, buffer level. The RS-232 output carries every
    // sentence, and the prediction holds to the unit's own figure.
    const std::regex outputRow(R"((RS-232|NMEA) +(\d+) bit/s +(\d+)(?:-(\d+))? % +(\d+) +(\d+) % +(\d+))");
    int rows = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), outputRow), end; m != end; ++m, ++rows) {
        SCOPED_TRACE(m->str());
        // A prediction is one figure or a range; a single figure is both ends.
        const int low = std::stoi((*m)[3]), high = (*m)[4].matched ? std::stoi((*m)[4]) : low;
        EXPECT_LE(low, high);
        if ((*m)[1] == "NMEA") {
            EXPECT_EQ((*m)[2], "4800");
            continue;
        }
        EXPECT_EQ((*m)[2], "38400");
        const int reported = std::stoi((*m)[6]);
        EXPECT_GT(reported, 5);
        // Ten points around the middle of the range, wider by half its width: for 40-50 % the unit
        // may report 30 to 60 %.
        EXPECT_NEAR(reported, (low + high) / 2.0, 10.0 + (high - low) / 2.0);
        // 38400 bit/s carry 3840 bytes a second at ten bits a byte, and the 0.5 rounds: 960
        // bytes/s are 25 %.
        EXPECT_EQ(reported, static_cast<int>(std::stoi((*m)[5]) * 100.0 / 3840 + 0.5));
    }
    // One row for each output. Without this a pattern that matched nothing would skip the checks
    // in the loop and pass.
    EXPECT_EQ(rows, 2) << text;
    for (const char *advice : {"RS-232 output: ", "NMEA combined output: "})
        EXPECT_NE(text.find(advice), std::string::npos) << advice;

    BatchRun html = Batch(sim, {"report", dir + "/report.html", "--seconds", "3"});
    ASSERT_EQ(html.code, 0) << html.err;
    const std::string page = ReadText(dir + "/report.html");
    std::string why;
    EXPECT_TRUE(HtmlBalanced(page, &why)) << why;
    EXPECT_NE(page.find("731002"), std::string::npos);
    // The pictures stand inside the page as data, so they need no files beside the report.
    EXPECT_NE(page.find("<img src=\"data:image/png;base64,"), std::string::npos);
}
