// Timed captures: the file format written as it goes and read back, a file
// cut off while being written, spool files both ways, the ring of the
// last minutes, and the player's pace, pause, step and seek.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/ToolkitTest.h"
#include "link/CaptureFile.h"
#include "link/CapturePlayer.h"
#include "link/LinkCapture.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const char *name) {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/qd-capture-XXXXXX";
        dir = mkdtemp(pattern);
    }
    return dir + "/" + name;
}

// The bytes of one direction, in order.
std::string Direction(const CaptureData &c, int direction) {
    std::string s;
    for (const CaptureRecord &r : c.records)
        if (r.direction == direction) s.append(reinterpret_cast<const char *>(c.bytes.data()) + r.offset, r.length);
    return s;
}

struct Event {
    uint64_t us;
    int direction;
    std::string bytes;
};

// A second's sentences every 200 ms, the tool's request in the middle
// of one of them, for the given seconds.
std::vector<Event> Session(int seconds) {
    std::vector<Event> e;
    for (int i = 0; i < seconds * 5; ++i) {
        uint64_t t = static_cast<uint64_t>(i) * 200000u + 3000;
        char line[80];
        std::snprintf(line, sizeof line, "$GPGGA,%06d,5230.1,N,00410.2,E,1,08*00\r\n", i);
        std::string s = line;
        e.push_back({t, CAPTURE_RX, s.substr(0, 20)});
        if (i % 5 == 2) e.push_back({t + 400, CAPTURE_TX, "$PQVRRHI*56\r\n"});
        e.push_back({t + 2500, CAPTURE_RX, s.substr(20)});
    }
    return e;
}

void Write(const std::string &path, const std::vector<Event> &events) {
    static CaptureWriter w;
    ASSERT_EQ(OpenCaptureWriter(&w, path.c_str(), 1700000000000000ull), 0);
    for (const Event &e : events) {
        TickCaptureWriter(&w, e.us);
        AddCaptureBytes(&w, e.us, e.direction, reinterpret_cast<const uint8_t *>(e.bytes.data()), e.bytes.size());
    }
    ASSERT_EQ(CloseCaptureWriter(&w), 0);
}

std::string All(const std::vector<Event> &events, int direction) {
    std::string s;
    for (const Event &e : events)
        if (e.direction == direction) s += e.bytes;
    return s;
}

TEST(CaptureFile, RoundTripKeepsEachDirectionAndItsTimes) {
    const std::string path = TempPath("round.qdcap");
    const auto events = Session(4);
    Write(path, events);
    CaptureData c;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &c), 0);
    EXPECT_EQ(c.timed, 1);
    EXPECT_EQ(c.complete, 1);
    EXPECT_EQ(c.startWallUs, 1700000000000000ull);
    EXPECT_EQ(Direction(c, CAPTURE_RX), All(events, CAPTURE_RX));
    EXPECT_EQ(Direction(c, CAPTURE_TX), All(events, CAPTURE_TX));
    // Each event's first byte starts a record at its own time: the sent
    // request is not inside the received sentence it came during.
    ASSERT_EQ(c.records.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.records[i].timeUs, events[i].us);
        EXPECT_EQ(c.records[i].direction, events[i].direction);
    }
    EXPECT_EQ(c.durationUs, events.back().us);
}

TEST(CaptureFile, BytesWithinAMillisecondJoinOneRecord) {
    const std::string path = TempPath("join.qdcap");
    Write(path, {{1000, CAPTURE_RX, "$GP"}, {1900, CAPTURE_RX, "GGA"}, {2100, CAPTURE_RX, ",1"}});
    CaptureData c;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &c), 0);
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[0].length, 6);
    EXPECT_EQ(c.records[1].timeUs, 2100u);
}

