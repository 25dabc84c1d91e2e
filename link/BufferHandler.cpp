// The byte level of the receive and transmit buffers: the rings, their
// sentence index, splitting and framing. It depends only on the serial layer
// and the string helpers; the build keeps it that way (see CMakeLists.txt).
// What becomes of each sentence is the dispatch's (link/BufferDispatch).
#include "link/BufferHandler.h"

#include <cstring>

#include "link/Comms.h"
#include "link/SentenceStats.h"
#include "link/StringProcess.h"

// How the receive side copes with what the line delivers:
// - Bytes with the top bit set (noise at a wrong baud rate, the end marker of
//   a playback) are dropped on arrival: not stored, not counted.
// - Bytes outside a sentence (garbage before a '$' or '!', the LF of a CR LF
//   pair) are stored but start nothing; only a CR or LF that closes a
//   sentence makes a slot.
// - A start character inside a line abandons the part before it: those bytes
//   stay in the ring without a slot and the sentence runs from the later '$'.
// - An overlong line still gets a slot when its end arrives; splitting it
//   stops at 89 characters per field or 24 fields and reports a checksum
//   error, so nothing is written past a field. A line longer than the ring
//   has lost its own start; it reads back as garbage and fails its checksum.
// - When the writer catches up with the oldest held sentence, or the 512th
//   end of line wraps the slot table, the oldest sentence is dropped.
// Every read wraps its position into the ring, so no index the line can
// produce reaches outside a record.

namespace {

SentenceRing rings[NO_RX_RINGS];
TxBuffer tx;

// Ring 0's line state; the reset leaves it alone (see InitialiseBuffers).
int32_t pendingStart;
int32_t inSentence;

char headerText[NMEA_HEADER_LEN + 1];

inline int32_t NextSlot(int32_t slot) { return slot + 1 == NO_NMEA_POINTERS ? 0 : slot + 1; }

bool ValidSlot(int ring, int slot) { return ring >= 0 && ring < NO_RX_RINGS && slot >= 0 && slot < NO_NMEA_POINTERS; }

// The slot at tail is held: drop it and skip the finished ones after it.
void DropOldest(SentenceRing &r) {
    r.sentenceStart[r.tail] = -1;
    r.viewStart[r.tail] = -1;
    do {
        r.tail = NextSlot(r.tail);
    } while (r.tail != r.head && r.sentenceStart[r.tail] == -1);
    r.viewTail = r.tail;
}

void SkipFinished(SentenceRing &r) {
    while (r.tail != r.head && r.sentenceStart[r.tail] == -1) r.tail = NextSlot(r.tail);
}

// Byte sink for framing into the ring.
int QueueByte(int byte) { return PutTxByte(byte); }

// Sends '$', the first len characters of text and the given ending. The
// caller's buffer is not needed for this, so a body that leaves no room for
// its framing still goes out whole.
int SendFramed(int (*sink)(int), const char *text, size_t len, const char *ending) {
    int r = sink('$');
    for (size_t i = 0; i < len; ++i) r = sink(static_cast<uint8_t>(text[i]));
    for (const char *p = ending; *p; ++p) r = sink(static_cast<uint8_t>(*p));
    return r;
}

// Sends '$', the first len characters of text and the ending straight to
// the port in one write (in pieces only for a text longer than the piece):
// the bytes follow each other on the line as from the driver's queue, and
// the port is not asked once a byte. A lost port is reported by the first
// write; what follows goes to an offline port and is dropped.
void SendFramedDirect(const char *text, size_t len, const char *ending) {
    uint8_t piece[256];
    int n = 0;
    auto put = [&](uint8_t b) {
        if (n == static_cast<int>(sizeof piece)) {
            WriteCommsBlock(0, piece, n);
            n = 0;
        }
        piece[n++] = b;
    };
    put('$');
    for (size_t i = 0; i < len; ++i) put(static_cast<uint8_t>(text[i]));
    for (const char *p = ending; *p; ++p) put(static_cast<uint8_t>(*p));
    WriteCommsBlock(0, piece, n);
}

// Length of a text in a buffer of size bytes; an unterminated buffer counts
// as its whole size.
size_t BoundedLength(const char *text, size_t size) { return text ? strnlen(text, size) : 0; }

// Appends ending to the text in place when the buffer has room for it and
// the terminator; otherwise leaves the text as it was.
void AppendInPlace(char *text, size_t len, size_t size, const char *ending) {
    size_t add = std::strlen(ending);
    if (text == nullptr || len + add + 1 > size) return;
    std::memcpy(text + len, ending, add + 1);
}

uint8_t BodyChecksum(const char *body, size_t len) {
    uint8_t sum = 0;
    for (size_t i = 0; i < len; ++i) sum ^= static_cast<uint8_t>(body[i]);
    return sum;
}

void ChecksumText(uint8_t sum, char *out) {
    out[0] = '*';
    out[1] = HexNibbleToASCII(sum >> 4);
    out[2] = HexNibbleToASCII(sum & 0x0F);
    out[3] = 0;
}

// The view's last-seen ring state, shared by all rings; 255 so that the first
// build of a fresh ring is never mistaken for "nothing new".
int32_t lastViewHead = 255;
int32_t lastViewTail = 255;
char viewText[RX_VIEW_TEXT_LEN + 1];

}  // namespace

