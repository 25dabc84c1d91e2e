#include "link/NmeaTcpServer.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/LinkEvents.h"
#include "link/StringProcess.h"
#include "link/Timers.h"

namespace {

// The few socket calls made here, as one set for POSIX and Winsock: a
// socket is its descriptor (Winsock's SOCKET fits, as in Qt), a failed
// call says whether it is only "not now" (would block, interrupted),
// "no descriptor free" or another error.
enum SocketFailure { SOCKET_AGAIN, SOCKET_INTERRUPTED, SOCKET_NO_DESCRIPTOR, SOCKET_ABORTED, SOCKET_OTHER };

#ifdef _WIN32

SocketFailure LastFailure(void) {
    switch (WSAGetLastError()) {
        case WSAEWOULDBLOCK: return SOCKET_AGAIN;
        case WSAEINTR: return SOCKET_INTERRUPTED;
        case WSAEMFILE:
        case WSAENOBUFS: return SOCKET_NO_DESCRIPTOR;
        case WSAECONNRESET:
        case WSAECONNABORTED: return SOCKET_ABORTED;
        default: return SOCKET_OTHER;
    }
}

void CloseSocket(qintptr fd) { ::closesocket(static_cast<SOCKET>(fd)); }

qintptr AcceptSocket(qintptr listening) {
    SOCKET s = ::accept(static_cast<SOCKET>(listening), nullptr, nullptr);
    if (s == INVALID_SOCKET) return -1;
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    return static_cast<qintptr>(s);
}

ssize_t ReceiveSome(qintptr fd, char *buffer, size_t size) {
    return ::recv(static_cast<SOCKET>(fd), buffer, static_cast<int>(size), 0);
}

ssize_t SendSome(qintptr fd, const char *data, size_t size) {
    return ::send(static_cast<SOCKET>(fd), data, static_cast<int>(size), 0);
}

void SetSendBuffer(qintptr fd, int size) {
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&size), sizeof size);
}

// Winsock has no per-process descriptor limit to keep a spare for.
int OpenSpareDescriptor(void) { return -1; }
void CloseSpareDescriptor(int) {}
#else
SocketFailure LastFailure(void) {
    switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return SOCKET_AGAIN;
        case EINTR: return SOCKET_INTERRUPTED;
        case EMFILE:
        case ENFILE: return SOCKET_NO_DESCRIPTOR;
        case ECONNABORTED: return SOCKET_ABORTED;
        default: return SOCKET_OTHER;
    }
}

void CloseSocket(qintptr fd) { ::close(static_cast<int>(fd)); }