// A program killed while writing leaves a file that ends anywhere: it
// reads up to its last whole chunk, and each chunk holds at most a second.
TEST(CaptureFile, CutOffAnywhereReadsItsWholeChunks) {
    const std::string path = TempPath("whole.qdcap");
    const auto events = Session(5);
    Write(path, events);
    const std::string whole = ReadFile(path);
    CaptureData full;
    ASSERT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(whole.data()), whole.size(), &full), 0);
    size_t lastLength = 0;
    for (size_t cut = CAPTURE_HEADER_SIZE; cut < whole.size(); cut += 7) {
        SCOPED_TRACE(cut);
        CaptureData c;
        ASSERT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(whole.data()), cut, &c), 0);
        const std::string rx = Direction(c, CAPTURE_RX);
        // What it holds is the start of the whole, and never less than
        // at an earlier cut.
        EXPECT_EQ(Direction(full, CAPTURE_RX).compare(0, rx.size(), rx), 0);
        EXPECT_GE(rx.size(), lastLength);
        lastLength = rx.size();
        // Nothing later than a second and a bit before the cut's time is lost.
        uint64_t cutUs = 0;
        for (const Event &e : events)
            if (e.us <= c.durationUs + 1200000) cutUs = e.us;
        EXPECT_LE(cutUs - c.durationUs, 1200000u);
    }
    // A broken chunk ends the reading too.
    std::string damaged = whole;
    damaged[whole.size() / 2] ^= 0x55;
    CaptureData d;
    ASSERT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(damaged.data()), damaged.size(), &d), 0);
    EXPECT_EQ(d.complete, 0);
    EXPECT_LT(d.rxBytes, full.rxBytes);
}

TEST(CaptureFile, RefusesAnotherVersion) {
    std::string h(CAPTURE_MAGIC, 8);
    h += std::string("\x02\x00\x20\x00", 4) + std::string(20, '\0');
    CaptureData c;
    EXPECT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(h.data()), h.size(), &c), -1);
    EXPECT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(h.data()), 12, &c), -1);
}

// A chunk as a writer makes it, its records given as (offset us, bytes).
std::string Chunk(uint64_t startUs, const std::vector<std::pair<uint32_t, std::string>> &records) {
    std::string payload;
    auto put = [](std::string *s, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    for (const auto &r : records) {
        put(&payload, r.first, 4);
        payload += std::string("\0\0", 2);
        put(&payload, r.second.size(), 2);
        payload += r.second;
    }
    std::string c = "CHNK";
    put(&c, payload.size(), 4);
    put(&c, records.size(), 4);
    put(&c, CaptureCrc32(reinterpret_cast<const uint8_t *>(payload.data()), payload.size()), 4);
    put(&c, startUs, 8);
    return c + payload;
}

TEST(CaptureFile, AChunkWithAnEmptyRecordIsNotWhole) {
    std::string h(CAPTURE_MAGIC, 8);
    h += std::string("\x01\x00\x20\x00", 4) + std::string(20, '\0');
    const std::string good = h + Chunk(0, {{0, "$GPGLL*00\r\n"}});
    CaptureData c;
    ASSERT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(good.data()), good.size(), &c), 0);
    EXPECT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.complete, 1);
    const std::string bad = good + Chunk(1000, {{0, "$GP"}, {5, ""}, {9, "RMC*00\r\n"}});
    ASSERT_EQ(ReadCaptureBytes(reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), &c), 0);
    EXPECT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.complete, 0);
}

