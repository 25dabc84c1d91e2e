// A TCP client on the loopback for the tests of the NMEA server: it collects
// what it reads without blocking. One that never reads keeps a small receive
// window, so that the server's queue for it is what fills.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

struct TcpTestClient {
    int fd = -1;
    std::string received;
    bool Connect(int port, bool reads) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (!reads) {
            int small = 2048;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return false;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return true;
    }
    // Everything the socket holds now.
    void Read(void) {
        char buffer[16384];
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            received.append(buffer, static_cast<size_t>(n));
        }
    }
    ~TcpTestClient() {
        if (fd >= 0) close(fd);
    }
};
