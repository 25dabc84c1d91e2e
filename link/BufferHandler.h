// Receive rings with their sentence index, transmit ring and sentence framing.
//
// Ring 0 holds every byte received from the unit and an index of where each
// complete sentence starts; rings 1..NO_NMEA_CHANNELS hold the sentences of
// the unit's input channels. The transmit ring holds framed sentences until
// the port handler sends them.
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
// Empties every ring and the transmit ring, and resets the dispatch, the
// status record and detection (in BufferDispatch.cpp, as it reaches up).
void InitialiseBuffers(void);
void ResetRxPointers(void);
int PutRxByte(int byte);                              // 0, or -1 when the oldest sentence of ring 0 was dropped
int GetRxByte(int ring, int slot, int offset);        // byte as a signed char, -1 when the slot is empty
const char *GetRxSentenceHeader(int ring, int slot);  // static text, or null when the slot is empty
int GetRxSentence(int ring, int slot, SentenceFields *fields);  // 0 good, -1 empty, -2 checksum
void DeleteRxSentence(int ring, int slot);
int GetRxNum(void);  // bytes of ring 0 not yet dispatched (BufferDispatch.cpp)
// Marks a slot finished without moving the ring's tail.
void FinishRxSentence(int ring, int slot);
// Appends the sentence at a slot of ring 0 to a channel ring (1..NO_NMEA_CHANNELS).
void CopyRxSentence(int slot, int toRing);
// Zeroes ring 0's byteCount and the transmit txByteCount.
void ResetByteCounts(void);

// Read access to a ring (0..NO_NMEA_CHANNELS), null when out of range.
const SentenceRing *GetSentenceRing(int ring);

// Dispatcher position and the input channel of the following data sentences.
int GetDispatchSlot(void);
// 1 and the milliseconds since the last status sentence when one has come
// since the buffers were last emptied (port opened or changed); else 0.
int GetLastStatusAge(uint32_t *ageMs);
int GetCurrentChannel(void);
// The receive dispatch: sends each new sentence of ring 0 by its tag through the dispatch table.
void SeperateNMEAChannels(void);

void ResetSystemStatusInfo(void);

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

// ---- Receive dispatch, status decoding and the channel store ----
// (BufferDispatch.cpp: the one source of this module that calls upward.)

// The unit's latest data rates and buffer levels (system-status sentences).
struct SystemStatusInfo {
    int32_t inputRate[10];
    int32_t bufferLevel[10];
    int32_t rateSetB[9];
    int32_t rateSetA[9];
    int32_t outputRate[3];
    int32_t outputBufferLevel[3];
    int32_t outputBufferFree[3];
};

// One row of the routing table: a sentence tag (or a family's first six
// characters) compared with the start of the header, how the slot is taken,
// and what the information's owner does with a good sentence.
struct DispatchRow {
    const char *tag;
    void (*take)(const DispatchRow &row, const char *header);
    void (*decode)(const SentenceFields *fields);  // nullptr: nothing decoded
};

// Fields of a system-status sentence going into one array of SystemStatusInfo.
struct StatusLayoutRow {
    int layout;      // the product's StatusLayout (hardware/ProductTable.h)
    int statusType;  // field 2
    int firstField;
    int count;
    size_t offset;  // the int32 array in SystemStatusInfo
    int capacity;   // its number of entries
    int hex;        // 1: "%X", 0: "%d"
};

void GetKMXSystemStatus(SystemStatusInfo **pointer);
// Decoders of the sentence at the dispatcher's slot of ring 0; the two
// families run the row's decoder on a good sentence.
void ExtractSystemStatusValues(void);
void ExtractErrorStatusValues(void);
void ExtractHardwareInfo(const DispatchRow &row);
void ExtractMemoryTestResults(const DispatchRow &row);
// Copies the sentence at the dispatcher's slot into the current channel's ring.
void CopyToNMEAStoreChannel(void);
// The newest sentences of a ring (0..NO_NMEA_CHANNELS), newest first, each
// ended by its CR (or LF); null when nothing changed since the last build
// and force is 0, or when the ring is empty. Static text, at most
// RX_VIEW_TEXT_LEN characters.
enum { RX_VIEW_TEXT_LEN = 5999, MAX_VIEW_LINES = 512 };
const char *GetRxNmeaBoxAsString(int ring, int maxLines, int force);

// The routing and layout tables, for their consistency tests.
const DispatchRow *GetDispatchTable(int *count);
const StatusLayoutRow *GetStatusLayoutTable(int *count);