TEST(CaptureFile, SpoolFilesBothWays) {
    const std::string path = TempPath("conv.qdcap"), spool = TempPath("conv.rso");
    const auto events = Session(2);
    Write(path, events);
    CaptureData c;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &c), 0);
    ASSERT_EQ(WriteCaptureAsSpool(c, spool.c_str()), 0);
    // Received bytes only: the request sent in between is not there.
    EXPECT_EQ(ReadFile(spool), All(events, CAPTURE_RX));
    CaptureData s;
    ASSERT_EQ(ReadCaptureFile(spool.c_str(), &s), 0);
    EXPECT_EQ(s.timed, 0);
    EXPECT_EQ(Direction(s, CAPTURE_RX), All(events, CAPTURE_RX));
    // At the pace a spool file plays: 96 bytes every 25 ms.
    ASSERT_GT(s.records.size(), 2u);
    EXPECT_EQ(s.records[1].timeUs, 25000u);
    EXPECT_EQ(s.records[1].offset, 96u);
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        played.clear();
        Write(path, Session(10));
        ASSERT_EQ(OpenCapturePlayback(path.c_str()), 0);
    }
    void TearDown() override { CloseCapturePlayback(); }
    static void Put(int b) { played.push_back(static_cast<char>(b)); }
    // Plays from the clock's start to its end in 15 ms ticks; the bytes
    // given at each tick.
    size_t PlayUntil(uint64_t fromUs, uint64_t toUs) {
        size_t n = 0;
        for (uint64_t t = fromUs; t <= toUs; t += 15000) n += PlayDueCaptureBytes(t, Put, 100000);
        return n;
    }
    const std::string path = TempPath("play.qdcap");
    static std::string played;
};
std::string PlayerTest::played;

TEST_F(PlayerTest, AtEachSpeedTheBytesComeAtTheirTimesAndNothingSent) {
    const std::string rx = All(Session(10), CAPTURE_RX);
    for (int speed : {1, 2, 10}) {
        SCOPED_TRACE(speed);
        played.clear();
        SeekCapturePlayback(0);
        SetCapturePlaybackSpeed(speed);
        const uint64_t start = 5000000;
        PlayDueCaptureBytes(start, Put, 100000);
        // Half the session's time (scaled) gives the first half of its bytes.
        PlayUntil(start, start + 5000000 / speed);
        const size_t half = played.size();
        EXPECT_NEAR(static_cast<double>(half), rx.size() / 2.0, rx.size() * 0.03);
        EXPECT_EQ(GetCapturePlaybackBytesLeft(), rx.size() - half);
        PlayUntil(start + 5000000 / speed, start + 10100000 / speed);
        EXPECT_EQ(played, rx);
        EXPECT_EQ(GetCapturePlaybackEnded(), 1);
        EXPECT_EQ(GetCapturePlaybackBytesLeft(), 0u);
    }
}

TEST_F(PlayerTest, FastestTakesWhatTheReceivePathTakes) {
    SetCapturePlaybackSpeed(PLAY_SPEED_FASTEST);
    const std::string rx = All(Session(10), CAPTURE_RX);
    EXPECT_EQ(GetCapturePlaybackBytesLeft(), rx.size()) << "nothing sent counts";
    EXPECT_EQ(PlayDueCaptureBytes(1000, Put, 100), 100u);
    // Part way through a record.
    EXPECT_EQ(GetCapturePlaybackBytesLeft(), rx.size() - 100);
    // The rest without waiting for its times, a second of the capture at a
    // call at most: the session's clock never jumps further between two
    // passes of the dispatch.
    int calls = 0;
    for (uint64_t last = GetCapturePlaybackPosition(); !GetCapturePlaybackEnded() && calls < 100; ++calls) {
        PlayDueCaptureBytes(1001, Put, 100000);
        EXPECT_LE(GetCapturePlaybackPosition() - last, static_cast<uint64_t>(PLAY_FASTEST_US));
        last = GetCapturePlaybackPosition();
    }
    EXPECT_EQ(played, rx);
    EXPECT_LE(calls, 11);
    EXPECT_EQ(GetCapturePlaybackEnded(), 1);
}