// ---------------------------------------------------------------- Receive

// The line state goes with the rings: after a port or rate change in the
// middle of a sentence, the next end of line must not close a slot made of
// the old half and whatever the ring now holds there.
void ResetRxPointers(void) {
    pendingStart = 0;
    inSentence = 0;
    for (SentenceRing &r : rings) {
        r.writeIndex = 0;
        r.byteCount = 0;
        r.head = 0;
        r.tail = 0;
        r.viewTail = 0;
        for (int i = 0; i < NO_NMEA_POINTERS; ++i) {
            r.sentenceStart[i] = -1;
            r.viewStart[i] = -1;
        }
    }
}

int PutRxByte(int byte) {
    if (byte < 0 || byte > 0x7F) return 0;
    SentenceRing &r = rings[0];
    bool full = false;
    if (byte == '$' || byte == '!') {
        pendingStart = r.writeIndex;
        inSentence = 1;
    } else if ((byte == '\r' || byte == '\n') && inSentence) {
        inSentence = 0;
        r.sentenceStart[r.head] = pendingStart;
        r.viewStart[r.head] = pendingStart;
        r.head = NextSlot(r.head);
        full = r.head == r.tail;
    }
    r.bytes[r.writeIndex] = static_cast<char>(byte);
    r.writeIndex = r.writeIndex + 1 == RX_RING_SIZE ? 0 : r.writeIndex + 1;
    int result = 0;
    if (full || r.writeIndex == r.sentenceStart[r.tail]) {
        DropOldest(r);
        result = -1;
    }
    r.byteCount++;
    return result;
}

int RxLineOpen(void) { return inSentence ? 1 : 0; }

void PutRxLine(const uint8_t *line, int length) {
    if (line == nullptr || length <= 0 || (line[0] != '$' && line[0] != '!')) return;
    for (int i = 0; i < length; ++i) PutRxByte(line[i]);
}

int GetRxByte(int ring, int slot, int offset) {
    if (!ValidSlot(ring, slot)) return -1;
    int32_t start = rings[ring].sentenceStart[slot];
    if (start < 0) return -1;
    int pos = static_cast<int>((static_cast<int64_t>(start) + offset) % RX_RING_SIZE);
    if (pos < 0) pos += RX_RING_SIZE;
    return static_cast<signed char>(rings[ring].bytes[pos]);
}

const char *GetRxSentenceHeader(int ring, int slot) {
    for (int i = 0; i < NMEA_HEADER_LEN; ++i) {
        int c = GetRxByte(ring, slot, i + 1);
        if (c == -1) return nullptr;
        headerText[i] = static_cast<char>(c);
    }
    headerText[NMEA_HEADER_LEN] = 0;
    return headerText;
}

