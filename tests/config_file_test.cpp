// The configuration file: the exact bytes written, the reader's line rules,
// round trips, the start-up read that opens the named port, a save that
// fails part way, and the user's Save and Load through the File menu.
#include <dirent.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "hardware/BootloaderAccessCode.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "link/SentenceLog.h"
#include "settings/ConfigKeys.h"
#include "settings/FileHandler.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"
#include "support/TestNames.h"
#include "support/UiFixture.h"
#include "ui/UIRMenu.h"
#include "ui/WindowLibrary.h"

namespace {

// Reference bytes of a written settings file. WrittenFileMatchesGolden compares against it, and
// GoldenWith and GoldenWithout cut their refused files from it, so a change to its line order also
// moves the line numbers that BadFiles expects.
const std::string goldenPath = std::string(QD_SOURCE_DIR) + "/tests/golden/Quaydesk.ini";

// Binary mode keeps CR LF pairs and zero bytes as they are on disk. A file that can't be opened
// gives an empty string, not an error, so a caller that must tell the two apart has to check for
// the file itself.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the code under test finds all the bytes. An existing file is replaced.
void WriteFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives what a save would write now, without touching the disk. The length is passed explicitly
// because the text is followed by zero bytes, and a string built from the pointer alone would end
// at the first of them.
std::string ConfigText(void) {
    static char buffer[CONFIG_FILE_SIZE];
    CreateConfigString(buffer);
    return std::string(buffer, CONFIG_FILE_SIZE);
}

// The text of the file up to its first zero byte.
std::string TextPart(const std::string &file) { return file.substr(0, file.find('\0')); }

// The line of the written text that starts with a prefix.
std::string LineOf(const std::string &prefix) {
    // The prefix has to be given with the writer's own blanks, as in "_Window,  7" with two. The
    // result leaves out the CR LF, and is empty when nothing matches, so a missing line shows up
    // as a failed comparison.
    std::string text = TextPart(ConfigText());
    size_t at = text.find(prefix);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find("\r\n", at) - at);
}

// The count is in characters, not repeats of the pattern: Flags("10", 5) gives "10101". The
// pattern must not be empty, since its length is the divisor.
std::string Flags(const char *pattern, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += pattern[i % std::strlen(pattern)];
    return s;
}

// Hands the reader the text with its exact size, so zero bytes inside it get there too. The port
// the reader reports starts at -1 here and is passed on only when the caller asks for it.
int ReadText(const std::string &text, int *port = nullptr) {
    int p = -1;
    int r = ReadConfigFromArray(text.data(), static_cast<int>(text.size()), &p);
    if (port) *port = p;
    return r;
}

// Names that start with a dot are left out, which drops "." and ".." too. A folder that can't be
// opened gives an empty list. The order is whatever readdir returns, so comparing with a whole
// list is only sound for one expected name.
std::vector<std::string> FilesIn(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class ConfigFileTest : public UiFixture {
  protected:
    // The base goes first, since the path is built from its dir_. Each test then works on its own
    // configPath and never on a path written into the test.
    void SetUp() override {
        UiFixture::SetUp();
        configPath = dir_ + "/Quaydesk.ini";
    }
    void TearDown() override {
        // The writer is shared by the whole process. Putting the normal one back here, and not
        // only in the test that replaced it, covers a test that an ASSERT ended early; later saves
        // would otherwise go on failing.
        SetConfigFileWriter(nullptr);
        UiFixture::TearDown();
    }
    // A fixed table, as a user's run would leave it.
    static void FixedWindows(void) {
        // Every number comes from the slot, so two swapped lines or fields can't look alike. Slot
        // 2 gets top 80, left 11, outer edges 57, 8, 380 and 424, frame 3 and caption 20; the
        // outer top is the top less frame and caption, 80 - 23 = 57.
        for (int n = 0; n < NO_WINDOWS; ++n)
            SetWindowEntry(n, WindowEntry{n == WINDOW_MAIN || n == WINDOW_KMXINFO, 40 * n, 7 * n - 3, 40 * n - 23,
                                          7 * n - 6, 40 * n + 300, 7 * n + 410, 3, 20});
        // Slot 0 ends up with a default entry, replacing what the loop gave it.
        SetWindowEntry(0, WindowEntry{});
    }
    // The whole window table as it stands.
    static void CopyWindows(WindowEntry (&out)[NO_WINDOWS]) {
        // Copies the entries by value, so a snapshot stays as it was when the table changes later.
        // The parameter is a reference to an array of the full size, so a shorter array doesn't
        // compile.
        for (int n = 0; n < NO_WINDOWS; ++n) out[n] = *GetWindowEntry(n);
    }
    // The start-up read takes no path and looks for the file here, so a test prepares a start by
    // writing this path before it calls InitFileHandler or OpenQuaydesk.
    std::string configPath;
};

// ---------------------------------------------------------------- writing --

TEST_F(ConfigFileTest, WrittenFileMatchesGolden) {
    // The window table and the open port both end up in the file, so they are set to known values
    // first. Otherwise the bytes would follow wherever the panels happened to stand.
    FixedWindows();
    ASSERT_EQ(OpenCommPort(0, 3, 6, OPEN_QUIET), 0);
    ASSERT_EQ(WriteConfigFile(configPath.c_str()), 0);
    std::string written = ReadFile(configPath);
    ASSERT_EQ(written.size(), 16384u);
    std::string text = TextPart(written);
    // Searches from the end of the text for anything but a zero byte; npos means the padding is
    // zero right to the end of the 16384 bytes.
    EXPECT_EQ(written.find_first_not_of('\0', text.size()), std::string::npos) << "zero bytes after the text";
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    // Setting the variable to exactly 1 makes this run the new reference; unset or any other value
    // compares. It comes after the ASSERTs on size and line ends, so a file that fails those is
    // never stored.
    const char *rewrite = std::getenv("QD_REWRITE_GOLDEN");
    if (rewrite && std::string(rewrite) == "1") {
        WriteFile(goldenPath, written);
        // A rewriting run is reported as skipped and not as passed, because nothing was compared
        // with the earlier reference.
        GTEST_SKIP() << "rewrote " << goldenPath;
    }
    // Compares the whole file, zero padding included, not just the text.
    EXPECT_EQ(written, ReadFile(goldenPath));
}

TEST_F(ConfigFileTest, LineLayouts) {
    FixedWindows();
    // The values show the column widths: -5 is padded to four characters, while 12345 is wider
    // than its column and simply makes the line longer. The last two fields are two characters
    // wide.
    SetWindowEntry(7, WindowEntry{1, -5, 12345, 0, 1, 22, 333, 3, 19});
    // This points at the settings the writer reads, so the three assignments below appear in the
    // next text without any further call.
    PortConfigData *config = GetConfigureTempData();
    config->baudCode[4] = 7;
    config->baudIndex[4] = 5;
    config->priority[2] = 0;
    EXPECT_EQ(LineOf("_Version"), "_Version = 2.140");
    // After the flags comes the number of those that are set: 102 ones for an S list, 17 for a G
    // list.
    EXPECT_EQ(LineOf("_InclusionList Channel S,1"), "_InclusionList Channel S,1 = " + Flags("1", 102) + ", 102");
    EXPECT_EQ(LineOf("_InclusionList Channel G,8"), "_InclusionList Channel G,8 = " + Flags("1", 17) + ", 17");
    EXPECT_EQ(LineOf("_BaudCode Channel, 4"), "_BaudCode Channel, 4    = 7, 5");
    EXPECT_EQ(LineOf("_DuplicateDeleteEnabled"), "_DuplicateDeleteEnabled = 1");
    EXPECT_EQ(LineOf("_PriorityList Lvl, 2"), "_PriorityList Lvl, 2    = 0");
    // This test opens no port, and a closed port is written as 0.
    EXPECT_EQ(LineOf("_PortNumber"), "_PortNumber = 0");
    EXPECT_EQ(LineOf("_Window,  7"), "_Window,  7 = 1,   -5, 12345,    0,    1,   22,  333,  3, 19");
    EXPECT_EQ(LineOf("NO_NMEA_GROUPS"), "NO_NMEA_GROUPS    = 17");
}

// ---------------------------------------------------------------- reading --

struct ReaderCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores only, as GoogleTest demands.
    const char *legend;
    std::string text;
    // What the reader returns: 0 for a text it takes, -4 for one it refuses because of a malformed
    // line, -10 for a version it does not accept.
    int result;
    // Runs after the read, inside the test body. The table itself is built before any test starts,
    // so anything that looks at the settings has to sit in here and not in the table's other
    // fields.
    std::function<void()> check;
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.legend; }