TEST_F(PlayerTest, PausedNothingMovesAndAStepGivesOneSentence) {
    PlayDueCaptureBytes(0, Put, 100000);
    PlayUntil(0, 450000);
    const size_t before = played.size();
    SetCapturePlaybackPaused(1);
    EXPECT_EQ(PlayUntil(450000, 5000000), 0u);
    // Three whole sentences had come; each step gives the next one whole.
    for (const char *next : {"$GPGGA,000003", "$GPGGA,000004"}) {
        SCOPED_TRACE(next);
        played.clear();
        const uint64_t left = GetCapturePlaybackBytesLeft();
        StepCapturePlayback(Put);
        EXPECT_EQ(GetCapturePlaybackBytesLeft(), left - played.size());
        EXPECT_EQ(played.rfind(next, 0), 0u);
        EXPECT_EQ(played.find('\n'), played.size() - 1);
    }
    // Going on after the pause: from where the steps left it, not from
    // what the paused time would have played.
    SetCapturePlaybackPaused(0);
    played.clear();
    PlayDueCaptureBytes(6000000, Put, 100000);
    EXPECT_EQ(played.size(), 0u);
    EXPECT_GT(before, 0u);
    EXPECT_STREQ(CapturePlaybackStatusText(), "Playback of play.qdcap, 00:00 of 00:09, 1\xD7");
}

TEST_F(PlayerTest, SeekPlaysFromThatTime) {
    SeekCapturePlayback(6000000);
    const uint64_t left = GetCapturePlaybackBytesLeft();
    PlayDueCaptureBytes(0, Put, 100000);
    PlayUntil(0, 200000);
    EXPECT_EQ(played.rfind("$GPGGA,000030", 0), 0u);
    // What was left at the seek is what plays from there to the end.
    EXPECT_EQ(GetCapturePlaybackBytesLeft() + played.size(), left);
    SetCapturePlaybackSpeed(10);
    EXPECT_STREQ(CapturePlaybackStatusText(), "Playback of play.qdcap, 00:06 of 00:09, 10\xD7");
    PlayUntil(200000, 1000000);
    EXPECT_EQ(played.size(), left);
    const std::string rx = All(Session(10), CAPTURE_RX);
    EXPECT_EQ(rx.substr(rx.size() - left), played);
}

// The ring of the last minutes, on the toolkit's clock.
TEST(LinkCaptureRing, KeepsTheLastSecondsAskedFor) {
    ToolkitUseFakeClock(100.0);
    ResetLinkCapture();
    const uint8_t rx[] = "$GPGGA,1*00\r\n";
    const uint8_t tx[] = "$PQVRRHI*56\r\n";
    for (int s = 0; s < 30; ++s) {
        CaptureLinkBytes(CAPTURE_RX, rx, sizeof rx - 1);
        ToolkitAdvanceClock(10);
        CaptureLinkBytes(CAPTURE_TX, tx, sizeof tx - 1);
        ToolkitAdvanceClock(990);
    }
    CaptureData c;
    CopyRecentLinkBytes(10, &c);
    EXPECT_EQ(c.rxBytes, 10 * (sizeof rx - 1));
    EXPECT_EQ(c.txBytes, 10 * (sizeof tx - 1));
    EXPECT_EQ(c.records.front().timeUs, 0u);
    EXPECT_EQ(c.records.back().timeUs, 9010000u);
    // Recorded to a file as it goes, with the ring still filling.
    const std::string path = TempPath("link.qdcap");
    ASSERT_EQ(StartLinkCapture(path.c_str()), 0);
    CaptureLinkBytes(CAPTURE_RX, rx, sizeof rx - 1);
    ToolkitAdvanceClock(1500);
    TickLinkCapture();
    // Written within the second, before the recording stops.
    CaptureData early;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &early), 0);
    EXPECT_EQ(early.rxBytes, sizeof rx - 1);
    CaptureLinkBytes(CAPTURE_TX, tx, sizeof tx - 1);
    EXPECT_EQ(StopLinkCapture(), 0);
    CaptureData f;
    ASSERT_EQ(ReadCaptureFile(path.c_str(), &f), 0);
    EXPECT_EQ(Direction(f, CAPTURE_TX), std::string(reinterpret_cast<const char *>(tx)));
    EXPECT_EQ(f.records.back().timeUs, 1500000u);
    ResetLinkCapture();
    ToolkitUseRealClock();
}

}  // namespace
