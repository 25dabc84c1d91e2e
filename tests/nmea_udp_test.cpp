// NMEA over UDP: the feed read by a client on loopback. Whole sentences in
// order, CR LF ended, several to a datagram and never more than a datagram
// holds; the source chosen like the TCP server's; what the TCP server
// would not serve not sent either; a broadcast address refused unless
// broadcast was asked for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/NmeaTcpServer.h"
#include "link/NmeaUdpFeed.h"
#include "support/FreshState.h"
#include "support/Sentences.h"
#include "ui/LinkState.h"

namespace {

class NmeaUdpTest : public FreshStateTest {
  protected:
    void SetUp() override {
        FreshStateTest::SetUp();
        RegisterNmeaUdpFeed();
        listener_ = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &n);
        port_ = ntohs(a.sin_port);
        SetNmeaUdpEndpoint("127.0.0.1", port_);
        SetNmeaUdpSource(NMEA_TCP_ALL);
        SetNmeaUdpBroadcast(0);
        ASSERT_EQ(StartNmeaUdpFeed(), 0) << GetNmeaUdpError();
    }
    void TearDown() override {
        StopNmeaUdpFeed();
        SetNmeaUdpEndpoint("127.0.0.1", NMEA_UDP_DEFAULT_PORT);
        if (listener_ >= 0) close(listener_);
    }
    // The stream through the dispatch, then the datagram out.
    static void Receive(const std::string &stream) {
        for (unsigned char b : stream) PutRxByte(b);
        SeperateNMEAChannels();
        FlushNmeaUdpFeed();
    }
    std::vector<std::string> Datagrams() {
        std::vector<std::string> out;
        for (;;) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 200) != 1) break;
            char buf[2000];
            ssize_t n = recv(listener_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.emplace_back(buf, static_cast<size_t>(n));
        }
        return out;
    }
    int listener_ = -1;
    int port_ = 0;
};

TEST_F(NmeaUdpTest, WholeSentencesInOrderWithoutTheUnitsOwn) {
    std::string gga = Checksummed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    std::string hdt = Checksummed("HEHDT,274.07,T");
    std::string ais = Checksummed("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!');
    Receive(Framed("PQVRICI,1") + gga + "\r\n" + Framed("PQVRICI,3") + hdt + "\r\n" + ais + "\r\n" +
            "$SDDBT,12.3,f*00\r\n" + Framed("PQVRSS,1,2,3"));
    std::vector<std::string> got = Datagrams();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], gga + "\r\n" + hdt + "\r\n" + ais + "\r\n");
    EXPECT_EQ(GetNmeaUdpSentenceCount(), 3u);
    EXPECT_EQ(GetNmeaUdpDatagramCount(), 1u);
    EXPECT_NE(std::string(GetStatusLineText()).find("NMEA UDP 127.0.0.1:" + std::to_string(port_) + ", 3 sent"),
              std::string::npos)
        << GetStatusLineText();
}

TEST_F(NmeaUdpTest, SourceIsOneChannel) {
    SetNmeaUdpSource(3);
    std::string hdt = Checksummed("HEHDT,274.07,T");
    Receive(Framed("PQVRICI,1") + Framed("GPGGA,1") + Framed("PQVRICI,3") + hdt + "\r\n" + Framed("PQVRICI,4") +
            Framed("SDDBT,1,f"));
    std::vector<std::string> got = Datagrams();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], hdt + "\r\n");
}

// A link's worth of sentences in one pass: as many datagrams as it takes,
// each at most NMEA_UDP_DATAGRAM bytes of whole sentences, none lost.
TEST_F(NmeaUdpTest, ManySentencesFillDatagramsWhole) {
    std::string stream = Framed("PQVRICI,2");
    std::string want;
    for (int i = 0; i < 200; ++i) {
        std::string s = Framed("GPGGA,1235" + std::to_string(100 + i) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M");
        stream += s;
        want += s;
        if (i % 50 == 49) {  // the receive ring takes a few at a time
            Receive(stream);
            stream.clear();
        }
    }
    std::vector<std::string> got = Datagrams();
    ASSERT_GT(got.size(), 5u);
    std::string all;
    for (const std::string &d : got) {
        EXPECT_LE(d.size(), static_cast<size_t>(NMEA_UDP_DATAGRAM));
        EXPECT_EQ(d.rfind("$GPGGA,", 0), 0u);
        EXPECT_EQ(d.substr(d.size() - 2), "\r\n");
        all += d;
    }
    EXPECT_EQ(all, want);
    EXPECT_EQ(GetNmeaUdpSentenceCount(), 200u);
}

TEST_F(NmeaUdpTest, BroadcastOnlyWhenAskedFor) {
    SetNmeaUdpEndpoint("255.255.255.255", port_);
    ASSERT_EQ(StartNmeaUdpFeed(), 0);
    Receive(Framed("PQVRICI,1") + Framed("GPGGA,1"));
    EXPECT_EQ(GetNmeaUdpDroppedCount(), 1u);
    EXPECT_EQ(GetNmeaUdpSentenceCount(), 0u);
    EXPECT_NE(std::string(GetNmeaUdpError()).find("send"), std::string::npos);
    // A name is not an address.
    SetNmeaUdpEndpoint("plotter.local", port_);
    EXPECT_EQ(StartNmeaUdpFeed(), -1);
    EXPECT_FALSE(NmeaUdpSending());
}

}  // namespace