// Each row runs as a test of its own with a fresh fixture, so a row can count on default settings
// and needn't undo what it changed.
class ReaderRules : public ConfigFileTest, public ::testing::WithParamInterface<ReaderCase> {};

// Returns a reference to the settings in use, so tests can assign through it. A snapshot for a
// later comparison must be copied into a PortConfigData object, or it would follow every change.
PortConfigData &Config(void) { return *GetConfigureTempData(); }

// Used while readerCases is being built, so it has to stay above that table: objects of one source
// file are initialised in the order they are written.
const std::string version = "_Version = 2.140\r\n";

// A window line whose values no screen has is refused whole on reading: the
// entry keeps what it held. Such values overflowed the placing's sums.
TEST_F(ConfigFileTest, WindowValuesOutOfRangeAreRefused) {
    // clang-format off
    const struct { const char *legend; const char *values; bool taken; } cases[] = {
        {"usual",                "1,  100,  200,   74,  197,  500,  700,  3, 23", true},
        {"negative, off screen", "0, -900, -3000, -926, -3003, -500, -2000, 3, 23", true},
        {"at the bound",         "1, 100000, -100000, 0, 0, 0, 0, 3, 23", true},
        {"past the bound",       "1, 100001, 0, 0, 0, 0, 0, 3, 23", false},
        {"caption past it",      "1, 100, 200, 74, 197, 500, 700, 3, -2147483000", false},
        {"beyond any int",       "1, 1e300, 200, 74, 197, 500, 700, 3, 23", false},
        {"not a number",         "1, 100, abc, 74, 197, 500, 700, 3, 23", true},  // reads as -1
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        // None of the rows holds these numbers, so any difference afterwards means that the line
        // was taken.
        const WindowEntry before{1, 11, 22, 33, 44, 55, 66, 3, 19};
        SetWindowEntry(6, before);
        // The read succeeds even when the window line is refused: a bad window entry costs that
        // entry only and not the rest of the file.
        ASSERT_EQ(ReadText(version + "_Window,  6 = " + c.values + "\r\n"), 0);
        const WindowEntry &after = *GetWindowEntry(6);
        // The bound itself still counts as inside: 100000 and -100000 are taken, 100001 is not. A
        // refused line leaves all nine values alone, not just the one out of range.
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before) != 0, c.taken);
        EXPECT_TRUE(WindowEntryInRange(after));
    }
}

// Holds 199 characters, the longest field the reader takes. The refusal case adds one more 7 to
// reach 200, so the two rows sit on either side of the limit.
const std::string twoHundred(199, '7');

