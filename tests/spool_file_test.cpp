// Spool files: recording of the link's bytes, playback through the receive
// path at the port handler's pace, the service panel's toggles and the
// bytes left to play.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/UIRMain.h"
#include "app/panels/PanelHandles.h"
#include "app/panels/WindowTable.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "settings/FileHandler.h"
#include "settings/SpoolFile.h"
#include "support/UiFixture.h"

namespace {

// Binary mode keeps CR LF and NUL bytes as they are on disk. A file that cannot be opened gives an
// empty string, so a comparison with the expected bytes fails instead of the helper.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the bytes can
// be played from the next line on.
void WriteFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SpoolFileTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        playPath = dir_ + "/in.rso";
        recordPath = dir_ + "/out.rso";
        SetWindowVisible(WINDOW_SIMULATE, 1);
        DisplayActiveWindows();
    }
    void TearDown() override {
        // The argument 1 closes a file. Both calls are made whatever the test did, since a failed
        // assertion can leave a file open; with nothing open the playback one returns 0.
        PlayNMEAFileHandler(1);
        RecordNMEAFileHandler(1);
        UiFixture::TearDown();
    }
    // The user presses a toggle and picks a file (an empty path: cancels).
    void Press(int control, const std::string &path) {
        // The answer has to be queued before the commit, because the commit is what brings up the
        // file dialog. An empty path queues nothing: that cancels a start, and it is also how the
        // tests stop a toggle that is already on.
        if (!path.empty()) ToolkitQueuePopupAnswer({1, path});
        UserCommit(_Simulate, control);
    }
    int Toggle(int control) { return CtrlInt(_Simulate, control); }
    std::string playPath, recordPath;
};

TEST_F(SpoolFileTest, DialogsAskWithTheirTitlesInTheDataFolder) {
    WriteFile(playPath, "x");
    Press(SIMULATE_RECORD, recordPath);
    Press(SIMULATE_PLAYBACK, playPath);
    // The checks below index the first two records, so a wrong count has to end the test here.
    ASSERT_EQ(ToolkitPopups().size(), 2u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Save Spool File As");
    EXPECT_EQ(ToolkitPopups()[0].text, dir_ + "/Data|*.rso|*.rso;*.txt;*.dat");
    EXPECT_EQ(ToolkitPopups()[1].title, "Select Playback Spool File");
    EXPECT_EQ(ToolkitPopups()[1].text, dir_ + "/Data|*.rso|*.rso;*.txt;*.dat");
    struct stat st {};
    EXPECT_EQ(stat((dir_ + "/Data").c_str(), &st), 0);
    EXPECT_EQ(Toggle(SIMULATE_RECORD), 1);
    EXPECT_EQ(Toggle(SIMULATE_PLAYBACK), 1);
    // Stopped and started again: the same folder.
    Press(SIMULATE_PLAYBACK, "");
    Press(SIMULATE_PLAYBACK, playPath);
    EXPECT_EQ(ToolkitPopups().back().text, dir_ + "/Data|*.rso|*.rso;*.txt;*.dat");
}

TEST_F(SpoolFileTest, CancelledOrFailedStartsLeaveTheToggleOff) {
    struct {
        const char *legend;
        int control;
        std::string path;
    } cases[] = {
        {"record cancelled", SIMULATE_RECORD, ""},
        {"record into a missing folder", SIMULATE_RECORD, dir_ + "/none/x.rso"},
        {"playback cancelled", SIMULATE_PLAYBACK, ""},
        {"playback of a missing file", SIMULATE_PLAYBACK, dir_ + "/none.rso"},
    };
    // The cases run one after another without a reset, so each also relies on the one before
    // having left both files closed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        Press(c.control, c.path);
        EXPECT_EQ(Toggle(c.control), 0);
        EXPECT_EQ(GetRecordNMEAFileStatus(), 0);
        EXPECT_EQ(GetPlayNMEAFileStatus(), 0);
    }
    EXPECT_EQ(RecordNMEAFileHandler(0), -1);  // the next scripted answer is a cancel
}

