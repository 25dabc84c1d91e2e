// The rules of the files the program keeps (app/toolkit/KeptFile): only a
// regular file is read and its open never waits; a line is read whole or
// refused whole, wherever it falls in the reads; a write leaves either the
// old file or the new one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/toolkit/KeptFile.h"

namespace {

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class KeptFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char made[] = "/tmp/qd-kept-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        dir = made;
        // An open that waits would hang the run: it ends it instead.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    }
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    std::string dir;
};

TEST_F(KeptFileTest, OnlyARegularFileIsOpenedAndNoOpenWaits) {
    Write("file", "a line\n");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file", (dir + "/link").c_str()), 0);
    // clang-format off
    const struct { const char *name; int result; } cases[] = {
        {"file",      KEPT_FILE_OK},
        {"link",      KEPT_FILE_OK},  // a link to a regular file is followed
        {"none",      KEPT_FILE_NONE},
        {"fifo",      KEPT_FILE_NOT_REGULAR},
        {"folder",    KEPT_FILE_NOT_REGULAR},
        {"/dev/null", KEPT_FILE_NOT_REGULAR},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
        KeptFileReader reader;
        EXPECT_EQ(OpenKeptFile(&reader, path.c_str()), c.result);
        if (c.result == KEPT_FILE_OK) CloseKeptFile(&reader);
        char bytes[16];
        int n = ReadKeptFileBytes(path.c_str(), bytes, sizeof bytes);
        EXPECT_EQ(n, c.result == KEPT_FILE_OK ? 7 : c.result);
    }
}

// Every line of reader with room bytes: the text of each, or "<refused>".
std::vector<std::string> Lines(KeptFileReader *reader, int room) {
    std::vector<std::string> out;
    std::vector<char> line(static_cast<size_t>(room > 0 ? room : 1));
    for (;;) {
        int n = ReadKeptFileLine(reader, line.data(), room);
        if (n == KEPT_LINE_END || n == KEPT_LINE_ERROR) break;
        out.push_back(n == KEPT_LINE_REFUSED ? "<refused>" : std::string(line.data(), static_cast<size_t>(n)));
    }
    return out;
}

TEST_F(KeptFileTest, ALineIsReadWholeOrRefusedWhole) {
    const std::string longLine(5000, 'x');  // longer than a read of the file
    const std::string fits(9, 'y');         // room 10: nine characters and the terminator
    // clang-format off
    const struct {
        const char *legend;
        std::string text;
        int room;
        std::vector<std::string> lines;
    } cases[] = {
        {"plain lines",                "a\nbc\n",                        10, {"a", "bc"}},
        {"CR LF ends",                 "a\r\nbc\r\n",                    10, {"a", "bc"}},
        {"an empty line is a line",    "a\n\nb\n",                       10, {"a", "", "b"}},
        {"last line without feed",     "a\nlast",                        10, {"a", "last"}},
        {"exactly fits",               fits + "\n" + "z\n",              10, {fits, "z"}},
        {"one too long",               fits + "y\nz\n",                  10, {"<refused>", "z"}},
        {"no tail of its own",         "5 " + longLine + "9 /dev/x\nz\n", 300, {"<refused>", "z"}},
        {"overlong last line",         "a\n" + longLine,                 300, {"a", "<refused>"}},
        {"zero byte inside",           std::string("a\0b\nc\n", 6),      10, {"<refused>", "c"}},
        {"nothing",                    "",                               10, {}},
        {"no room at all",             "a\nb\n",                         0,  {"<refused>", "<refused>"}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        KeptFileReader reader;
        OpenKeptText(&reader, c.text.data(), c.text.size());
        EXPECT_EQ(Lines(&reader, c.room), c.lines) << "from memory";
        // From a file the text comes in reads of 4096 bytes: a line across
        // two of them is read as one.
        Write("lines", c.text);
        ASSERT_EQ(OpenKeptFile(&reader, (dir + "/lines").c_str()), KEPT_FILE_OK);
        EXPECT_EQ(Lines(&reader, c.room), c.lines) << "from a file";
        CloseKeptFile(&reader);
    }
    // A line that crosses the end of the first read and fits its room.
    std::string across = std::string(4090, 'a') + "\n" + std::string(20, 'b') + "\nc\n";
    Write("across", across);
    KeptFileReader reader;
    ASSERT_EQ(OpenKeptFile(&reader, (dir + "/across").c_str()), KEPT_FILE_OK);
    EXPECT_EQ(Lines(&reader, 5000), (std::vector<std::string>{std::string(4090, 'a'), std::string(20, 'b'), "c"}));
    CloseKeptFile(&reader);
}

ssize_t DiskFull(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(KeptFileTest, AFailedWriteLeavesTheOldFileAndNothingBesideIt) {
    const std::string path = dir + "/kept.txt";
    Write("kept.txt", "old\n");
    chmod(path.c_str(), 0600);
    KeptFileWriter writer{};
    writer.write = DiskFull;
    ASSERT_EQ(BeginKeptFile(&writer, path.c_str()), 0);
    PrintKeptFile(&writer, "new %d\n", 1);
    EXPECT_EQ(FinishKeptFile(&writer), KEPT_WRITE_WRITE);
    EXPECT_EQ(writer.error, ENOSPC);
    EXPECT_EQ(Slurp(path), "old\n");

    // Written whole, the new file takes the old one's place and permissions.
    ASSERT_EQ(WriteKeptFileBytes(path.c_str(), "new\n", 4), 0);
    EXPECT_EQ(Slurp(path), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A FIFO in the file's place is left as it is.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    EXPECT_EQ(WriteKeptFileBytes((dir + "/fifo").c_str(), "x", 1), KEPT_WRITE_NOT_REGULAR);
    ASSERT_EQ(stat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A folder that is not there.
    EXPECT_EQ(WriteKeptFileBytes((dir + "/none/kept.txt").c_str(), "x", 1), KEPT_WRITE_CREATE);

    // No temporary file is left beside any of them, and leftovers of a run
    // killed in the middle are removed.
    Write("kept.txt.Ab12Cd", "half");
    RemoveKeptFileLeftovers(path.c_str());
    std::string listing;
    FILE *ls = popen(("ls -A " + dir).c_str(), "r");
    ASSERT_NE(ls, nullptr);
    char name[256];
    while (std::fgets(name, sizeof name, ls)) listing += name;
    pclose(ls);
    EXPECT_EQ(listing, "fifo\nkept.txt\n");
}

}  // namespace