namespace {

// Splits the sentence whose bytes `byteAt(offset)` gives (offset 0 is the
// start character; a negative byte ends it unfinished).
template <typename ByteAt>
int SplitSentence(ByteAt byteAt, SentenceFields *fields) {
    if (fields == nullptr) return -1;
    ChecksumReader check;
    StartChecksum(&check);
    int field = 0;
    int pos = 0;
    int offset = 1;  // past the start character
    bool overlong = false;
    for (;;) {
        int c = byteAt(offset++);
        if (c < 0) return -1;
        if (c != '\r' && c != '\n') FeedChecksum(&check, static_cast<uint8_t>(c));
        if (c == ',' || c == '*') {
            fields->field[field][pos] = 0;
            ++field;
            pos = 0;
            // A 25th field has no room: the sentence is refused whole.
            if (field == NO_SENTENCE_FIELDS) return -2;
        } else {
            fields->field[field][pos++] = static_cast<char>(c);
        }
        if (c == '\r' || c == '\n') break;
        // A field of 90 characters has no room for its terminator.
        if (pos == SENTENCE_FIELD_LEN) {
            overlong = true;
            break;
        }
    }
    // Drops the last stored character, normally the CR or LF.
    if (pos > 0) --pos;
    fields->field[field][pos] = 0;
    // The decoders take only checksummed sentences: without a '*' there is
    // no checksum to trust.
    return !overlong && ChecksumResult(&check) == CHECKSUM_GOOD ? 0 : -2;
}

}  // namespace

int GetRxSentence(int ring, int slot, SentenceFields *fields) {
    return SplitSentence([ring, slot](int offset) { return GetRxByte(ring, slot, offset); }, fields);
}

int SplitSentenceText(const char *line, SentenceFields *fields) {
    if (line == nullptr) return -1;
    size_t length = std::strlen(line);
    return SplitSentence(
        [line, length](int offset) {
            // The text's end stands for its line end.
            if (static_cast<size_t>(offset) > length) return -1;
            return static_cast<size_t>(offset) == length ? static_cast<int>('\n')
                                                         : static_cast<int>(static_cast<uint8_t>(line[offset]));
        },
        fields);
}

void DeleteRxSentence(int ring, int slot) {
    if (!ValidSlot(ring, slot)) return;
    SentenceRing &r = rings[ring];
    r.sentenceStart[slot] = -1;
    if (slot == r.tail) SkipFinished(r);
}

void FinishRxSentence(int ring, int slot) {
    if (ValidSlot(ring, slot)) rings[ring].sentenceStart[slot] = -1;
}

const SentenceRing *GetSentenceRing(int ring) { return ring >= 0 && ring < NO_RX_RINGS ? &rings[ring] : nullptr; }

void ResetByteCounts(void) {
    rings[0].byteCount = 0;
    tx.txByteCount = 0;
}

// ---------------------------------------------------------------- Transmit

void ResetTxPointers(void) {
    tx.txWriteIndex = 0;
    tx.txReadIndex = 0;
    tx.txByteCount = 0;
}

int GetTxNum(void) {
    int n = tx.txWriteIndex - tx.txReadIndex;
    if (n < 0) n += TX_RING_SIZE;
    return n;
}

// Bytes come out unsigned: a queued byte from 0x80 up must not look like an
// empty ring to the port handler.
int GetTxByte(void) {
    if (tx.txReadIndex == tx.txWriteIndex) return -1;
    int b = tx.txBytes[tx.txReadIndex];
    tx.txReadIndex = tx.txReadIndex + 1 == TX_RING_SIZE ? 0 : tx.txReadIndex + 1;
    tx.txByteCount++;
    return b;
}

int PutTxByte(int byte) {
    if (GetTxNum() >= TX_RING_SIZE - 1) return -1;
    tx.txBytes[tx.txWriteIndex] = static_cast<uint8_t>(byte);
    tx.txWriteIndex = tx.txWriteIndex + 1 == TX_RING_SIZE ? 0 : tx.txWriteIndex + 1;
    return 0;
}

int PutTxString(char *text, size_t size) {
    size_t len = BoundedLength(text, size);
    AppendInPlace(text, len, size, "\r\n");
    return SendFramed(QueueByte, text, len, "\r\n");
}

void PutTxStringDirect(const char *text) {
    if (text == nullptr) return;
    SendFramedDirect(text, std::strlen(text), "");
}