// Line noise (a rate search, a loose cable) carries 0xFF like any byte from
// 0x80 up: it is left out, and the recording goes on with the toggle lit.
TEST_F(SpoolFileTest, RecordingKeepsSevenBitBytesThroughLineNoise) {
    Press(SIMULATE_RECORD, recordPath);
    ASSERT_EQ(GetRecordNMEAFileStatus(), 1);
    for (int b : {0x24, 0x41, 0x80, 0xFE, 0xFF, 0x00, 0x7F, 0xFF, 0x0D, 0x0A}) WriteNMEAFileData(b);
    EXPECT_EQ(GetRecordNMEAFileStatus(), 1);
    EXPECT_EQ(Toggle(SIMULATE_RECORD), 1);
    WriteNMEAFileData('Z');
    Press(SIMULATE_RECORD, "");
    EXPECT_EQ(GetRecordNMEAFileStatus(), 0);
    EXPECT_EQ(ReadFile(recordPath), std::string("$A\0\x7F\r\nZ", 7));
}

// A full disk: the recording ends where a byte could not be written, the
// toggle goes off and the user is told; stopping a recording whose last
// bytes cannot be written says so too.
#ifndef _WIN32  // /dev/full
TEST_F(SpoolFileTest, ARecordingThatCannotBeWrittenEndsAndTells) {
    Press(SIMULATE_RECORD, "/dev/full");
    ASSERT_EQ(GetRecordNMEAFileStatus(), 1);
    ToolkitClearPopups();
    for (int i = 0; i < 20000 && GetRecordNMEAFileStatus() == 1; ++i) WriteNMEAFileData('A');
    EXPECT_EQ(GetRecordNMEAFileStatus(), 0);
    EXPECT_EQ(Toggle(SIMULATE_RECORD), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Spool file not written");
    EXPECT_EQ(ToolkitPopups()[0].text,
              "The recording stopped: it could not be written.\n/dev/full: No space left on device");
    EXPECT_STREQ(GetRecordNMEAFileError(), "/dev/full: No space left on device");

    // A few bytes stay in the buffer until the user stops.
    Press(SIMULATE_RECORD, "/dev/full");
    ASSERT_EQ(GetRecordNMEAFileStatus(), 1);
    EXPECT_STREQ(GetRecordNMEAFileError(), "");
    WriteNMEAFileData('A');
    ToolkitClearPopups();
    Press(SIMULATE_RECORD, "");
    EXPECT_EQ(GetRecordNMEAFileStatus(), 0);
    ASSERT_EQ(ToolkitPopups().size(), 1u);
    EXPECT_EQ(ToolkitPopups()[0].title, "Spool file not written");
    EXPECT_EQ(RecordNMEAFileHandler(1), 0) << "nothing left to close";
}
#endif

TEST_F(SpoolFileTest, RecordingWhilePlayingCopiesThePlayedBytes) {
    WriteFile(playPath, "$GP\x80\xC1,1\r\n");
    Press(SIMULATE_PLAYBACK, playPath);
    // Recording starts before the first byte is read, so the copy misses nothing. The test does
    // not write to the recording itself: reading the playback does that.
    Press(SIMULATE_RECORD, recordPath);
    // An int keeps the end value -1 apart from the byte values, such as the 0x80 and 0xC1 in this
    // file.
    int v;
    std::string played;
    while ((v = ReadNMEAFileData()) != -1) played += static_cast<char>(v);
    Press(SIMULATE_RECORD, "");
    EXPECT_EQ(Toggle(SIMULATE_RECORD), 0);
    // Nine bytes were in the played file; the two from 0x80 up are left out of the copy, so seven
    // remain.
    EXPECT_EQ(ReadFile(recordPath), "$GP,1\r\n");
}

TEST_F(SpoolFileTest, EndOfPlaybackClosesOnceAndResetsTheToggle) {
    WriteFile(playPath, "ab");
    Press(SIMULATE_PLAYBACK, playPath);
    ASSERT_EQ(Toggle(SIMULATE_PLAYBACK), 1);
    EXPECT_EQ(ReadNMEAFileData(), 'a');
    EXPECT_EQ(ReadNMEAFileData(), 'b');
    // Taking the last byte does not end the playback. Only the next read, which finds nothing,
    // closes the file and clears the toggle.
    EXPECT_EQ(GetPlayNMEAFileStatus(), 1);
    EXPECT_EQ(ReadNMEAFileData(), -1);
    EXPECT_EQ(GetPlayNMEAFileStatus(), 0);
    EXPECT_EQ(Toggle(SIMULATE_PLAYBACK), 0);
    EXPECT_EQ(ReadNMEAFileData(), -1);
    EXPECT_EQ(PlayNMEAFileHandler(1), 0) << "nothing left to close";
    // A byte 0xFF is the end as well.
    WriteFile(playPath,
              "a\xFF"
              "b");
    // The file holds three bytes, and the b after 0xFF is not reached. The literal is split
    // because \xFFb would be read as a single hex escape.
    Press(SIMULATE_PLAYBACK, playPath);
    EXPECT_EQ(ReadNMEAFileData(), 'a');
    EXPECT_EQ(ReadNMEAFileData(), -1);
    EXPECT_EQ(GetPlayNMEAFileStatus(), 0);
}

TEST_F(SpoolFileTest, QueueLengthOfA120000ByteFile) {
    WriteFile(playPath, std::string(120000, 'x'));
    EXPECT_EQ(GetPlayNMEAQueueLength(), 0) << "not playing";
    Press(SIMULATE_PLAYBACK, playPath);
    // The length is capped at 50000. After 70000 reads exactly 50000 bytes are left, still at the
    // cap; one more read gives 49999, and another 49990 leave 9.
    EXPECT_EQ(GetPlayNMEAQueueLength(), 50000);
    for (int i = 0; i < 70000; ++i) ReadNMEAFileData();
    EXPECT_EQ(GetPlayNMEAQueueLength(), 50000);
    ReadNMEAFileData();
    EXPECT_EQ(GetPlayNMEAQueueLength(), 49999);
    for (int i = 0; i < 49990; ++i) ReadNMEAFileData();
    EXPECT_EQ(GetPlayNMEAQueueLength(), 9);
    // The service panel's refresh shows it.
    SimUpdateTimerCallback(_Simulate, 0, EVENT_TIMER_TICK, nullptr, 0, 0);
    EXPECT_EQ(CtrlInt(_Simulate, SIMULATE_PLAY_QUEUE), 9);
}

// The port handler feeds 96 bytes per 25 ms of elapsed time, counted from
// the start of the playback, and reads nothing from the port meanwhile.
TEST_F(SpoolFileTest, PlaybackPaceWithAndWithoutAPort) {
    for (bool withPort : {true, false}) {
        SCOPED_TRACE(withPort ? "port open" : "no port");
        if (withPort) {
            ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_QUIET), 0);
            MemorySerialInject(3, "$GPXXX,1*00\r\n");
        } else {
            CloseComms();
        }
        WriteFile(playPath, std::string(100000, 'y'));
        ToolkitAdvanceClock(5000);  // the last read of the port was long ago
        Press(SIMULATE_PLAYBACK, playPath);
        ASSERT_EQ(GetPlayNMEAFileStatus(), 1);
        const auto before = GetSentenceRing(0)->byteCount;
        ToolkitAdvanceClock(24);
        RS232PortHandler();
        EXPECT_EQ(GetPlayNMEAQueueLength(), 50000);
        ToolkitAdvanceClock(26);
        RS232PortHandler();
        EXPECT_EQ(GetPlayNMEAQueueLength(), 50000);
        EXPECT_EQ(GetSentenceRing(0)->byteCount - before, 192);
        if (withPort) {
            EXPECT_EQ(MemorySerialPending(3), 13) << "the port is not read";
        }
        Press(SIMULATE_PLAYBACK, "");
    }
}

TEST_F(SpoolFileTest, PlaybackStartResetsTheReceiveBuffers) {
    ASSERT_EQ(OpenCommPort(0, 3, 5, OPEN_QUIET), 0);
    for (char c : std::string("$GPGGA,1*00\r\n$GPRMC,2")) PutRxByte(c);
    ASSERT_GT(GetRxNum(), 0);
    Press(SIMULATE_PLAYBACK, "");  // even a cancelled start
    EXPECT_EQ(GetRxNum(), 0);
}

TEST_F(SpoolFileTest, ExitClosesBothFiles) {
    WriteFile(playPath, "abc");
    Press(SIMULATE_PLAYBACK, playPath);
    Press(SIMULATE_RECORD, recordPath);
    WriteNMEAFileData('q');
    CloseFileHandler();
    EXPECT_EQ(GetPlayNMEAFileStatus(), 0);
    EXPECT_EQ(GetRecordNMEAFileStatus(), 0);
    // The byte is on disk without the toggle being pressed, so the exit path itself closes the
    // recording. No playback byte was read, so none of "abc" is in it.
    EXPECT_EQ(ReadFile(recordPath), "q");
}

}  // namespace
