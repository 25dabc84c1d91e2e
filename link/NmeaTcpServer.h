// NMEA 0183 over TCP: the sentences the link receives, served to any TCP
// client that connects (a chart plotter or a data server on the same
// computer), each sentence whole and unchanged, CR LF ended, in the order
// received. What is served is chosen like the received-sentences view:
// every data sentence (the unit's own "PQVR" sentences left out) or the
// data of one input channel.
//
// Only well-formed sentences are served: a checksum that passes the rule of
// every reader (link/StringProcess), or none at all; printable characters
// only; at most 82 characters with the CR LF, as NMEA 0183 allows, unless the
// user allows longer ones. What is not served is counted; for diagnosis the
// check can be switched off, and then every line is served as received.
//
// The receive path only copies each sentence into the clients' queues; the
// queues are written out at the end of a dispatch pass at most every 50 ms,
// and whenever a socket that was full can take more. A client that reads slowly or not at all never holds the
// program up: its queue is capped, and a sentence that does not fit whole is
// dropped for that client and counted.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    NMEA_TCP_DEFAULT_PORT = 10110,
    NMEA_TCP_QUEUE_SIZE = 65536,  // bytes waiting per client, at most
    MAX_NMEA_TCP_CLIENTS = 16,    // a client beyond these is closed at once
    NMEA_TCP_ADDRESS_LEN = 64,
    NMEA_TCP_ALL = 0,             // source: every data sentence; 1..4: one input channel
    NMEA_TCP_MAX_SENTENCE = 200,  // bytes of the longest line ever served, CR LF included
    NMEA_TCP_NMEA_LENGTH = 82,    // NMEA 0183's longest sentence, CR LF included: the default limit
    NMEA_TCP_ACCEPT_PAUSE_MS = 1000,
};

// What the feed makes of a line (its start character first, its line end
// left out) under the length limit.
enum NmeaTcpVerdict {
    NMEA_TCP_SERVED = 0,
    NMEA_TCP_BAD_CHECKSUM,   // '*' without a valid checksum after it
    NMEA_TCP_NOT_PRINTABLE,  // a control character in the line
    NMEA_TCP_TOO_LONG,       // longer than the limit with its CR LF
    NMEA_TCP_NOT_SENTENCE,   // no start character, or shorter than a tag
};
NmeaTcpVerdict JudgeNmeaTcpLine(const char *text, int length, int maxLength);

// One client's queue: whole sentences waiting for its socket, oldest first.
struct NmeaTcpQueue {
    char bytes[NMEA_TCP_QUEUE_SIZE];
    int32_t start;     // the oldest byte waiting
    int32_t length;    // bytes waiting
    uint32_t dropped;  // sentences that did not fit
};

void ResetNmeaTcpQueue(NmeaTcpQueue *queue);
// Adds a sentence (its bytes as they go on the wire) when it fits whole: 0,
// or -1 when it was dropped and counted.
int QueueNmeaTcpSentence(NmeaTcpQueue *queue, const char *text, int length);
// The oldest waiting bytes that lie in one piece: their count (0 when none)
// and where they start.
int PeekNmeaTcpQueue(const NmeaTcpQueue *queue, const char **data);
// count bytes have left (at most the waiting ones).
void ConsumeNmeaTcpQueue(NmeaTcpQueue *queue, int count);

// "[ADDRESS:]PORT": the address (127.0.0.1 when none is given) and the port
// 1..65535. 0, or -1 when the text is not of that form.
int ParseNmeaTcpEndpoint(const char *text, char *address, size_t size, int *port);

// Registers the module's handlers with the link (start-up): every sentence
// the dispatch takes is offered, every pass's end writes the queues out.
void RegisterNmeaTcpServer(void);

// Where the server listens when switched on, and what it serves; kept by the
// configuration file. The defaults: 127.0.0.1, 10110, every data sentence.
void SetNmeaTcpEndpoint(const char *address, int port);
const char *GetNmeaTcpAddress(void);
int GetNmeaTcpPort(void);
void SetNmeaTcpSource(int source);  // NMEA_TCP_ALL or 1..4; others are ignored
int GetNmeaTcpSource(void);
// The longest sentence served, CR LF included: NMEA_TCP_NMEA_LENGTH up to
// NMEA_TCP_MAX_SENTENCE; others are ignored.
void SetNmeaTcpMaxLength(int length);
int GetNmeaTcpMaxLength(void);
// 1: every line is served as received, well-formed or not (diagnosis).
void SetNmeaTcpServeAll(int on);
int GetNmeaTcpServeAll(void);
// 1 while the server is to run (the user's switch); the configuration file
// and the menu read it.
int GetNmeaTcpEnabled(void);
// The switch as the configuration file or the command line sets it before
// the start listens (StartNmeaTcpServer); nothing is opened or closed here.
void SetNmeaTcpEnabled(int on);

// Listens at the endpoint: 0, or -1 with the reason in GetNmeaTcpError().
// Switches the server on either way (the switch is the user's; a listen
// that failed is tried again at the next start).
int StartNmeaTcpServer(void);
// Closes every client and the listening socket; switches the server off.
void StopNmeaTcpServer(void);
// Shutdown: the clients and the listening socket are closed; the switch
// stays as the user left it.
void CloseNmeaTcpServer(void);
int NmeaTcpListening(void);
// The port actually listened on (for an endpoint port of 0: the one given).
int GetNmeaTcpListeningPort(void);
const char *GetNmeaTcpError(void);

int GetNmeaTcpClientCount(void);
// Sentences dropped for slow clients since the server started.
uint32_t GetNmeaTcpDroppedTotal(void);
// Lines not served because they were not well-formed, since the server
// started (counted while a client is connected).
uint32_t GetNmeaTcpRefusedTotal(void);
// Connections closed at once because the program had no descriptor free.
uint32_t GetNmeaTcpConnectionsRefused(void);

// A data sentence of the channel (0: before any channel indicator) without
// its line end; queued for every client when the source takes it.
void OfferNmeaTcpSentence(int channel, const char *text, int length);
// Writes every client's queue to its socket as far as the socket takes it.
void FlushNmeaTcpClients(void);
