// Receive rings with their sentence index, transmit ring and sentence framing.
//
// Ring 0 holds every byte received from the unit and an index of where each
// complete sentence starts; rings 1..NO_NMEA_CHANNELS hold the sentences of
// the unit's input channels. The transmit ring holds framed sentences until
// the port handler sends them. What becomes of each sentence of ring 0 is
// the dispatch's (link/BufferDispatch).
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    NO_NMEA_CHANNELS = 4,
    NO_NMEA_POINTERS = 512,  // slots per ring; at most 511 sentences are held
    MAX_NMEA_LENGTH = 140,
    NMEA_HEADER_LEN = 10,
    RX_RING_SIZE = 35840,
    NO_RX_RINGS = NO_NMEA_CHANNELS + 1,
    NO_SENTENCE_FIELDS = 24,
    SENTENCE_FIELD_LEN = 90,  // 89 characters and the terminator
    TX_RING_SIZE = 512,       // holds at most 511 bytes
    NO_CHANNEL = 20,          // currentChannel before any channel indicator
};

struct SentenceRing {
    char bytes[RX_RING_SIZE];
    int32_t writeIndex;
    int32_t byteCount;                        // bytes stored since the last per-second hand-over
    int32_t sentenceStart[NO_NMEA_POINTERS];  // for dispatch; -1 = empty or finished
    int32_t viewStart[NO_NMEA_POINTERS];      // for display; -1 only once dropped
    int32_t head;                             // next slot to fill
    int32_t tail;                             // oldest slot held for dispatch
    int32_t viewTail;                         // oldest slot the display may show
};

// One received sentence split at its commas: field 0 is the tag without the
// start character, the last filled field the checksum digits.
struct SentenceFields {
    char field[NO_SENTENCE_FIELDS][SENTENCE_FIELD_LEN];
};

struct TxBuffer {
    uint8_t txBytes[TX_RING_SIZE];
    int32_t txWriteIndex;
    int32_t txReadIndex;
    int32_t txByteCount;  // bytes taken out since the last per-second hand-over
};

// ---- Receive ----
void ResetRxPointers(void);
int PutRxByte(int byte);  // 0, or -1 when the oldest sentence of ring 0 was dropped
// A whole line read outside the port handler (by a reply wait), its line
// feed included, passed on to ring 0 as received when it begins with a
// start character ('$', or '!' of the encapsulated AIS sentences); any
// other line (the tail of a matched reply, a bootloader's reply code) is
// dropped. Every reader that takes lines off the port hands them on here.
void PutRxLine(const uint8_t *line, int length);
// 1 while ring 0 holds the start of a sentence whose end has not come: the
// next reader of the port finishes that line there.
int RxLineOpen(void);
int GetRxByte(int ring, int slot, int offset);                  // byte as a signed char, -1 when the slot is empty
const char *GetRxSentenceHeader(int ring, int slot);            // static text, or null when the slot is empty
int GetRxSentence(int ring, int slot, SentenceFields *fields);  // 0 good, -1 empty, -2 checksum
// A sentence held as text ("$TAG,...*HH", its line end optional) split the
// same way: 0 good, -1 no text, -2 checksum.
int SplitSentenceText(const char *line, SentenceFields *fields);
void DeleteRxSentence(int ring, int slot);
// Marks a slot finished without moving the ring's tail.
void FinishRxSentence(int ring, int slot);
// Appends the sentence at a slot of ring 0 to a channel ring
// (1..NO_NMEA_CHANNELS) and tells how its checksum looked: a SentenceCheck
// (link/SentenceStats.h).
int CopyRxSentence(int slot, int toRing);
// Zeroes ring 0's byteCount and the transmit txByteCount.
void ResetByteCounts(void);

// Read access to a ring (0..NO_NMEA_CHANNELS), null when out of range.
const SentenceRing *GetSentenceRing(int ring);

// ---- Transmit ----
// The framing operations write into the caller's text; size is the size of
// the caller's buffer. The array forms below pass it for you.
void ResetTxPointers(void);
int GetTxNum(void);
int GetTxByte(void);                                  // 0..255, or -1 when empty
int PutTxByte(int byte);                              // 0, or -1 when the ring is full and the byte dropped
int PutTxString(char *text, size_t size);             // '$', the text, CR LF
void PutTxStringDirect(const char *text);             // '$' and the text, straight to the port
int PutFullTxString(char *body, size_t size);         // '$', body, '*', checksum, CR LF into the ring
void PutFullTxStringDirect(char *body, size_t size);  // the same, straight to the port
void EndSessionPortConfig(void);
const TxBuffer *GetTxBuffer(void);

template <size_t N>
int PutTxString(char (&text)[N]) {
    return PutTxString(text, N);
}
template <size_t N>
int PutFullTxString(char (&body)[N]) {
    return PutFullTxString(body, N);
}
template <size_t N>
void PutFullTxStringDirect(char (&body)[N]) {
    PutFullTxStringDirect(body, N);
}

// ---- The received-data view ----

// The newest sentences of a ring (0..NO_NMEA_CHANNELS), newest first, each
// ended by its CR (or LF); null when nothing changed since the last build
// and force is 0, or when the ring is empty. Static text, at most
// RX_VIEW_TEXT_LEN characters.
enum { RX_VIEW_TEXT_LEN = 5999, MAX_VIEW_LINES = 512 };
const char *GetRxNmeaBoxAsString(int ring, int maxLines, int force);