// Built once at program start from version, twoHundred and Flags, which therefore have to be
// defined above it. Rows with a zero byte in the text give its length too, since a string made
// from the literal alone would stop there.
const ReaderCase readerCases[] = {
    {"comment_line_skipped", "; _RS232PcodeEnabled = 1\r\n_RS232CloneEnabled = 1\r\n", 0,
     [] {
         EXPECT_EQ(Config().pcodeEnable, 0);
         EXPECT_EQ(Config().cloneMode, 1);
     }},
    // The joined line's value is "1 _RS232PcodeEnabled": not a number.
    {"comment_behind_data_joins_next_line", "_RS232CloneEnabled = 1 ; note\r\n_RS232PcodeEnabled = 1\r\n", -4,
     [] {
         EXPECT_EQ(Config().cloneMode, 0);
         EXPECT_EQ(Config().pcodeEnable, 0);
         // The joined text is reported under the number of the line it started on, here 1.
         EXPECT_STREQ(
             GetConfigFileError(),
             "the settings, line 1: _RS232CloneEnabled: \"1 _RS232PcodeEnabled\" is not a whole decimal number");
     }},
    {"blank_lines_skipped", "\r\n\r\n\n  \r\n_RS232PcodeEnabled = 1\r\n", 0,
     [] { EXPECT_EQ(Config().pcodeEnable, 1); }},
    {"blanks_and_tabs_around_separators", "\t_BaudCode Channel ,\t3   =  7 ,  4 \r\n", 0,
     [] {
         // Blanks and tabs around the key, the commas and the equals sign are dropped, so this is
         // read the same as "_BaudCode Channel, 3 = 7, 4".
         EXPECT_EQ(Config().baudCode[3], 7);
         EXPECT_EQ(Config().baudIndex[3], 4);
     }},
    {"tabs_inside_a_key_dropped", "_RS232\tPcodeEnabled = 1\r\n", 0, [] { EXPECT_EQ(Config().pcodeEnable, 1); }},
    {"key_case_is_exact", "_rs232pcodeenabled = 1\r\n_RS232PCODEENABLED = 1\r\n", 0,
     [] { EXPECT_EQ(Config().pcodeEnable, 0); }},
    {"bare_line_feeds", "_RS232PcodeEnabled = 1\n_RS232CloneEnabled = 1\n", 0,
     [] {
         EXPECT_EQ(Config().pcodeEnable, 1);
         EXPECT_EQ(Config().cloneMode, 1);
     }},
    {"last_line_without_line_feed_unused", "_RS232CloneEnabled = 1\r\n_RS232PcodeEnabled = 1", 0,
     [] {
         // A line only counts once its line feed has been seen. The cut-off last line is passed
         // over without an error, so the result is still 0.
         EXPECT_EQ(Config().cloneMode, 1);
         EXPECT_EQ(Config().pcodeEnable, 0);
     }},
    {"field_of_199_characters", "x = " + twoHundred + "\r\n_RS232PcodeEnabled = 1\r\n", 0,
     [] { EXPECT_EQ(Config().pcodeEnable, 1); }},
    {"field_of_200_characters_refused",
     "_RS232CloneEnabled = 1\r\nx = " + twoHundred + "7\r\n_RS232PcodeEnabled = 1\r\n", -4,
     [] {
         EXPECT_EQ(Config().pcodeEnable, 0);
         EXPECT_STREQ(GetConfigFileError(), "the settings, line 2: a field longer than 199 characters");
     }},
    {"zero_byte_inside_the_text_refused", std::string("_RS232CloneEnabled = 1\r\n\0_RS232PcodeEnabled = 1\r\n", 49), -4,
     [] {
         // The refusal covers the whole text: the good line in front of the zero byte isn't
         // applied either. The length 49 is 24 characters for each line and one for the zero byte
         // between them.
         EXPECT_EQ(Config().cloneMode, 0);
         EXPECT_STREQ(GetConfigFileError(), "the settings, line 2: a zero byte inside the text");
     }},
    {"zero_bytes_after_the_text", std::string("_RS232CloneEnabled = 1\r\n\0\0\0", 27), 0,
     [] { EXPECT_EQ(Config().cloneMode, 1); }},
    {"values_must_be_whole_numbers", "_BaudCode Channel, 2 = 3, 0\r\n_PriorityList Lvl, 1.9 = 3\r\n", -4,
     [] {
         // Position 1 still holds 2, so "1.9" was not cut down to 1 to store the 3 there.
         EXPECT_EQ(Config().priority[1], 2);
         EXPECT_STREQ(GetConfigFileError(),
                      "the settings, line 2: _PriorityList Lvl: \"1.9\" is not a whole decimal number");
     }},
    {"out_of_range_slots_ignored",
     "_BaudCode Channel, 9 = 7, 4\r\n_BaudCode Channel, -1 = 7, 4\r\n_PriorityList Lvl, 9 = 4\r\n"
     "_Window, 11 = 1, 2, 3, 4, 5, 6, 7, 8, 9\r\n_Window, -1 = 1, 2, 3, 4, 5, 6, 7, 8, 9\r\n"
     "_InclusionList Channel S,9 = 000, 0\r\n_InclusionList Channel G,-1 = 000, 0\r\n",
     0,
     [] {
         // Slots run from 0 to 8 for channels and positions, and up to NO_WINDOWS - 1 for windows.
         // The lines name the slots just outside on both sides, with values found nowhere else in
         // the tables, so a write into a neighbouring slot would be seen.
         for (int c = 0; c < 9; ++c) EXPECT_NE(Config().baudCode[c], 7) << c;
         EXPECT_EQ(Config().priority[8], 8);
         for (int n = 0; n < NO_WINDOWS; ++n) EXPECT_NE(GetWindowEntry(n)->captionHeight, 9) << n;
         for (int c = 0; c < 9; ++c) {
             EXPECT_EQ(LineOf("_InclusionList Channel S," + std::to_string(c)).find("000"), std::string::npos);
             EXPECT_EQ(LineOf("_InclusionList Channel G," + std::to_string(c)).find("000"), std::string::npos);
         }
     }},
    {"short_digit_field_keeps_the_other_flags",
     "_InclusionList Channel S,2 = " + Flags("0", 102) + ", 0\r\n_InclusionList Channel S,2 = 11, 2\r\n", 0,
     [] {
         // The first line clears all 102 flags and the second gives only two. The other 100 stay
         // zero and don't go back to one, and the count 2 matches the flags now set.
         EXPECT_EQ(LineOf("_InclusionList Channel S,2"), "_InclusionList Channel S,2 = 11" + Flags("0", 100) + ", 2");
     }},
    {"digits_beyond_the_table_ignored", "_InclusionList Channel G,5 = " + Flags("10", 30) + ", 9\r\n", 0,
     [] {
         // Of the 30 flags given, the first 17 are used. The pattern 10 puts ones at nine of those
         // places, which is the count the line carries.
         EXPECT_EQ(LineOf("_InclusionList Channel G,5"), "_InclusionList Channel G,5 = " + Flags("10", 17) + ", 9");
     }},
    {"flag_characters_other_than_digits", "_InclusionList Channel S,3 = 2:, 2\r\n", -4,
     [] {
         // The list keeps all its 102 ones, so the flags are checked before the list is changed.
         EXPECT_EQ(LineOf("_InclusionList Channel S,3"), "_InclusionList Channel S,3 = " + Flags("1", 102) + ", 102");
         EXPECT_STREQ(GetConfigFileError(), "the settings, line 1: flag 1 is \"2\", not 0 or 1");
     }},
    {"window_entry", "_Window, 6 = 1, 100, 200, 77, 197, 500, 603, 3, 23\r\n", 0,
     [] {
         const WindowEntry &e = *GetWindowEntry(6);
         EXPECT_EQ(e.visible, 1);
         EXPECT_EQ(e.top, 100);
         EXPECT_EQ(e.left, 200);
         EXPECT_EQ(e.outerTop, 77);
         EXPECT_EQ(e.outerLeft, 197);
         EXPECT_EQ(e.outerBottom, 500);
         EXPECT_EQ(e.outerRight, 603);
         EXPECT_EQ(e.frameWidth, 3);
         EXPECT_EQ(e.captionHeight, 23);
     }},
    {"more_than_twelve_fields", "_Window, 6 = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13\r\n_RS232PcodeEnabled = 1\r\n",
     0,
     [] {
         // Thirteen values are given and an entry has nine: the ninth becomes the caption height
         // and the rest are dropped. The following line is still read as a line of its own.
         EXPECT_EQ(GetWindowEntry(6)->captionHeight, 9);
         EXPECT_EQ(Config().pcodeEnable, 1);
     }},
    {"version_none", "_RS232PcodeEnabled = 1\r\n", 0, [] { EXPECT_EQ(Config().pcodeEnable, 1); }},
    {"version_2_0", "_Version = 2.0\r\n_RS232PcodeEnabled = 1\r\n", 0, [] { EXPECT_EQ(Config().pcodeEnable, 1); }},
    {"version_2_140", version + "_RS232PcodeEnabled = 1\r\n", 0, [] { EXPECT_EQ(Config().pcodeEnable, 1); }},
    {"version_1_99_refused", "_RS232CloneEnabled = 1\r\n_Version = 1.99\r\n_RS232PcodeEnabled = 1\r\n", -10,
     [] {
         EXPECT_EQ(Config().cloneMode, 1);  // lines before it stay
         EXPECT_EQ(Config().pcodeEnable, 0);
         // One pop-up for the refused version. Unlike a malformed line, which undoes the whole
         // text, an old version stops the direct read where it stands; going back to the earlier
         // settings is left to the loading functions, as FailedLoadTest shows.
         ASSERT_EQ(ToolkitPopups().size(), 1u);
         EXPECT_EQ(ToolkitPopups()[0].title, "Old configuration file not compatible");
     }},
    {"version_not_a_number_refused", "_Version = two\r\n", -10, [] { EXPECT_EQ(ToolkitPopups().size(), 1u); }},
};

