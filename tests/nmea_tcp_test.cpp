// NMEA over TCP: each client's capped queue, which drops whole sentences,
// and the server serving real sockets on the loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/toolkit/Toolkit.h"
#include "link/NmeaTcpServer.h"
#include "support/SimProcess.h"
#include "support/TcpClient.h"

namespace {

// Tests one client's queue by itself, then the running server with real clients. The sentences
// carry a running number and are filled with A up to an exact length, CR LF included, so that a
// lost, cut or reordered one shows when the text received is compared with the text sent. The
// queue test compares bytes drained with bytes accepted. The server tests offer sentences, flush,
// and run the event loop until the clients have read what is due.
std::string Sentence(int n, int length) {
    char head[32];
    std::snprintf(head, sizeof head, "$GPXXX,%06d,", n);
    std::string s = head;
    while (static_cast<int>(s.size()) < length - 2) s += 'A';
    return s + "\r\n";
}

// Takes out at most the given number of bytes, and may stop in the middle of a sentence. One peek
// can return less than is waiting, as at the ring's end, so it repeats until the queue is empty or
// the limit is reached.
std::string Drain(NmeaTcpQueue *q, int most) {
    std::string out;
    while (most > 0) {
        const char *data = nullptr;
        int n = PeekNmeaTcpQueue(q, &data);
        if (n == 0) break;
        if (n > most) n = most;
        out.append(data, static_cast<size_t>(n));
        ConsumeNmeaTcpQueue(q, n);
        most -= n;
    }
    return out;
}

NmeaTcpQueue queue;  // 64 kB: not on the stack

// Each row: sentences of one length queued, some bytes taken out between
// (as a socket takes them, mid-sentence too), then more; what is kept and
// what is dropped.
TEST(NmeaTcpQueue, KeepsWholeSentencesUpToItsCapAndCountsTheRest) {
    struct Row {
        const char *legend;
        int length;   // bytes of each sentence, CR LF included
        int first;    // sentences queued first
        int taken;    // bytes then taken out
        int then;     // sentences queued after
        int dropped;  // sentences dropped in all
        int waiting;  // bytes left waiting
    };
    // The cap is 65536 bytes. 655 sentences of 100 bytes fill 65500, so 45 of 700 are dropped.
    // Taking out 50 leaves room for 86, too little for one more; taking out 100 leaves room for
    // 136, enough for one but not two. In the 82-byte row 799 sentences fill 65518, so the next
    // one has 18 bytes before the ring's end and goes on at its start; 82 left over plus 3 * 82
    // makes 328.
    const Row rows[] = {
        {"fits exactly", 64, 1024, 0, 0, 0, 65536},
        {"one over the cap", 64, 1025, 0, 0, 1, 65536},
        {"100-byte sentences: 655 fit, the rest dropped", 100, 700, 0, 0, 45, 65500},
        {"room for less than a sentence stays unused", 100, 655, 50, 1, 1, 65450},
        {"room for one sentence takes one", 100, 655, 100, 2, 1, 65500},
        {"sentences go on across the ring's end, whole", 82, 799, 65436, 3, 0, 328},
        {"nothing dropped while the reader keeps up", 82, 10, 820, 10, 0, 820},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.legend);
        // The rows share one queue, so its content and its drop count must go back to zero first.
        ResetNmeaTcpQueue(&queue);
        std::string expected;  // what the reader gets, in order
        int n = 0;
        for (int i = 0; i < row.first; ++i, ++n) {
            std::string s = Sentence(n, row.length);
            // 0 means the whole sentence was taken. A dropped one leaves no trace in the expected
            // text, so even a part of it in the queue would fail the comparison.
            if (QueueNmeaTcpSentence(&queue, s.data(), static_cast<int>(s.size())) == 0) expected += s;
        }
        std::string got = Drain(&queue, row.taken);
        for (int i = 0; i < row.then; ++i, ++n) {
            std::string s = Sentence(n, row.length);
            if (QueueNmeaTcpSentence(&queue, s.data(), static_cast<int>(s.size())) == 0) expected += s;
        }
        EXPECT_EQ(static_cast<int>(queue.dropped), row.dropped);
        // Read before the final drain, which empties the queue.
        EXPECT_EQ(queue.length, row.waiting);
        got += Drain(&queue, NMEA_TCP_QUEUE_SIZE);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(queue.length, 0);
    }
}

class NmeaTcpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetNmeaTcpEndpoint("127.0.0.1", 0);  // any free port
        SetNmeaTcpSource(NMEA_TCP_ALL);
        ASSERT_EQ(StartNmeaTcpServer(), 0) << GetNmeaTcpError();
        // With port 0 the system chooses, so the clients have to ask for the number. This also
        // keeps parallel test runs from colliding.
        port = GetNmeaTcpListeningPort();
        ASSERT_GT(port, 0);
    }
    // Endpoint and source are global settings that outlast the server, so both go back to their
    // defaults here.
    void TearDown() override {
        StopNmeaTcpServer();
        SetNmeaTcpEndpoint("127.0.0.1", NMEA_TCP_DEFAULT_PORT);
        SetNmeaTcpSource(NMEA_TCP_ALL);
    }
    // A connection counts only once the server has accepted it in its event loop, which can be
    // later than the client's Connect returns.
    bool Clients(int n) {
        return RunUntil([n] { return GetNmeaTcpClientCount() == n; }, 5);
    }
    int port = 0;
};

