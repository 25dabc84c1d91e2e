/*
 * Copies sentences out of the link's receive ring into one datagram buffer and sends that buffer
 * when the next sentence would not fit or when a dispatch pass ends late enough. Two link handlers
 * drive it: one lifts the sentence from ring 0 and offers it with its channel, the other flushes
 * on time. The descriptor fd is the state the sending path shares: while it is -1, offering and
 * flushing do nothing. Setters only store values, and address, port and broadcast take effect at
 * the next start, where the target and socket are made.
 */
#include "link/NmeaUdpFeed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/LinkEvents.h"
#include "link/NmeaTcpServer.h"
#include "link/Timers.h"

namespace {

int fd = -1;
sockaddr_storage target;
socklen_t targetLength;
char address[NMEA_TCP_ADDRESS_LEN] = "127.0.0.1";
int port = NMEA_UDP_DEFAULT_PORT;
int source = NMEA_TCP_ALL;
int broadcast;
int enabled;
char lastError[200];

char datagram[NMEA_UDP_DATAGRAM];
// Bytes used in datagram, line ends included. It and sentencesInDatagram are reset together, since
// both describe the same unsent content.
int filled;
int sentencesInDatagram;
uint32_t sentenceCount, datagramCount, droppedCount;

// The datagram being filled goes out whenever a pass ends and 50 ms have
// passed since the last one: a system call per idle tick would cost more
// than the sentences.
const uint32_t kFlushIntervalMs = 50;
uint32_t lastFlush;

void OnSentenceTaken(int, int, const char *) {
    if (fd < 0) return;
    const SentenceRing &r0 = *GetSentenceRing(0);
    int32_t pos = r0.sentenceStart[GetDispatchSlot()];
    if (pos < 0) return;
    char text[NMEA_TCP_MAX_SENTENCE];
    int length = 0;
    for (;;) {
        char ch = r0.bytes[pos];
        if (ch == '\r' || ch == '\n') break;
        // Two bytes stay free for the CR LF added later. The limit also ends the loop when the
        // ring holds no line end.
        if (length == NMEA_TCP_MAX_SENTENCE - 2) return;  // longer than any sentence served
        text[length++] = ch;
        // The index after RX_RING_SIZE - 1 is 0, so a sentence lying across the ring's end comes
        // out in one piece.
        pos = pos + 1 == RX_RING_SIZE ? 0 : pos + 1;
    }
    // The first character is skipped, so "$PQVR" and anything after it is held back. The text is
    // not terminated, and the length test keeps the comparison within the bytes copied.
    if (length >= 5 && std::strncmp(text + 1, "PQVR", 4) == 0) return;
    int channel = GetCurrentChannel();
    OfferNmeaUdpSentence(channel >= 1 && channel <= NO_NMEA_CHANNELS ? channel : 0, text, length);
}

void OnDispatchDone(int, int, const char *) {
    if (fd >= 0 && filled > 0 && CompareTimes(&lastFlush, kFlushIntervalMs)) FlushNmeaUdpFeed();
}

void SetError(const char *what, int err) {
    std::snprintf(lastError, sizeof lastError, "%s: %s", what, std::strerror(err));
}

}  // namespace

void RegisterNmeaUdpFeed(void) {
    AddLinkHandler(LINK_SENTENCE_TAKEN, OnSentenceTaken);
    AddLinkHandler(LINK_DISPATCH_DONE, OnDispatchDone);
}

void SetNmeaUdpEndpoint(const char *a, int p) {
    std::snprintf(address, sizeof address, "%s", a && *a ? a : "127.0.0.1");
    port = p;
}

const char *GetNmeaUdpAddress(void) { return address; }
int GetNmeaUdpPort(void) { return port; }

void SetNmeaUdpSource(int s) {
    if (s >= NMEA_TCP_ALL && s <= NO_NMEA_CHANNELS) source = s;
}