TEST_P(ReaderRules, Applies) {
    const ReaderCase &c = GetParam();
    // Pop-ups are recorded across calls, and the version rows expect exactly one, so the record is
    // emptied just before the read.
    ToolkitClearPopups();
    EXPECT_EQ(ReadText(c.text), c.result);
    c.check();
    // A text that is accepted must not bother the user with a message.
    if (c.result == 0) {
        EXPECT_TRUE(ToolkitPopups().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ReaderRules, ::testing::ValuesIn(readerCases), LegendName());

// ------------------------------------------------------------- round trip --

// How many lines of each key a settings text holds: the key is the text
// before the line's first "=" or ",", without its trailing blanks.
std::map<std::string, int> KeyLines(const std::string &text) {
    std::map<std::string, int> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Comments, blank lines and lines such as NO_NMEA_GROUPS don't start with an underscore
        // and aren't counted.
        if (line.empty() || line[0] != '_') continue;
        // Cutting at the first of the two signs leaves out the slot number, so "_BaudCode Channel,
        // 4    = 7, 5" and the lines of the other channels all count under "_BaudCode Channel".
        // The CR that getline leaves at the end is cut off with the rest.
        std::string key = line.substr(0, line.find_first_of("=,"));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        ++keys[key];
    }
    return keys;
}

TEST_F(ConfigFileTest, RoundTripRestoresEverySetting) {
    // A fixed seed, so that a round that fails does so again on the next run.
    std::mt19937 random(20261215);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Random settings of every kind, the inclusion lines among them.
        std::string text = version;
        for (int c = 0; c < 9; ++c) {
            std::string s, g;
            int set = 0;
            for (int i = 0; i < 102; ++i) {
                s += static_cast<char>('0' + random() % 2);
                // Counts the ones as they are drawn, because an S line whose count differs from
                // its flags is refused. A G line's count is drawn freely from 0 to 17 and is still
                // accepted.
                set += s.back() - '0';
            }
            for (int i = 0; i < 17; ++i) g += static_cast<char>('0' + random() % 2);
            text += "_InclusionList Channel S," + std::to_string(c) + " = " + s + ", " + std::to_string(set) + "\r\n";
            text += "_InclusionList Channel G," + std::to_string(c) + " = " + g + ", " + std::to_string(random() % 18) +
                    "\r\n";
        }
        // The inclusion lists are set through the reader; the other settings are assigned directly
        // further down.
        ASSERT_EQ(ReadText(text), 0);
        PortConfigData &config = Config();
        // Any order of the list's five channels; positions 5..8 are fixed.
        for (int p = 0; p < 9; ++p) config.priority[p] = p;
        // Shuffling keeps every channel in the list exactly once, which the reader insists on: a
        // channel named twice is refused.
        std::shuffle(config.priority, config.priority + 5, random);
        for (int c = 0; c < 9; ++c) {
            config.baudCode[c] = static_cast<int>(random() % 8);
            config.baudIndex[c] = static_cast<int>(random() % 6);
        }
        config.pcodeEnable = static_cast<int>(random() % 2);
        config.duplicateDelete = static_cast<int>(random() % 2);
        config.cloneMode = static_cast<int>(random() % 2);
        for (int n = 0; n < NO_WINDOWS; ++n) {
            int v[9];
            // Gives -1000 to 2999, well within the 100000 that an entry's values may reach, so no
            // line is refused on the way back.
            for (int &x : v) x = static_cast<int>(random() % 4000) - 1000;
            SetWindowEntry(n, WindowEntry{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
        }
        // The port changes from round to round, so one left over from the round before can't pass
        // for the one read from the file.
        const int port = round % 2 ? 9 : 12;
        // The same code goes into the settings and into the open port, so that after the read the
        // reopened port can be compared with the saved settings.
        config.baudCode[0] = 2 + static_cast<int>(random() % 6);
        ASSERT_EQ(OpenCommPort(0, port, config.baudCode[0], OPEN_QUIET), 0);
        // Copied after the port is open, so whatever opening it does to the settings is part of
        // what has to come back.
        const PortConfigData savedConfig = config;
        WindowEntry savedWindows[NO_WINDOWS];
        CopyWindows(savedWindows);
        const std::string written = ConfigText();
        ASSERT_EQ(WriteConfigFile(configPath.c_str()), 0);

        // Another run: everything cleared, the port closed, then read back.
        CloseCommPort(0);
        config = PortConfigData{};
        for (int n = 0; n < NO_WINDOWS; ++n) SetWindowEntry(n, WindowEntry{});
        // The inclusion lists aren't part of PortConfigData, so clearing that leaves them alone.
        // Emptying list 4 by way of the reader makes sure that at least one list has to be
        // restored from the file.
        ASSERT_EQ(ReadText(version + "_InclusionList Channel S,4 = " + Flags("0", 102) + ", 0\r\n"), 0);
        ASSERT_EQ(ReadConfigFile(configPath.c_str()), 0);
        EXPECT_EQ(std::memcmp(&config, &savedConfig, sizeof config), 0);
        WindowEntry readWindows[NO_WINDOWS];
        CopyWindows(readWindows);
        EXPECT_EQ(std::memcmp(readWindows, savedWindows, sizeof savedWindows), 0);
        EXPECT_EQ(GetPortNumber(0), port);
        EXPECT_EQ(GetPortBaudCode(0), savedConfig.baudCode[0]);
        EXPECT_EQ(ConfigText(), written);  // the inclusion lines among them
        // Every key of the file's table is written as often as it says, and
        // nothing else: what the writer writes, the reader takes back.
        std::map<std::string, int> keys = KeyLines(TextPart(written));
        // The _UnsentEdits line is written only while there are edits the unit hasn't been sent,
        // so its expected number of lines depends on both flags.
        const bool unsent = GetPortConfigModified() || GetInclusionModified();
        for (int i = 0; i < ConfigFileKeyCount(); ++i) {
            int lines = 0;
            const std::string key = ConfigFileKey(i, &lines);
            SCOPED_TRACE(key);
            // Looking up a key the text lacks adds it with a count of 0, which then fails against
            // the table's number. Each key is erased once it has been compared, so anything left
            // over is a key the table does not know.
            EXPECT_EQ(keys[key], key == "_UnsentEdits" && !unsent ? 0 : lines);
            keys.erase(key);
        }
        EXPECT_TRUE(keys.empty()) << "a key the table lacks: " << keys.begin()->first;
        // One past the last key gives null, which marks the end of the table, and the line count
        // may be left out.
        EXPECT_EQ(ConfigFileKey(ConfigFileKeyCount(), nullptr), nullptr);
    }
}

// ---------------------------------------------------------------- start-up --

TEST_F(ConfigFileTest, StartUpOpensThePortAndShowsTheSettings) {
    WriteFile(configPath, version +
                              "_BaudCode Channel, 0 = 7, 5\r\n_BaudCode Channel, 2 = 4, 2\r\n"
                              "_RS232PcodeEnabled = 1\r\n_DuplicateDeleteEnabled = 0\r\n_PortNumber = 9\r\n"
                              "_Window, 7 = 1, 120, 40, 97, 37, 400, 400, 3, 20\r\n");
    // Closing and opening again makes the program go through its start-up with the file just
    // written.
    CloseComms();
    OpenQuaydesk();
    EXPECT_EQ(GetPortNumber(0), 9);
    // Baud code 7 stands for 115200. It is checked at the port layer and again at the in-memory
    // serial port, to show that the rate reached the device.
    EXPECT_EQ(GetPortBaudRate(0), 115200);
    EXPECT_EQ(MemorySerialBaudRate(9), 115200);
    EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_2), 4);
    EXPECT_EQ(CtrlInt(_Main, MAIN_PCODE_SWITCH), 1);
    EXPECT_EQ(CtrlInt(_Main, MAIN_DUPLICATE_DELETE_SWITCH), 0);
    // Settings read at start-up don't count as unsent edits; the same settings loaded by the user
    // do, as UserLoadShowsTheSettingsAsUnsent expects.
    EXPECT_EQ(GetPortConfigModified(), 0);
    EXPECT_TRUE(ToolkitPanelVisible(_KMXInfo));
    EXPECT_EQ(PanelAttr(_KMXInfo, ATTR_TOP), 120);
    EXPECT_EQ(PanelAttr(_KMXInfo, ATTR_LEFT), 40);
    // The file named no main panel entry: it is shown all the same.
    EXPECT_TRUE(ToolkitPanelVisible(_Main));
}

TEST_F(ConfigFileTest, PanelsStoredBeyondTheScreenComeBackOntoIt) {
    WriteFile(configPath, version + "_Window, 6 = 1, 5000, 6000, 4977, 5997, 5300, 6400, 3, 20\r\n");
    CloseComms();
    OpenQuaydesk();
    ASSERT_TRUE(ToolkitPanelVisible(_KMXConnex));
    // The exact place depends on the screen, so the test only asks that both values came down, and
    // then that table and panel agree.
    int top = PanelAttr(_KMXConnex, ATTR_TOP), left = PanelAttr(_KMXConnex, ATTR_LEFT);
    EXPECT_LT(top, 5000);
    EXPECT_LT(left, 6000);
    // The table holds where the panel is, so the next file does too.
    EXPECT_EQ(GetWindowEntry(6)->top, top);
    EXPECT_EQ(GetWindowEntry(6)->left, left);
    // The outer edge is worked out anew from the moved panel: top less caption 20 and frame 3, the
    // same distance as 5000 to 4977 in the file.
    EXPECT_EQ(GetWindowEntry(6)->outerTop, top - 20 - 3);
}