TEST_F(NmeaTcpServerTest, ClientsComeAndGo) {
    // On the heap, so that this client can be ended in the middle of the test.
    auto *a = new TcpTestClient;
    TcpTestClient b;
    ASSERT_TRUE(a->Connect(port, true));
    ASSERT_TRUE(b.Connect(port, true));
    EXPECT_TRUE(Clients(2));
    delete a;
    EXPECT_TRUE(Clients(1));
}

TEST_F(NmeaTcpServerTest, AStuckClientLosesWholeSentencesAndTheOthersLoseNone) {
    TcpTestClient reader, stuck;
    ASSERT_TRUE(reader.Connect(port, true));
    ASSERT_TRUE(stuck.Connect(port, false));
    ASSERT_TRUE(Clients(2));
    std::string sent;
    // More than the stuck client's queue and the kernel's buffers hold.
    for (int n = 0; n < 4000; ++n) {
        std::string s = Sentence(n, 82);
        // Offered without CR LF, though the clients receive it: the server adds the line ending.
        OfferNmeaTcpSentence(1 + n % 4, s.data(), static_cast<int>(s.size()) - 2);
        sent += s;
        // The reader gets its turn after each 20 sentences, 1640 bytes, so its own queue stays far
        // from the cap.
        if (n % 20 == 19) {
            FlushNmeaTcpClients();
            ProcessSystemEvents();
            reader.Read();
        }
    }
    FlushNmeaTcpClients();
    EXPECT_TRUE(RunUntil(
        [&] {
            reader.Read();
            return reader.received.size() == sent.size();
        },
        10));
    EXPECT_EQ(reader.received, sent);
    EXPECT_GT(GetNmeaTcpDroppedTotal(), 0u);
    // What the stuck client does get, once it reads, is whole sentences in
    // order: the sent ones less the dropped ones.
    ASSERT_TRUE(RunUntil(
        [&] {
            stuck.Read();
            // Received bytes and dropped sentences must add up to exactly what was sent. The
            // reader has lost none by now, so the total is the stuck client's alone.
            return stuck.received.size() + GetNmeaTcpDroppedTotal() * 82 == sent.size();
        },
        10))
        << stuck.received.size() << " received, " << GetNmeaTcpDroppedTotal() << " dropped";
    size_t at = 0;
    int last = -1;
    for (size_t i = 0; i < stuck.received.size(); i += 82) {
        std::string line = stuck.received.substr(i, 82);
        ASSERT_EQ(line.substr(0, 7), "$GPXXX,");
        ASSERT_EQ(line.substr(80), "\r\n");
        int n = std::atoi(line.c_str() + 7);
        EXPECT_GT(n, last);
        last = n;
        // Searching on from the last match proves the order, and the rising number above rules out
        // a repeat.
        at = sent.find(line, at);
        ASSERT_NE(at, std::string::npos);
    }
}

TEST_F(NmeaTcpServerTest, OnlyTheChosenChannelIsServed) {
    SetNmeaTcpSource(3);
    TcpTestClient reader;
    ASSERT_TRUE(reader.Connect(port, true));
    ASSERT_TRUE(Clients(1));
    std::string expected;
    for (int n = 0; n < 40; ++n) {
        std::string s = Sentence(n, 40);
        // The channels run from 0 to 4, so 8 of the 40 sentences belong to channel 3.
        int channel = n % 5;  // 0: before any channel indicator
        OfferNmeaTcpSentence(channel, s.data(), static_cast<int>(s.size()) - 2);
        if (channel == 3) expected += s;
    }
    FlushNmeaTcpClients();
    EXPECT_TRUE(RunUntil(
        [&] {
            reader.Read();
            // "At least", not "equal": a wrongly served sentence ends the wait at once and then
            // fails the comparison.
            return reader.received.size() >= expected.size();
        },
        5));
    EXPECT_EQ(reader.received, expected);
    // Sentences of the other channels were not wanted, which is not the same as dropped.
    EXPECT_EQ(GetNmeaTcpDroppedTotal(), 0u);
}

TEST_F(NmeaTcpServerTest, AnAddressInUseIsRefusedWithAReason) {
    // SetUp has already started a server; it must stop before the endpoint can be tried anew.
    StopNmeaTcpServer();
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    socklen_t size = sizeof a;
    // The blocker was bound to port 0, so its real port has to be read back before the server is
    // pointed at it.
    getsockname(blocker, reinterpret_cast<sockaddr *>(&a), &size);
    SetNmeaTcpEndpoint("127.0.0.1", ntohs(a.sin_port));
    EXPECT_EQ(StartNmeaTcpServer(), -1);
    EXPECT_EQ(NmeaTcpListening(), 0);
    EXPECT_NE(std::string(GetNmeaTcpError()), "");
    SetNmeaTcpEndpoint("not an address", 10110);
    EXPECT_EQ(StartNmeaTcpServer(), -1);
    EXPECT_NE(std::string(GetNmeaTcpError()).find("not an IP address"), std::string::npos);
    close(blocker);
}

}  // namespace