qintptr AcceptSocket(qintptr listening) {
    return ::accept4(static_cast<int>(listening), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

ssize_t ReceiveSome(qintptr fd, char *buffer, size_t size) {
    return ::recv(static_cast<int>(fd), buffer, size, MSG_DONTWAIT);
}

ssize_t SendSome(qintptr fd, const char *data, size_t size) {
    return ::send(static_cast<int>(fd), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void SetSendBuffer(qintptr fd, int size) {
    setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

int OpenSpareDescriptor(void) { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
void CloseSpareDescriptor(int fd) { ::close(fd); }
#endif

// The kernel's own send buffer is kept small, so that what a stuck client
// holds up is mostly this module's queue, which drops whole sentences,
// rather than megabytes in the kernel that the cap would not see.
const int kSocketSendBuffer = 16384;

struct Client {
    qintptr fd;  // -1: a free slot
    QSocketNotifier *readable;
    QSocketNotifier *writable;  // enabled only while the socket refused bytes
    NmeaTcpQueue queue;
};

Client clients[MAX_NMEA_TCP_CLIENTS];
bool clientsInitialised;
int clientCount;
uint32_t droppedTotal;
uint32_t refusedTotal;
int maxLength = NMEA_TCP_NMEA_LENGTH;
int serveAll;

char endpointAddress[NMEA_TCP_ADDRESS_LEN] = "127.0.0.1";
int endpointPort = NMEA_TCP_DEFAULT_PORT;
int source = NMEA_TCP_ALL;
int enabled;
char lastError[200];

void CloseClient(Client &c);
void FlushClient(Client &c);

void TakeConnection(qintptr fd) {
    Client *slot = nullptr;
    for (Client &c : clients)
        if (c.fd < 0) {
            slot = &c;
            break;
        }
    if (slot == nullptr) {
        CloseSocket(fd);
        return;
    }
    SetSendBuffer(fd, kSocketSendBuffer);
    slot->fd = fd;
    ResetNmeaTcpQueue(&slot->queue);
    Client *client = slot;
    // What a client sends is read and thrown away. Its end of sending
    // (a half-close, or a close, which cannot be told apart from here) only
    // stops the reading: it is served until a send to it fails.
    slot->readable = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(slot->readable, &QSocketNotifier::activated, [client](QSocketDescriptor, QSocketNotifier::Type) {
        char scrap[512];
        ssize_t n = ReceiveSome(client->fd, scrap, sizeof scrap);
        if (n == 0) {
            client->readable->setEnabled(false);
        } else if (n < 0) {
            SocketFailure failure = LastFailure();
            if (failure != SOCKET_AGAIN && failure != SOCKET_INTERRUPTED) CloseClient(*client);
        }
    });
    slot->writable = new QSocketNotifier(fd, QSocketNotifier::Write);
    slot->writable->setEnabled(false);
    QObject::connect(slot->writable, &QSocketNotifier::activated,
                     [client](QSocketDescriptor, QSocketNotifier::Type) { FlushClient(*client); });
    ++clientCount;
}

// The listening socket is Qt's, the accepting this module's: Qt stops
// accepting for good at the first connection it cannot take for want of
// a descriptor. Here a spare descriptor is given up for a moment to take
// such a connection and close it, so that it does not stay waiting and wake
// the loop again and again; without a spare the accepting pauses for a
// while.
QTcpServer *listener;
QSocketNotifier *acceptNotifier;
QTimer *acceptPause;
int spareFd = -1;
uint32_t connectionsRefused;

void OpenSpare(void) {
    if (spareFd < 0) spareFd = OpenSpareDescriptor();
}

void AcceptWaiting(void) {
    const qintptr lfd = listener->socketDescriptor();
    // A bounded number per wake-up, so a flood of connections cannot hold
    // the loop.
    for (int i = 0; i < 2 * MAX_NMEA_TCP_CLIENTS; ++i) {
        qintptr fd = AcceptSocket(lfd);
        if (fd >= 0) {
            TakeConnection(fd);
            continue;
        }
        SocketFailure failure = LastFailure();
        if (failure == SOCKET_INTERRUPTED || failure == SOCKET_ABORTED) continue;
        if (failure == SOCKET_AGAIN) return;
        // The kernel looks for a free descriptor before it looks for a
        // connection: EMFILE does not say that one is waiting.
        if (failure == SOCKET_NO_DESCRIPTOR && spareFd >= 0) {
            CloseSpareDescriptor(spareFd);
            spareFd = -1;
            fd = AcceptSocket(lfd);
            SocketFailure again = fd >= 0 ? SOCKET_OTHER : LastFailure();
            if (fd >= 0) CloseSocket(fd);
            OpenSpare();
            if (fd >= 0) {
                ++connectionsRefused;
                continue;
            }
            if (again == SOCKET_AGAIN) return;
        }
        // No descriptor to spare, or another failure of the listening
        // socket: try again later.
        acceptNotifier->setEnabled(false);
        acceptPause->start(NMEA_TCP_ACCEPT_PAUSE_MS);
        return;
    }
}

void StartAccepting(void) {
    listener->pauseAccepting();
    OpenSpare();
    acceptNotifier = new QSocketNotifier(listener->socketDescriptor(), QSocketNotifier::Read);
    QObject::connect(acceptNotifier, &QSocketNotifier::activated,
                     [](QSocketDescriptor, QSocketNotifier::Type) { AcceptWaiting(); });
    if (acceptPause == nullptr) {
        acceptPause = new QTimer;
        acceptPause->setSingleShot(true);
        QObject::connect(acceptPause, &QTimer::timeout, [] {
            if (acceptNotifier) acceptNotifier->setEnabled(true);
        });
    }
}

void StopAccepting(void) {
    if (acceptPause) acceptPause->stop();
    delete acceptNotifier;
    acceptNotifier = nullptr;
    if (spareFd >= 0) CloseSpareDescriptor(spareFd);
    spareFd = -1;
}

void InitClients(void) {
    if (clientsInitialised) return;
    for (Client &c : clients) {
        c.fd = -1;
        c.readable = nullptr;
        c.writable = nullptr;
    }
    clientsInitialised = true;
}

void CloseClient(Client &c) {
    if (c.fd < 0) return;
    // The notifiers may be the ones calling: they go once control is back
    // in the event loop.
    if (c.readable) {
        c.readable->setEnabled(false);
        c.readable->deleteLater();
    }
    if (c.writable) {
        c.writable->setEnabled(false);
        c.writable->deleteLater();
    }
    c.readable = nullptr;
    c.writable = nullptr;
    CloseSocket(c.fd);
    c.fd = -1;
    ResetNmeaTcpQueue(&c.queue);
    --clientCount;
}

void FlushClient(Client &c) {
    if (c.fd < 0) return;
    for (;;) {
        const char *data = nullptr;
        int count = PeekNmeaTcpQueue(&c.queue, &data);
        if (count == 0) break;
        ssize_t n = SendSome(c.fd, data, static_cast<size_t>(count));
        if (n > 0) {
            ConsumeNmeaTcpQueue(&c.queue, static_cast<int>(n));
            continue;
        }
        SocketFailure failure = n < 0 ? LastFailure() : SOCKET_OTHER;
        if (failure == SOCKET_INTERRUPTED) continue;
        if (failure == SOCKET_AGAIN) {
            c.writable->setEnabled(true);
            return;
        }
        CloseClient(c);
        return;
    }
    c.writable->setEnabled(false);
}

// Every sentence the dispatch takes, before its row or the channel store
// sees it. Data sentences are the ones no "PQVR" row takes; the current
// channel is the one its channel indicator set.
void OnSentenceTaken(int, int, const char *) {
    if (clientCount == 0) return;
    const int slot = GetDispatchSlot();
    const SentenceRing &r0 = *GetSentenceRing(0);
    int32_t pos = r0.sentenceStart[slot];
    if (pos < 0) return;
    char text[NMEA_TCP_MAX_SENTENCE];
    int length = 0;
    for (;;) {
        char ch = r0.bytes[pos];
        if (ch == '\r' || ch == '\n') break;
        // A line longer than any sentence has lost its end or its start:
        // nothing of it is served, whatever the check.
        if (length == NMEA_TCP_MAX_SENTENCE - 2) {
            ++refusedTotal;
            return;
        }
        text[length++] = ch;
        pos = pos + 1 == RX_RING_SIZE ? 0 : pos + 1;
    }
    text[length] = 0;
    if (std::strncmp(text + 1, "PQVR", 4) == 0) return;
    int channel = GetCurrentChannel();
    OfferNmeaTcpSentence(channel >= 1 && channel <= NO_NMEA_CHANNELS ? channel : 0, text, length);
}

// The queues go out at most every 50 ms: a dispatch pass runs on every idle
// tick, and a system call per client and tick would cost more than the
// sentences themselves. 50 ms is nothing to a chart plotter.
const uint32_t kFlushIntervalMs = 50;
uint32_t lastFlush;

void OnDispatchDone(int, int, const char *) {
    if (clientCount > 0 && CompareTimes(&lastFlush, kFlushIntervalMs)) FlushNmeaTcpClients();
}

}  // namespace

// ---------------------------------------------------------------- queues

void ResetNmeaTcpQueue(NmeaTcpQueue *q) {
    q->start = 0;
    q->length = 0;
    q->dropped = 0;
}

int QueueNmeaTcpSentence(NmeaTcpQueue *q, const char *text, int length) {
    if (length <= 0) return 0;
    if (length > NMEA_TCP_QUEUE_SIZE - q->length) {
        ++q->dropped;
        return -1;
    }
    int32_t at = q->start + q->length;
    if (at >= NMEA_TCP_QUEUE_SIZE) at -= NMEA_TCP_QUEUE_SIZE;
    int first = NMEA_TCP_QUEUE_SIZE - at;
    if (first > length) first = length;
    std::memcpy(q->bytes + at, text, static_cast<size_t>(first));
    std::memcpy(q->bytes, text + first, static_cast<size_t>(length - first));
    q->length += length;
    return 0;
}

int PeekNmeaTcpQueue(const NmeaTcpQueue *q, const char **data) {
    *data = q->bytes + q->start;
    int run = NMEA_TCP_QUEUE_SIZE - q->start;
    return q->length < run ? q->length : run;
}

void ConsumeNmeaTcpQueue(NmeaTcpQueue *q, int count) {
    if (count > q->length) count = q->length;
    if (count <= 0) return;
    q->start += count;
    if (q->start >= NMEA_TCP_QUEUE_SIZE) q->start -= NMEA_TCP_QUEUE_SIZE;
    q->length -= count;
    if (q->length == 0) q->start = 0;
}

// ---------------------------------------------------------------- endpoint

int ParseNmeaTcpEndpoint(const char *text, char *address, size_t size, int *port) {
    if (text == nullptr || *text == 0) return -1;
    const char *portText = text;
    char host[NMEA_TCP_ADDRESS_LEN] = "127.0.0.1";
    const char *colon = std::strrchr(text, ':');
    if (colon != nullptr) {
        const char *hostStart = text;
        const char *hostEnd = colon;
        // An IPv6 address goes in brackets: [::1]:10110.
        if (*hostStart == '[') {
            if (hostEnd == hostStart || hostEnd[-1] != ']') return -1;
            ++hostStart;
            --hostEnd;
        }
        size_t n = static_cast<size_t>(hostEnd - hostStart);
        if (n == 0 || n >= sizeof host) return -1;
        std::memcpy(host, hostStart, n);
        host[n] = 0;
        portText = colon + 1;
    }
    if (*portText == 0) return -1;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(portText, &end, 10);
    if (errno != 0 || *end != 0 || v < 1 || v > 65535) return -1;
    for (const char *p = portText; *p; ++p)
        if (*p < '0' || *p > '9') return -1;
    if (std::strlen(host) >= size) return -1;
    std::snprintf(address, size, "%s", host);
    *port = static_cast<int>(v);
    return 0;
}

// ---------------------------------------------------------------- server

void RegisterNmeaTcpServer(void) {
    AddLinkHandler(LINK_SENTENCE_TAKEN, OnSentenceTaken);
    AddLinkHandler(LINK_DISPATCH_DONE, OnDispatchDone);
}

void SetNmeaTcpEndpoint(const char *address, int port) {
    std::snprintf(endpointAddress, sizeof endpointAddress, "%s", address && *address ? address : "127.0.0.1");
    endpointPort = port;
}

const char *GetNmeaTcpAddress(void) { return endpointAddress; }

int GetNmeaTcpPort(void) { return endpointPort; }

void SetNmeaTcpSource(int s) {
    if (s >= NMEA_TCP_ALL && s <= NO_NMEA_CHANNELS) source = s;
}

int GetNmeaTcpSource(void) { return source; }

int GetNmeaTcpEnabled(void) { return enabled; }

void SetNmeaTcpEnabled(int on) { enabled = on ? 1 : 0; }

int StartNmeaTcpServer(void) {
    InitClients();
    enabled = 1;
    lastError[0] = 0;
    if (listener != nullptr) {
        if (listener->isListening()) return 0;
    } else {
        listener = new QTcpServer;
    }
    QHostAddress host;
    QString name = QString::fromLatin1(endpointAddress);
    if (name == "localhost")
        host = QHostAddress(QHostAddress::LocalHost);
    else if (name == "*")
        host = QHostAddress(QHostAddress::Any);
    else if (!host.setAddress(name)) {
        std::snprintf(lastError, sizeof lastError, "'%s' is not an IP address", endpointAddress);
        return -1;
    }
    if (!listener->listen(host, static_cast<quint16>(endpointPort))) {
        std::snprintf(lastError, sizeof lastError, "%s", listener->errorString().toLocal8Bit().constData());
        return -1;
    }
    StartAccepting();
    droppedTotal = 0;
    refusedTotal = 0;
    connectionsRefused = 0;
    return 0;
}

void CloseNmeaTcpServer(void) {
    InitClients();
    for (Client &c : clients) CloseClient(c);
    StopAccepting();
    if (listener != nullptr) listener->close();
}

void StopNmeaTcpServer(void) {
    enabled = 0;
    CloseNmeaTcpServer();
}

int NmeaTcpListening(void) { return listener != nullptr && listener->isListening() ? 1 : 0; }

int GetNmeaTcpListeningPort(void) { return NmeaTcpListening() ? listener->serverPort() : 0; }

const char *GetNmeaTcpError(void) { return lastError; }

int GetNmeaTcpClientCount(void) { return clientCount; }

uint32_t GetNmeaTcpDroppedTotal(void) { return droppedTotal; }

uint32_t GetNmeaTcpRefusedTotal(void) { return refusedTotal; }

uint32_t GetNmeaTcpConnectionsRefused(void) { return connectionsRefused; }

void SetNmeaTcpMaxLength(int length) {
    if (length >= NMEA_TCP_NMEA_LENGTH && length <= NMEA_TCP_MAX_SENTENCE) maxLength = length;
}

int GetNmeaTcpMaxLength(void) { return maxLength; }

void SetNmeaTcpServeAll(int on) { serveAll = on ? 1 : 0; }

int GetNmeaTcpServeAll(void) { return serveAll; }

NmeaTcpVerdict JudgeNmeaTcpLine(const char *text, int length, int limit) {
    // A start character and at least a five-letter address.
    if (text == nullptr || length < 6 || (text[0] != '$' && text[0] != '!')) return NMEA_TCP_NOT_SENTENCE;
    for (int i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return NMEA_TCP_NOT_PRINTABLE;
    if (length + 2 > limit) return NMEA_TCP_TOO_LONG;
    return CheckSentenceText(text, length) == CHECKSUM_BAD ? NMEA_TCP_BAD_CHECKSUM : NMEA_TCP_SERVED;
}

void OfferNmeaTcpSentence(int channel, const char *text, int length) {
    if (clientCount == 0 || length <= 0 || length > NMEA_TCP_MAX_SENTENCE - 2) return;
    if (source != NMEA_TCP_ALL && channel != source) return;
    if (!serveAll && JudgeNmeaTcpLine(text, length, maxLength) != NMEA_TCP_SERVED) {
        ++refusedTotal;
        return;
    }
    char line[NMEA_TCP_MAX_SENTENCE];
    std::memcpy(line, text, static_cast<size_t>(length));
    line[length] = '\r';
    line[length + 1] = '\n';
    for (Client &c : clients)
        if (c.fd >= 0 && QueueNmeaTcpSentence(&c.queue, line, length + 2) != 0) ++droppedTotal;
}

void FlushNmeaTcpClients(void) {
    for (Client &c : clients)
        if (c.fd >= 0 && c.queue.length > 0) FlushClient(c);
}