TEST_F(ConfigFileTest, MissingPortStaysClosedAndTheRestApplies) {
    WriteFile(configPath, version + "_PortNumber = 77\r\n_RS232PcodeEnabled = 1\r\n");
    CloseComms();
    ToolkitClearPopups();
    // A port that can't be opened is not a fault of the file: the result is 0, the port number
    // stays 0, and the line behind it is still applied.
    EXPECT_EQ(InitFileHandler(), 0);
    EXPECT_EQ(GetPortNumber(0), 0);
    EXPECT_EQ(Config().pcodeEnable, 1);
    ASSERT_EQ(ToolkitPopups().size(), 1u);  // the serial layer's report
    EXPECT_NE(ToolkitPopups()[0].text.find("77"), std::string::npos);
}

TEST_F(ConfigFileTest, StartUpResults) {
    CloseComms();
    // A save cut short by a crash left its temporary file: start-up clears it.
    WriteFile(configPath + ".Ab12Cd", "half");
    // Shares the start of the name with the temporary file but must survive the clean-up, which
    // therefore can't go by the first part of the name alone.
    WriteFile(configPath + ".bak", "the user's");
    EXPECT_EQ(InitFileHandler(), -1) << "no file";
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"Quaydesk.ini.bak"});
    WriteFile(configPath, "_Version = 1.5\r\n");
    EXPECT_EQ(InitFileHandler(), -10);
    // An unreadable file (a folder of that name) and a read into memory
    // that fails: nothing of an earlier read is split again.
    ASSERT_EQ(ReadText(version + "_RS232PcodeEnabled = 1\r\n"), 0);
    // The read above set this to 1. With 0 put in its place, a failing read that went over the old
    // text again would bring the 1 back and be noticed.
    Config().pcodeEnable = 0;
    unlink(configPath.c_str());
    ASSERT_TRUE(std::filesystem::create_directory(configPath));
    EXPECT_LT(ReadConfigFile(configPath.c_str()), 0);
    EXPECT_EQ(Config().pcodeEnable, 0);
    EXPECT_NE(std::string(GetConfigFileError()), "");
    rmdir(configPath.c_str());
}

// ---------------------------------------------------------- failing saves --

ssize_t halfThenFull(int fd, const void *data, size_t count) {
    // Counts the bytes across calls, as each call sees only its own piece. If every call takes
    // 1000 bytes, nine succeed and the tenth fails, because 9000 is past half of 16384.
    static size_t total = 0;
    if (total >= CONFIG_FILE_SIZE / 2) {
        // Starting again from zero lets the next save fail half way as well. The test below relies
        // on this, since it saves three times with this writer.
        total = 0;
        // The caller builds its message from errno, so it has to be set before -1 is returned.
        errno = ENOSPC;
        return -1;
    }
    // Takes at most 1000 bytes and says so, as a real write may; the saving code has to go on from
    // the bytes that were accepted.
    size_t n = count < 1000 ? count : 1000;
    ssize_t r = write(fd, data, n);
    if (r > 0) total += static_cast<size_t>(r);
    return r;
}

TEST_F(ConfigFileTest, SaveThatFailsHalfWayKeepsTheOldFile) {
    const std::string old = "_Version = 2.140\r\n_RS232PcodeEnabled = 1\r\n";
    WriteFile(configPath, old);
    Config().pcodeEnable = 0;
    SetConfigFileWriter(halfThenFull);
    EXPECT_LT(WriteConfigFile(configPath.c_str()), 0);
    EXPECT_EQ(ReadFile(configPath), old);
    EXPECT_NE(std::string(GetConfigFileError()).find(std::strerror(ENOSPC)), std::string::npos);
    // The failed save removes its half-written file, so the folder holds just the old one.
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"Quaydesk.ini"}) << "no temporary file left";

    // At exit the user is told on standard error.
    testing::internal::CaptureStderr();
    // Closing saves through the same writer and fails in the same way. With the windows going
    // away, the message goes to standard error, which is captured only around this call.
    CloseFileHandler();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
    EXPECT_EQ(ReadFile(configPath), old);

    // Saved by the user: a pop-up with the system's message.
    ToolkitClearPopups();
    // The answer is queued first because the file dialog opens, and takes it, inside the menu
    // call.
    ToolkitQueuePopupAnswer({1, configPath});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_SAVE);
    // The file dialog is the first and the failure message the second.
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[1].title, "Configuration file not saved");
    EXPECT_NE(ToolkitPopups()[1].text.find(std::strerror(ENOSPC)), std::string::npos);
    EXPECT_EQ(ReadFile(configPath), old);

    // With the normal writer back, the same path can be saved, so the three failures left nothing
    // behind that blocks a later save.
    SetConfigFileWriter(nullptr);
    EXPECT_EQ(WriteConfigFile(configPath.c_str()), 0);
    EXPECT_EQ(ReadFile(configPath).size(), 16384u);
}

TEST_F(ConfigFileTest, SaveIntoAMissingFolderReports) {
    std::string path = dir_ + "/no-such-folder/Quaydesk.ini";
    EXPECT_LT(WriteConfigFile(path.c_str()), 0);
    EXPECT_NE(std::string(GetConfigFileError()).find(std::strerror(ENOENT)), std::string::npos);
}

#ifndef _WIN32  // POSIX permissions and FIFOs
TEST_F(ConfigFileTest, SaveKeepsTheOldFilesPermissions) {
    WriteFile(configPath, "x");
    // 0640 is neither 0644 nor 0600, the modes new files commonly get, so the mode can only match
    // if it was taken over from the old file.
    ASSERT_EQ(chmod(configPath.c_str(), 0640), 0);
    ASSERT_EQ(WriteConfigFile(configPath.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat(configPath.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
#endif

// ------------------------------------------------------- user save, load --

TEST_F(ConfigFileTest, UserSaveAsksWithItsTitleAndAddsTheExtension) {
    // The name is answered without an extension; the file is then expected as boat.ini, with
    // exactly the bytes ConfigText gives.
    ToolkitQueuePopupAnswer({2, dir_ + "/boat"});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_SAVE);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].kind, POPUP_FILE_SELECT);
    EXPECT_EQ(ToolkitPopups()[0].title, "Save Configuration Data As");
    EXPECT_EQ(ToolkitPopups()[0].text, "|*.ini|*.ini");
    EXPECT_EQ(ReadFile(dir_ + "/boat.ini"), ConfigText());
    // Cancelled: nothing written.
    ToolkitClearPopups();
    // No answer is queued this time, which counts as cancelling the dialog.
    UserSelectMenuItem(_Menu, MENUBAR_FILE_SAVE);
    EXPECT_EQ(FilesIn(dir_).size(), 1u);
}

TEST_F(ConfigFileTest, UserLoadShowsTheSettingsAsUnsent) {
    std::string path = dir_ + "/boat.ini";
    // Input 1 passes nothing: the page shows it once the list is loaded.
    WriteFile(path, version + "_BaudCode Channel, 3 = 4, 2\r\n_RS232CloneEnabled = 1\r\n_PortNumber = 2\r\n" +
                        "_InclusionList Channel S,1 = " + std::string(102, '0') + ", 0\r\n");
    // The boxes show one input at a time, so input 1 is chosen before loading. The box is checked
    // to be on first, so that the 0 at the end is a change made by the load.
    UserSetCtrlIndex(_Main, MAIN_INCL_CHANNEL_RING, 1);
    ASSERT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + 29), 1);
    ToolkitQueuePopupAnswer({1, path});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_LOAD);
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Load Configuration Data From");
    EXPECT_EQ(ToolkitPopups()[1].title, "Success load of configuration file");
    EXPECT_EQ(CtrlInt(_Main, MAIN_BAUD_RING_3), 4);
    EXPECT_EQ(CtrlInt(_Main, MAIN_CLONE_MODE_SWITCH), 1);
    EXPECT_EQ(GetPortNumber(0), 2);
    // Both flags are set because the file held port settings as well as an inclusion list.
    EXPECT_EQ(GetPortConfigModified(), 1);
    EXPECT_EQ(GetInclusionModified(), 1);
    EXPECT_EQ(GetIncListTempData()[1].sentenceCount, 0);
    EXPECT_EQ(CtrlInt(_Main, MAIN_SENTENCE_BOX + 29), 0) << "GGA on input 1 shown as dropped";
}