int PutFullTxString(char *body, size_t size) {
    size_t len = BoundedLength(body, size);
    char sum[4];
    ChecksumText(BodyChecksum(body, len), sum);
    AppendInPlace(body, len, size, sum);
    char ending[6] = {sum[0], sum[1], sum[2], '\r', '\n', 0};
    return SendFramed(QueueByte, body, len, ending);
}

void PutFullTxStringDirect(char *body, size_t size) {
    size_t len = BoundedLength(body, size);
    char sum[4];
    ChecksumText(BodyChecksum(body, len), sum);
    char ending[6] = {sum[0], sum[1], sum[2], '\r', '\n', 0};
    AppendInPlace(body, len, size, ending);
    SendFramedDirect(body, len, ending);
}

void EndSessionPortConfig(void) {
    char body[16] = "PQVRRRM";
    PutFullTxString(body);
}

const TxBuffer *GetTxBuffer(void) { return &tx; }

// ------------------------------------------------------------ Channel store

int CopyRxSentence(int slot, int toRing) {
    if (toRing < 1 || toRing >= NO_RX_RINGS || !ValidSlot(0, slot)) return SENTENCE_CHECK_BAD;
    int32_t from = rings[0].sentenceStart[slot];
    if (from < 0) return SENTENCE_CHECK_BAD;
    const char *src = rings[0].bytes;
    SentenceRing &r = rings[toRing];
    r.sentenceStart[r.head] = r.writeIndex;
    r.viewStart[r.head] = r.writeIndex;
    r.head = NextSlot(r.head);
    if (r.head == r.tail) DropOldest(r);
    // Up to and including the LF, at most MAX_NMEA_LENGTH + 1 bytes. A line
    // ended by a lone CR runs on into what follows; the view stops at the CR.
    // On the way the checksum is read by the rule every reader shares.
    ChecksumReader check;
    StartChecksum(&check);
    bool ended = false;
    for (int offset = 0; offset <= MAX_NMEA_LENGTH; ++offset) {
        char c = src[from];
        from = from + 1 == RX_RING_SIZE ? 0 : from + 1;
        r.bytes[r.writeIndex] = c;
        r.writeIndex = r.writeIndex + 1 == RX_RING_SIZE ? 0 : r.writeIndex + 1;
        r.byteCount++;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (offset == 0 || ended) continue;
        if (c == '\r')
            ended = true;
        else
            FeedChecksum(&check, static_cast<uint8_t>(c));
    }
    if (!ended) return SENTENCE_CHECK_BAD;
    switch (ChecksumResult(&check)) {
        case CHECKSUM_GOOD: return SENTENCE_CHECK_GOOD;
        case CHECKSUM_NONE: return SENTENCE_CHECK_NONE;
        default: return SENTENCE_CHECK_BAD;
    }
}

const char *GetRxNmeaBoxAsString(int ring, int maxLines, int force) {
    viewText[0] = 0;
    if (ring < 0 || ring >= NO_RX_RINGS) return nullptr;
    if (maxLines > MAX_VIEW_LINES) maxLines = MAX_VIEW_LINES;
    const SentenceRing &r = rings[ring];
    int32_t h = r.head;
    int32_t t = r.viewTail;
    if (h == t) return nullptr;
    if (force == 0 && h == lastViewHead && t == lastViewTail) return nullptr;
    lastViewHead = h;
    lastViewTail = t;
    int len = 0;
    int slot = h;
    for (int walked = 0; walked < maxLines && slot != t; ++walked) {
        slot = slot == 0 ? NO_NMEA_POINTERS - 1 : slot - 1;
        int32_t pos = r.viewStart[slot];
        // A slot whose bytes have been overwritten since no longer starts
        // with '$' or '!' and is skipped.
        if (pos < 0 || (r.bytes[pos] != '$' && r.bytes[pos] != '!')) continue;
        while (len < RX_VIEW_TEXT_LEN) {
            char c = r.bytes[pos];
            viewText[len++] = c;
            if (c == '\r' || c == '\n') break;
            pos = pos + 1 == RX_RING_SIZE ? 0 : pos + 1;
        }
        if (len >= RX_VIEW_TEXT_LEN) break;
    }
    viewText[len] = 0;
    return viewText;
}
