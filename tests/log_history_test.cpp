// The connection log kept between runs: at most 1000 lines, the oldest
// dropped first; a file written and read back gives the same lines; the
// view shows the time of day before each line while a search of the log
// still finds the text as it was added.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hardware/ConnectionLog.h"
#include "hardware/LogHistory.h"
#include "support/HardwareFixture.h"

namespace {

// Reads the file in binary, so comparisons are byte for byte. A file that can't be opened gives an
// empty string, not a failure.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log history is shared by the whole test program, so it is cleared before and after each
// test. Every test also gets a project directory of its own, which is where the kept log is
// written.
class LogHistoryTest : public HardwareFixture {
  protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        ClearLogHistory();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char made[] = "/tmp/quaydesk-log-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        dir = made;
        SetProjectDir(dir.c_str());
    }
    void TearDown() override {
        // Takes FixedClock out again, so that a test which installed it does not leave it to the
        // next one.
        SetConnectionLogClock(nullptr);
        ClearLogHistory();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
        HardwareFixture::TearDown();
    }
    std::string dir;
};

// Gives the time i seconds after 2026-12-01 00:00:00, so Stamp(1199) is "2026-12-01 00:19:59". The
// day wraps after 28, so stamps differ and rise with i for the first 28 days.
std::string Stamp(int i) {
    char s[64];
    std::snprintf(s, sizeof s, "2026-12-%02d %02d:%02d:%02d", 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60, i % 60);
    return s;
}

TEST_F(LogHistoryTest, KeepsTheLast1000LinesOldestFirst) {
    const struct {
        int added;
        int kept;
        int oldest;  // number of the oldest line kept
    } cases[] = {{0, 0, -1}, {1, 1, 0}, {999, 999, 0}, {1000, 1000, 0}, {1001, 1000, 1}, {2500, 1000, 1500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.added);
        ClearLogHistory();
        for (int i = 0; i < c.added; ++i) AddLogHistoryLine(Stamp(i).c_str(), (" line " + std::to_string(i)).c_str());
        ASSERT_EQ(GetLogHistoryCount(), c.kept);
        if (c.kept == 0) {
            EXPECT_EQ(GetLogHistoryText(0), nullptr);
            continue;
        }
        EXPECT_EQ(std::string(GetLogHistoryText(0)), " line " + std::to_string(c.oldest));
        EXPECT_EQ(std::string(GetLogHistoryStamp(0)), Stamp(c.oldest));
        EXPECT_EQ(std::string(GetLogHistoryText(c.kept - 1)), " line " + std::to_string(c.added - 1));
        EXPECT_EQ(GetLogHistoryText(c.kept), nullptr);
    }
}

TEST_F(LogHistoryTest, AFileWrittenReadsBackTheSameLines) {
    const std::string path = dir + "/kept.txt";
    for (int i = 0; i < 1000; ++i) AddLogHistoryLine(Stamp(i).c_str(), (" line " + std::to_string(i)).c_str());
    AddLogHistoryLine("2026-12-31 23:59:59", " Port Config verified in KMX");
    ASSERT_EQ(WriteLogHistory(path.c_str()), 0);
    std::string text = Slurp(path);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind(Stamp(1) + " line 1\n", 0), 0u) << "oldest first, stamp then the text";
    EXPECT_TRUE(text.ends_with("2026-12-31 23:59:59 Port Config verified in KMX\n"));
    // Emptied first, so the lines checked below can only have come from the file.
    ClearLogHistory();
    ASSERT_EQ(ReadLogHistory(path.c_str()), 0);
    ASSERT_EQ(GetLogHistoryCount(), 1000);
    EXPECT_EQ(std::string(GetLogHistoryStamp(0)), Stamp(1));
    EXPECT_EQ(std::string(GetLogHistoryText(0)), " line 1");
    EXPECT_EQ(std::string(GetLogHistoryText(999)), " Port Config verified in KMX");
    // Written again, the file is the same.
    ASSERT_EQ(WriteLogHistory(path.c_str()), 0);
    EXPECT_EQ(Slurp(path), text);
}

TEST_F(LogHistoryTest, ALongerFileKeepsItsLast1000Lines) {
    const std::string path = dir + "/long.txt";
    {
        std::ofstream out(path);
        out << "not a stamped line\n";
        for (int i = 0; i < 1200; ++i) out << Stamp(i) << " line " << i << "\n";
        out << std::string(2000, 'x') << "\n" << Stamp(5) << " after an overlong line\n";
    }
    int refused = 0;
    ASSERT_EQ(ReadLogHistory(path.c_str(), &refused), 0);
    ASSERT_EQ(GetLogHistoryCount(), 1000);
    // The overlong line is refused whole: neither it nor its tail is a line.
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(std::string(GetLogHistoryText(0)), " line 201");
    EXPECT_EQ(std::string(GetLogHistoryText(998)), " line 1199");
    EXPECT_EQ(std::string(GetLogHistoryText(999)), " after an overlong line");
}

TEST_F(LogHistoryTest, AMissingFileLeavesTheLinesAndAnUnwritableOneTellsWhy) {
    AddLogHistoryLine(Stamp(0).c_str(), " kept");
    EXPECT_EQ(ReadLogHistory((dir + "/none.txt").c_str()), -1);
    EXPECT_EQ(GetLogHistoryCount(), 1);
    // The parent folder does not exist, so the file cannot be created there.
    EXPECT_EQ(WriteLogHistory((dir + "/no-such-folder/log.txt").c_str()), -1);
}

long long FixedClock(void) { return 1797256971; }  // 2026-12-14 14:02:51 UTC

TEST_F(LogHistoryTest, TheViewShowsTheTimeOfDayAndTheKeptLogTheDate) {
    setenv("TZ", "UTC", 1);
    // The view shows local time, and the expected 14:02:51 is right only in UTC. tzset makes the C
    // library take up the changed TZ.
    tzset();
    SetConnectionLogClock(FixedClock);
    AddToConnStatusBox(" Port Config Received");
    char shown[200] = "";
    GetTextBoxLine(_KMXConnex, KMXCONNEX_LOG, 0, shown, sizeof shown);
    EXPECT_STREQ(shown, "14:02:51 Port Config Received");
    EXPECT_EQ(LogLine(0), " Port Config Received") << "a search finds the text as added";
    ASSERT_EQ(GetLogHistoryCount(), 1);
    EXPECT_STREQ(GetLogHistoryStamp(0), "2026-12-14 14:02:51");
    EXPECT_STREQ(GetLogHistoryText(0), " Port Config Received");
    // The blank line a clear leaves has no time.
    EXPECT_EQ(LogLine(1), " ");
}

TEST_F(LogHistoryTest, KeptInTheProgramDirectoryBetweenRuns) {
    SetConnectionLogClock(FixedClock);
    for (int i = 0; i < 1005; ++i) AddToConnStatusBox((" run one " + std::to_string(i)).c_str());
    ASSERT_EQ(SaveKeptConnectionLog(), 0);
    EXPECT_FALSE(Slurp(dir + "/connection-log.txt").empty());
    // Clearing stands for the end of the first run: what is there after the load was read from the
    // file.
    ClearLogHistory();
    LoadKeptConnectionLog();
    ASSERT_EQ(GetLogHistoryCount(), 1000);
    // Of 1005 lines, 0 to 4 were dropped before the save.
    EXPECT_STREQ(GetLogHistoryText(0), " run one 5");
    AddToConnStatusBox(" run two");
    // The loaded history was already full, so the new line pushes out the oldest and takes the
    // last index, 999.
    EXPECT_STREQ(GetLogHistoryText(999), " run two");
}

}  // namespace