struct FailedLoad {
    const char *legend;
    std::string contents;  // "" = no file
    const char *message;   // title of the pop-up that tells
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const FailedLoad &c, std::ostream *os) { *os << c.legend; }

class FailedLoadTest : public ConfigFileTest, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoadTest, KeepsTheSettingsAndClaimsNothing) {
    std::string path = dir_ + "/boat.ini";
    // An empty contents field stands for a file that doesn't exist, so nothing is written for it.
    if (!GetParam().contents.empty()) WriteFile(path, GetParam().contents);
    const PortConfigData before = Config();
    WindowEntry windows[NO_WINDOWS];
    CopyWindows(windows);
    const std::string text = ConfigText();
    ToolkitQueuePopupAnswer({1, path});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_LOAD);
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[1].title, GetParam().message);
    // In the old-version row, valid-looking lines stand in front of the version line. Comparing
    // the settings, the windows and the written text shows that none of them is left applied after
    // the refusal.
    EXPECT_EQ(std::memcmp(&before, &Config(), sizeof before), 0);
    WindowEntry after[NO_WINDOWS];
    CopyWindows(after);
    EXPECT_EQ(std::memcmp(windows, after, sizeof windows), 0);
    EXPECT_EQ(ConfigText(), text);
    EXPECT_EQ(GetPortConfigModified(), 0);
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_EQ(GetPortNumber(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailedLoadTest,
    ::testing::Values(FailedLoad{"no_file", "", "Configuration file not loaded"},
                      FailedLoad{"old_version_after_settings",
                                 "_InclusionList Channel S,1 = 000, 99\r\n_BaudCode Channel, 3 = 4, 2\r\n"
                                 "_Window, 2 = 1, 2, 3, 4, 5, 6, 7, 8, 9\r\n_Version = 1.20\r\n_PortNumber = 2\r\n",
                                 "Old configuration file not compatible"}),
    LegendName());

}  // namespace

// The bootloader access code is a setting beside the configuration file.
TEST_F(ConfigFileTest, BootloaderAccessCodeComesFromItsFile) {
    CloseComms();
    const std::string codePath = dir_ + "/bootloader-access-code.txt";
    // Only a well-formed code replaces the built-in one; the line end is taken off first, LF or CR
    // LF. The row with a comma has the same ten characters as the accepted one, so the comma alone
    // is the reason for its refusal.
    struct {
        const char *contents;  // nullptr: no file
        const char *code;
    } cases[] = {
        {nullptr, "KnockTwice"},      {"Quay7Desk!\n", "Quay7Desk!"}, {"Quay7Desk!\r\n", "Quay7Desk!"},
        {"TooShort\n", "KnockTwice"}, {"Has,Comma1\n", "KnockTwice"}, {"", "KnockTwice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contents ? c.contents : "no file");
        // Removes the previous row's file, so that the row without contents really runs with none.
        unlink(codePath.c_str());
        if (c.contents) WriteFile(codePath, c.contents);
        InitFileHandler();
        EXPECT_STREQ(GetBootloaderAccessCode(), c.code);
    }
    unlink(codePath.c_str());
}

namespace {

// Whether sends are read back is kept in the file, both ways.
TEST_F(ConfigFileTest, VerifySendsIsKept) {
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        SetVerifySends(on);
        ASSERT_EQ(WriteConfigFile(configPath.c_str()), 0);
        // Turns the setting round after saving; a read that left it alone would fail for both
        // values.
        SetVerifySends(!on);
        ASSERT_EQ(ReadConfigFile(configPath.c_str()), 0);
        EXPECT_EQ(GetVerifySends(), on);
    }
}

// The TCP feed's length limit and its serve-everything switch come from the
// file at start-up, within their ranges, and are written back.
TEST_F(ConfigFileTest, NmeaTcpFeedCheckIsKept) {
    // Each row gives the file's lines and what start-up should make of them. The lengths 81 and
    // 201 are out of range and give the default, and a switch of 2 counts as 0.
    struct Row {
        const char *lines;
        int maxLength, serveAll;
    } rows[] = {
        {"_NmeaTcpMaxLength = 120\r\n_NmeaTcpServeAll = 1\r\n", 120, 1},
        {"_NmeaTcpMaxLength = 81\r\n_NmeaTcpServeAll = 2\r\n", NMEA_TCP_NMEA_LENGTH, 0},
        {"_NmeaTcpMaxLength = 201\r\n", NMEA_TCP_NMEA_LENGTH, 0},
        {"", NMEA_TCP_NMEA_LENGTH, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.lines);
        // Back to the defaults before every start, so a value left by the row before can't pass
        // for one read from the file.
        SetNmeaTcpMaxLength(NMEA_TCP_NMEA_LENGTH);
        SetNmeaTcpServeAll(0);
        WriteFile(configPath, version + r.lines);
        InitFileHandler();
        EXPECT_EQ(GetNmeaTcpMaxLength(), r.maxLength);
        EXPECT_EQ(GetNmeaTcpServeAll(), r.serveAll);
        // Writes the accepted values and reads them again after another reset, so this half fails
        // if the writer leaves a line out.
        ASSERT_EQ(WriteConfigFile(configPath.c_str()), 0);
        SetNmeaTcpMaxLength(NMEA_TCP_NMEA_LENGTH);
        SetNmeaTcpServeAll(0);
        InitFileHandler();
        EXPECT_EQ(GetNmeaTcpMaxLength(), r.maxLength);
        EXPECT_EQ(GetNmeaTcpServeAll(), r.serveAll);
    }
    // These settings belong to the process and not to the fixture, so they are put back for the
    // tests that follow.
    SetNmeaTcpMaxLength(NMEA_TCP_NMEA_LENGTH);
    SetNmeaTcpServeAll(0);
}

// The UDP feed's switch, address, source and broadcast setting, and whether
// the sentence monitor is open, come from the file within their ranges and
// are written back.
TEST_F(ConfigFileTest, NmeaUdpFeedAndMonitorAreKept) {
    // Fields from send on are the expected results. In the second row the brackets round the
    // address are taken off and its port is kept, while source 5 and the two switches of 2 fall
    // back to their defaults.
    struct Row {
        const char *lines;
        int send;
        const char *address;
        int port, source, broadcast, monitor;
    } rows[] = {
        {"_NmeaUdpSend = 1\r\n_NmeaUdpEndpoint = 192.168.1.255:2000\r\n_NmeaUdpSource = 3\r\n"
         "_NmeaUdpBroadcast = 1\r\n_SentenceMonitor = 1\r\n",
         1, "192.168.1.255", 2000, 3, 1, 1},
        {"_NmeaUdpEndpoint = [::1]:10111\r\n_NmeaUdpSource = 5\r\n_NmeaUdpBroadcast = 2\r\n_SentenceMonitor = 2\r\n", 0,
         "::1", 10111, NMEA_TCP_ALL, 0, 0},
        {"_NmeaUdpSend = 2\r\n_NmeaUdpEndpoint = 127.0.0.1:0\r\n", 0, "127.0.0.1", NMEA_UDP_DEFAULT_PORT, NMEA_TCP_ALL,
         0, 0},
        {"", 0, "127.0.0.1", NMEA_UDP_DEFAULT_PORT, NMEA_TCP_ALL, 0, 0},
    };
    auto defaults = [] {
        SetNmeaUdpEnabled(0);
        SetNmeaUdpEndpoint("127.0.0.1", NMEA_UDP_DEFAULT_PORT);
        SetNmeaUdpSource(NMEA_TCP_ALL);
        SetNmeaUdpBroadcast(0);
        SetSentenceMonitorOpen(0);
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.lines);
        // The first pass reads the given lines and saves. The second resets everything and reads
        // that saved file, so both passes must end with the same values.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "as written back" : "as given");
            defaults();
            if (pass == 0) WriteFile(configPath, version + r.lines);
            InitFileHandler();
            EXPECT_EQ(GetNmeaUdpEnabled(), r.send);
            EXPECT_STREQ(GetNmeaUdpAddress(), r.address);
            EXPECT_EQ(GetNmeaUdpPort(), r.port);
            EXPECT_EQ(GetNmeaUdpSource(), r.source);
            EXPECT_EQ(GetNmeaUdpBroadcast(), r.broadcast);
            EXPECT_EQ(GetSentenceMonitorOpen(), r.monitor);
            if (pass == 0) {
                ASSERT_EQ(WriteConfigFile(configPath.c_str()), 0);
            }
        }
    }
    defaults();
}

}  // namespace

