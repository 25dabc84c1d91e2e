// NMEA 0183 over UDP: the sentences the TCP server serves (link/
// NmeaTcpServer: the same choice of source, the same well-formed rule and
// length limit), sent as datagrams to one address the user gives, unicast
// or broadcast (127.0.0.1:10110 unless told otherwise). A datagram holds
// whole sentences, CR LF ended, up to NMEA_UDP_DATAGRAM bytes: the receive
// path adds each sentence to the datagram being filled, and the datagram
// goes out when the next sentence would not fit or at the end of a
// dispatch pass at most every 50 ms. A broadcast address is sent to only
// when broadcast was asked for (SO_BROADCAST is set then and only then).
// Nothing waits: a datagram the socket cannot take at once is dropped and
// counted.
#pragma once

#include <cstdint>

enum {
    NMEA_UDP_DEFAULT_PORT = 10110,
    NMEA_UDP_DATAGRAM = 1400,  // bytes of one datagram at most: below any path's MTU
};

// Registers the feed's handlers with the link (start-up).
void RegisterNmeaUdpFeed(void);

// Where the sentences go and what is sent; kept by the configuration file.
void SetNmeaUdpEndpoint(const char *address, int port);
const char *GetNmeaUdpAddress(void);
int GetNmeaUdpPort(void);
void SetNmeaUdpSource(int source);  // NMEA_TCP_ALL or 1..4; others are ignored
int GetNmeaUdpSource(void);
void SetNmeaUdpBroadcast(int on);  // 1: the address may be a broadcast address
int GetNmeaUdpBroadcast(void);
// The user's switch, as the configuration file or command line sets it
// before StartNmeaUdpFeed; nothing is opened or closed here.
void SetNmeaUdpEnabled(int on);
int GetNmeaUdpEnabled(void);

// Opens the socket for the endpoint: 0, or -1 with the reason in
// GetNmeaUdpError(). Switches the feed on either way.
int StartNmeaUdpFeed(void);
// Closes the socket; switches the feed off.
void StopNmeaUdpFeed(void);
// Shutdown: the socket is closed, the switch stays as the user left it.
void CloseNmeaUdpFeed(void);
int NmeaUdpSending(void);
const char *GetNmeaUdpError(void);

// Since the feed was started: sentences and datagrams sent, and datagrams
// the socket refused (dropped), with the last refusal's reason.
uint32_t GetNmeaUdpSentenceCount(void);
uint32_t GetNmeaUdpDatagramCount(void);
uint32_t GetNmeaUdpDroppedCount(void);

// A data sentence of the channel (0: before any channel indicator) without
// its line end; added to the datagram when the source takes it.
void OfferNmeaUdpSentence(int channel, const char *text, int length);
// Sends the datagram being filled, if any.
void FlushNmeaUdpFeed(void);