int GetNmeaUdpSource(void) { return source; }
void SetNmeaUdpBroadcast(int on) { broadcast = on ? 1 : 0; }
int GetNmeaUdpBroadcast(void) { return broadcast; }
void SetNmeaUdpEnabled(int on) { enabled = on ? 1 : 0; }
int GetNmeaUdpEnabled(void) { return enabled; }

int StartNmeaUdpFeed(void) {
    // Closing first releases the socket of an earlier start and discards bytes gathered for the
    // old target.
    CloseNmeaUdpFeed();
    enabled = 1;
    lastError[0] = 0;
    sentenceCount = datagramCount = droppedCount = 0;
    filled = 0;
    sentencesInDatagram = 0;
    std::memset(&target, 0, sizeof target);
    auto *v4 = reinterpret_cast<sockaddr_in *>(&target);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&target);
    int family;
    // Only numeric text is accepted, so starting never waits for a name lookup.
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        family = AF_INET;
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        targetLength = sizeof *v4;
    } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        targetLength = sizeof *v6;
    } else {
        std::snprintf(lastError, sizeof lastError, "'%s' is not a numeric IPv4 or IPv6 address", address);
        return -1;
    }
    fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError("socket", errno);
        return -1;
    }
    // Without this option the kernel refuses a send to a broadcast address.
    if (broadcast) {
        int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            SetError("SO_BROADCAST", errno);
            CloseNmeaUdpFeed();
            return -1;
        }
    }
    return 0;
}

void StopNmeaUdpFeed(void) {
    CloseNmeaUdpFeed();
    enabled = 0;
}

void CloseNmeaUdpFeed(void) {
    if (fd >= 0) close(fd);
    fd = -1;
    filled = 0;
    sentencesInDatagram = 0;
}

int NmeaUdpSending(void) { return fd >= 0; }
const char *GetNmeaUdpError(void) { return lastError; }
uint32_t GetNmeaUdpSentenceCount(void) { return sentenceCount; }
uint32_t GetNmeaUdpDatagramCount(void) { return datagramCount; }
uint32_t GetNmeaUdpDroppedCount(void) { return droppedCount; }

void OfferNmeaUdpSentence(int channel, const char *text, int length) {
    if (fd < 0 || length <= 0 || length > NMEA_TCP_MAX_SENTENCE - 2) return;
    if (source != NMEA_TCP_ALL && channel != source) return;
    // The TCP server's rule: what it would not serve is not sent either.
    if (!GetNmeaTcpServeAll() && JudgeNmeaTcpLine(text, length, GetNmeaTcpMaxLength()) != NMEA_TCP_SERVED) return;
    // The 2 is the CR LF. With 1390 bytes filled, a sentence of 8 makes exactly 1400 and is added;
    // one of 9 would make 1401, so the buffer goes out first.
    if (filled + length + 2 > NMEA_UDP_DATAGRAM) FlushNmeaUdpFeed();
    std::memcpy(datagram + filled, text, static_cast<size_t>(length));
    filled += length;
    datagram[filled++] = '\r';
    datagram[filled++] = '\n';
    ++sentencesInDatagram;
}

void FlushNmeaUdpFeed(void) {
    if (fd < 0 || filled == 0) return;
    ssize_t n;
    // Only an interrupted call is repeated. A full socket buffer falls through and counts as a
    // drop.
    do {
        n = sendto(fd, datagram, static_cast<size_t>(filled), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&target),
                   targetLength);
    } while (n < 0 && errno == EINTR);
    if (n == filled) {
        ++datagramCount;
        // Sentences are counted only once their datagram has gone, so those in a dropped one do
        // not appear in the total.
        sentenceCount += static_cast<uint32_t>(sentencesInDatagram);
    } else {
        ++droppedCount;
        SetError("send", n < 0 ? errno : EMSGSIZE);
    }
    // Emptied after a failure too: the refused datagram is not tried again, and the caller can
    // rely on an empty buffer.
    filled = 0;
    sentencesInDatagram = 0;
}