namespace {

// ------------------------------------------------------------ refused files --

// The tool's own file, with one line's value replaced ("" when none matched).
std::string GoldenWith(const std::string &key, const std::string &value) {
    // Works on the text without its zero padding. With key "_BaudCode Channel, 2" and value "0x4,
    // 1", only what follows the equals sign is replaced, so line ends and line numbers stay as
    // they were.
    std::string text = TextPart(ReadFile(goldenPath));
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    size_t eq = text.find('=', at);
    return text.replace(eq + 1, text.find("\r\n", eq) - eq - 1, " " + value);
}

// The golden file's lines that do not start with prefix, except keep.
std::string GoldenWithout(const std::string &prefix, const std::string &keep) {
    std::string text = TextPart(ReadFile(goldenPath)), out;
    for (size_t at = 0; at < text.size();) {
        // Relies on every line ending in CR LF, the last one too, which WrittenFileMatchesGolden
        // requires of the text it compares or stores.
        size_t end = text.find("\r\n", at) + 2;
        std::string line = text.substr(at, end - at);
        // Searching backwards from position 0 tests the start of the line only. A match with keep
        // wins over prefix: "_BaudCode Channel, " with keep "_BaudCode Channel, 1" leaves channel
        // 1 as the only baud line. The "-" passed elsewhere matches no line and so keeps none.
        if (line.rfind(prefix, 0) != 0 || line.rfind(keep, 0) == 0) out += line;
        at = end;
    }
    return out;
}

struct BadFile {
    std::string legend;
    std::string contents;
    // What the load is for, as SETTINGS_NEED_ flags. A file that is well formed can still be
    // refused for lacking lines the flags ask for; with SETTINGS_NEED_NONE only the contents
    // themselves count.
    int needs;
    std::string why;  // the refusal after the file's name
};

void PrintTo(const BadFile &c, std::ostream *os) { *os << c.legend; }

std::vector<BadFile> BadFiles(void) {
    std::vector<BadFile> files = {
        {"empty_for_a_config_send", "", SETTINGS_NEED_PORT_CONFIG, " has no line _PriorityList Lvl, 0"},
        {"empty_for_a_list_send", "", SETTINGS_NEED_INCLUSION,
         " sets 0 of the 102 flags of _InclusionList Channel S,0"},
        {"empty_for_a_load", "", SETTINGS_NEED_ANY, " holds no port configuration or inclusion list"},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         SETTINGS_NEED_NONE, ", line 1: not a text file (byte 0x7F)"},
        {"zero_byte", version + std::string("\0", 1) + "_RS232PcodeEnabled = 1\r\n", SETTINGS_NEED_NONE,
         ", line 2: a zero byte inside the text"},
        {"field_of_300_characters", version + "_RS232PcodeEnabled = " + std::string(300, '1') + "\r\n",
         SETTINGS_NEED_NONE, ", line 2: a field longer than 199 characters"},
        {"cr_only_line_ends", "_Version = 2.140\r_RS232PcodeEnabled = 1\r", SETTINGS_NEED_NONE,
         ", line 1: a line ends in CR alone (CR LF or LF expected)"},
        {"settings_past_16_kB", "; " + std::string(16400, '-') + "\r\n_BaudCode Channel, 2 = 5, 4\r\n",
         SETTINGS_NEED_NONE, ": 16433 bytes, more than the 16384 a settings file holds"},
        {"text_to_the_last_byte", std::string(16384, ' '), SETTINGS_NEED_NONE,
         ", line 1: the text goes on past 16382 bytes"},
        {"names_nmea_port_1_only", version + "_BaudCode Channel, 1 = 3, 1\r\n", SETTINGS_NEED_PORT_CONFIG,
         " has no line _PriorityList Lvl, 0"},
        {"one_baud_line_missing", GoldenWithout("_BaudCode Channel, ", "_BaudCode Channel, 1"),
         SETTINGS_NEED_PORT_CONFIG, " has no line _BaudCode Channel, 0"},
        {"one_switch_missing", GoldenWithout("_RS232CloneEnabled", "-"), SETTINGS_NEED_PORT_CONFIG,
         " has no line _RS232CloneEnabled"},
        {"list_of_channel_3_short", GoldenWith("_InclusionList Channel G,3", "1111, 4"), SETTINGS_NEED_INCLUSION,
         " sets 4 of the 17 flags of _InclusionList Channel G,3"},
        {"hexadecimal", GoldenWith("_BaudCode Channel, 2", "0x4, 1"), SETTINGS_NEED_NONE,
         ", line 26: _BaudCode Channel: \"0x4\" is not a whole decimal number"},
        {"too_large_for_an_int", GoldenWith("_BaudCode Channel, 2", "4294967298, 1"), SETTINGS_NEED_NONE,
         ", line 26: _BaudCode Channel: \"4294967298\" is not a whole decimal number"},
        {"exponent", GoldenWith("_DuplicateDeleteEnabled", "1e300"), SETTINGS_NEED_NONE,
         ", line 34: _DuplicateDeleteEnabled: \"1e300\" is not a whole decimal number"},
        {"index_not_a_number", GoldenWith("_BaudCode Channel, 4", "2, x"), SETTINGS_NEED_NONE,
         ", line 28: _BaudCode Channel: \"x\" is not a whole decimal number"},
        {"value_missing", GoldenWith("_PriorityList Lvl, 3", ""), SETTINGS_NEED_NONE,
         ", line 39: _PriorityList Lvl: value missing"},
        {"baud_code_99", GoldenWith("_BaudCode Channel, 3", "99, 0"), SETTINGS_NEED_NONE,
         ", line 27: baud code 99 of channel 3 is not 0..7"},
        {"priority_42", GoldenWith("_PriorityList Lvl, 2", "42"), SETTINGS_NEED_NONE,
         ", line 38: priority position 2 holds 42, not a channel 0..4"},
        {"priority_twice", GoldenWith("_PriorityList Lvl, 0", "2"), SETTINGS_NEED_NONE,
         ", line 37: priority position 1 holds channel 2 a second time"},
        {"pcode_switch_7", GoldenWith("_RS232PcodeEnabled", "7"), SETTINGS_NEED_NONE,
         ", line 33: P-code switch 7 is not 0 or 1"},
        {"flag_Z", GoldenWith("_InclusionList Channel S,1", "Z" + std::string(101, '1') + ", 101"), SETTINGS_NEED_NONE,
         ", line 6: flag 1 is \"Z\", not 0 or 1"},
        {"flag_x", GoldenWith("_InclusionList Channel G,4", "1111111111111111x, 16"), SETTINGS_NEED_NONE,
         ", line 13: flag 17 is \"x\", not 0 or 1"},
        {"flag_slash", GoldenWith("_InclusionList Channel S,0", "/" + std::string(101, '1') + ", 101"),
         SETTINGS_NEED_NONE, ", line 4: flag 1 is \"/\", not 0 or 1"},
        {"count_300", GoldenWith("_InclusionList Channel S,2", std::string(102, '1') + ", 300"), SETTINGS_NEED_NONE,
         ", line 8: count 300 is not 0..102"},
        {"count_that_does_not_match", GoldenWith("_InclusionList Channel S,2", std::string(102, '1') + ", 101"),
         SETTINGS_NEED_NONE, ", line 8: sentence count 101, but 102 flags are set"},
        {"slot_not_a_number", version + "_InclusionList Channel S,1.5 = 0, 0\r\n", SETTINGS_NEED_NONE,
         ", line 2: _InclusionList Channel S: \"1.5\" is not a whole decimal number"},
    };
    // Every value the unit takes, out of range one at a time.
    for (int c = 0; c < 9; ++c)
        files.push_back(
            {"baud_code_8_channel_" + std::to_string(c), GoldenWith("_BaudCode Channel, " + std::to_string(c), "8, 0"),
             SETTINGS_NEED_NONE,
             ", line " + std::to_string(24 + c) + ": baud code 8 of channel " + std::to_string(c) + " is not 0..7"});
    for (int p = 0; p < 9; ++p)
        files.push_back({"priority_9_position_" + std::to_string(p),
                         GoldenWith("_PriorityList Lvl, " + std::to_string(p), "9"), SETTINGS_NEED_NONE,
                         ", line " + std::to_string(36 + p) + ": priority position " + std::to_string(p) +
                             " holds 9, " + (p < 5 ? std::string("not a channel 0..4") : "not " + std::to_string(p))});
    const char *switches[] = {"_RS232PcodeEnabled", "_DuplicateDeleteEnabled", "_RS232CloneEnabled"};
    const char *names[] = {"P-code", "Duplicate deletion", "Clone mode"};
    for (int k = 0; k < 3; ++k)
        files.push_back({std::string("switch_2_") + switches[k], GoldenWith(switches[k], "2"), SETTINGS_NEED_NONE,
                         ", line " + std::to_string(33 + k) + ": " + names[k] + " switch 2 is not 0 or 1"});
    return files;
}

// Inherits the fixture for its folder and settings, and takes one BadFile per test.
class RefusedFileTest : public ConfigFileTest, public ::testing::WithParamInterface<BadFile> {};

// Refused with the file, the line and what is wrong; the settings in use
// stay as they were, nothing half loaded.
TEST_P(RefusedFileTest, ChangesNothing) {
    const BadFile &c = GetParam();
    ASSERT_TRUE(c.contents.empty() || c.contents.size() > 8) << "the golden file's line moved";
    const std::string path = dir_ + "/boat.ini";
    // Here empty contents make an empty file, unlike in FailedLoad, where they mean that there is
    // none.
    WriteFile(path, c.contents);
    // Together with the next line this moves the settings off their defaults, so a refusal that
    // reset them to the defaults would be caught as well as one that applied half of the file.
    Config().baudCode[2] = 5;  // NMEA Port 2 at 38400, not the default
    SetVerifySends(0);
    const PortConfigData before = Config();
    const std::string text = ConfigText();
    EXPECT_LT(LoadSettingsFileFor(path.c_str(), c.needs), 0);
    // The whole message is compared: the path as it was given, followed by the reason.
    EXPECT_EQ(std::string(GetConfigFileError()), path + c.why);
    EXPECT_EQ(std::memcmp(&before, &Config(), sizeof before), 0);
    EXPECT_EQ(ConfigText(), text);
    EXPECT_EQ(GetPortConfigModified(), 0);
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_EQ(GetVerifySends(), 0);
}

// The legends become test names as they are, so they must be unique and hold only letters, digits
// and underscores, including those BadFiles puts together in its loops.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, ::testing::ValuesIn(BadFiles()),
                         [](const ::testing::TestParamInfo<BadFile> &info) { return info.param.legend; });

TEST_F(ConfigFileTest, TheToolsOwnFileIsTakenForEverySend) {
    // The flags are combined, so one file has to meet the needs of both kinds of send and of a
    // load at once.
    const std::string path = dir_ + "/boat.ini";
    WriteFile(path, ReadFile(goldenPath));
    EXPECT_EQ(
        LoadSettingsFileFor(path.c_str(), SETTINGS_NEED_PORT_CONFIG | SETTINGS_NEED_INCLUSION | SETTINGS_NEED_ANY), 0)
        << GetConfigFileError();
    // Channel 0 of a program that had no port open, and bare line feeds.
    std::string text = GoldenWith("_BaudCode Channel, 0", "-1, 3");
    // Takes out one CR after another until no pair is left, which turns the file into one with
    // bare line feeds.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    WriteFile(path, text);
    EXPECT_EQ(LoadSettingsFileFor(path.c_str(), SETTINGS_NEED_PORT_CONFIG), 0) << GetConfigFileError();
    // -1 is accepted for channel 0 and stored as it is, although 8 is refused there.
    EXPECT_EQ(Config().baudCode[0], -1);
}

#ifndef _WIN32  // POSIX permissions and FIFOs
// What is not a file is told as what it is.
TEST_F(ConfigFileTest, NotAFileIsToldAsWhatItIs) {
    const std::string folder = dir_ + "/folder.ini", fifo = dir_ + "/fifo.ini";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // does here. The loader has to find out the kind of file without waiting, or the test would
    // hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> rows[] = {
        {folder, folder + " is a folder, not a settings file"},
        {fifo, fifo + " is a FIFO, not a settings file"},
        {"/dev/null", "/dev/null is a character device, not a settings file"},
        {dir_ + "/none.ini", dir_ + "/none.ini: No such file or directory"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_LT(LoadSettingsFile(row.first.c_str()), 0);
        EXPECT_EQ(std::string(GetConfigFileError()), row.second);
    }
    // File > Load says it in its pop-up.
    ToolkitQueuePopupAnswer({1, fifo});
    UserSelectMenuItem(_Menu, MENUBAR_FILE_LOAD);
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    // The menu puts the loader's own message into its pop-up, so the user reads the same reason
    // that GetConfigFileError gives.
    EXPECT_EQ(ToolkitPopups()[1].title, "Configuration file not loaded");
    EXPECT_NE(ToolkitPopups()[1].text.find(fifo + " is a FIFO, not a settings file"), std::string::npos)
        << ToolkitPopups()[1].text;
}
#endif

// A refused file at start-up is told, and the defaults are used.
TEST_F(ConfigFileTest, StartUpTellsARefusedFile) {
    WriteFile(configPath, GoldenWith("_BaudCode Channel, 2", "0x4, 1"));
    CloseComms();
    ToolkitClearPopups();
    EXPECT_LT(InitFileHandler(), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Configuration file not loaded");
    // The text names the file and line, says that the defaults are in use, and tells where the
    // refused file is kept.
    EXPECT_EQ(ToolkitPopups()[0].text, "The settings file was not read:\n" + configPath +
                                           ", line 26: _BaudCode Channel: \"0x4\" is not a whole decimal "
                                           "number\n\nThe default settings are used.\nThe file is kept as " +
                                           configPath + ".refused.");
    EXPECT_EQ(GetPortNumber(0), 0) << "the refused file's port is not opened";
    // What the exit writes does not take the refused file's place.
    EXPECT_NE(ReadFile(configPath + ".refused").find("0x4, 1"), std::string::npos);
}

}  // namespace
