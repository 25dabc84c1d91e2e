// One pass takes every sentence that ring 0 completed since the last pass
// and routes it by its tag through the dispatch table; whatever no row
// takes is NMEA data of the current input channel. Decoders finish their
// slot; data sentences and channel indicators stay held until the writer
// needs their room, so the port status view can still show them.
#include "link/BufferDispatch.h"

#include <cstdint>
#include <cstring>

#include "link/LinkEvents.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"

namespace {

int32_t dispatchSlot;
int32_t currentChannel = NO_CHANNEL;
uint32_t lastByteCountTime;
uint32_t passTime;  // the clock at the start of the dispatch pass, for the statistics

void TakeChannelIndicator(const DispatchRow &, const char *header) {
    // Only one digit is read: "PQVRICI,d".
    int d = header[8] - '0';
    if (d >= 1 && d <= NO_NMEA_CHANNELS) currentChannel = d;
}

// Routing by tag, first match wins. The channel indicator is the
// dispatch's own row; the owners of the other families add theirs. The
// hardware-information ("PQVRIH") and memory-test ("PQVRMT") families carry
// a type letter as the tag's seventh character; a letter without a row of
// its own falls to its family's six-character row, which reads and
// finishes the sentence (and reports it if corrupt) but decodes nothing.
DispatchRow dispatchTable[MAX_DISPATCH_ROWS] = {{"PQVRICI", TakeChannelIndicator, nullptr}};
int dispatchRows = 1;

const DispatchRow *FindDispatchRow(const char *header) {
    for (int i = 0; i < dispatchRows; ++i) {
        const DispatchRow &d = dispatchTable[i];
        if (std::strncmp(header, d.tag, std::strlen(d.tag)) == 0) return &d;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- table

int RegisterDispatchRow(const DispatchRow &row) {
    size_t length = row.tag ? std::strlen(row.tag) : 0;
    if (length == 0 || length > NMEA_HEADER_LEN || row.take == nullptr) return -1;
    for (int i = 0; i < dispatchRows; ++i)
        if (std::strcmp(dispatchTable[i].tag, row.tag) == 0) {
            dispatchTable[i] = row;
            return 0;
        }
    if (dispatchRows == MAX_DISPATCH_ROWS) return -1;
    int at = dispatchRows;
    for (int i = 0; i < dispatchRows; ++i)
        if (std::strncmp(row.tag, dispatchTable[i].tag, std::strlen(dispatchTable[i].tag)) == 0) {
            at = i;
            break;
        }
    for (int i = dispatchRows; i > at; --i) dispatchTable[i] = dispatchTable[i - 1];
    dispatchTable[at] = row;
    ++dispatchRows;
    return 0;
}

const DispatchRow *GetDispatchTable(int *count) {
    *count = dispatchRows;
    return dispatchTable;
}

int TakeDispatchedSentence(SentenceFields *fields) {
    // Fields a short sentence lacks read as empty, not as what the previous
    // sentence left behind.
    std::memset(fields, 0, sizeof *fields);
    int r = GetRxSentence(0, dispatchSlot, fields);
    DeleteRxSentence(0, dispatchSlot);
    return r;
}

void FinishDispatchedSentence(const DispatchRow &, const char *) { FinishRxSentence(0, dispatchSlot); }

// ---------------------------------------------------------------- state

void InitialiseBuffers(void) {
    ResetRxPointers();
    ResetTxPointers();
    dispatchSlot = 0;
    currentChannel = NO_CHANNEL;
    // The statistics are of what arrived since the port was opened.
    ResetSentenceStats(GetSessionMilliseconds());
    ReportLinkEvent(LINK_BUFFERS_EMPTIED);
}

int GetRxNum(void) {
    const SentenceRing &r = *GetSentenceRing(0);
    if (dispatchSlot == r.head) return 0;
    int n = r.writeIndex - r.sentenceStart[dispatchSlot];
    if (n < 0) n += RX_RING_SIZE;
    return n;
}

int GetDispatchSlot(void) { return dispatchSlot; }

int GetCurrentChannel(void) { return currentChannel; }

// ---------------------------------------------------------------- dispatch

// The receive dispatch: sends each new sentence of ring 0 by its tag through the dispatch table.
void SeperateNMEAChannels(void) {
    const SentenceRing &r0 = *GetSentenceRing(0);
    // One reading of the clock serves every sentence of the pass: they all
    // arrived within one tick.
    if (dispatchSlot != r0.head) passTime = GetSessionMilliseconds();
    while (dispatchSlot != r0.head) {
        const char *header = GetRxSentenceHeader(0, dispatchSlot);
        ReportLinkEvent(LINK_SENTENCE_TAKEN);
        if (header != nullptr) {
            const DispatchRow *row = FindDispatchRow(header);
            if (row != nullptr)
                row->take(*row, header);
            else
                CopyToNMEAStoreChannel();
        }
        dispatchSlot = dispatchSlot + 1 == NO_NMEA_POINTERS ? 0 : dispatchSlot + 1;
    }
    ReportLinkEvent(LINK_DISPATCH_DONE);
    // Bytes a second of the session: of the capture's time while one plays.
    const uint32_t now = GetSessionMilliseconds();
    if (now - lastByteCountTime > 1000) {
        const uint32_t elapsed = now - lastByteCountTime;
        lastByteCountTime = now;
        int rx = r0.byteCount, tx = GetTxBuffer()->txByteCount;
        // A played capture's clock may move up to a second between passes
        // (at its fastest): the bytes of the time gone are given a second.
        if (GetSessionClockPlayed()) {
            rx = static_cast<int>(static_cast<int64_t>(rx) * 1000 / elapsed);
            tx = static_cast<int>(static_cast<int64_t>(tx) * 1000 / elapsed);
        }
        ReportLinkEvent(LINK_BYTE_COUNTS, rx, tx);
        ResetByteCounts();
    }
}

void CopyToNMEAStoreChannel(void) {
    if (currentChannel < 1 || currentChannel > NO_NMEA_CHANNELS) return;
    const char *header = GetRxSentenceHeader(0, dispatchSlot);
    const SentenceRing &to = *GetSentenceRing(currentChannel);
    int32_t before = to.writeIndex;
    int check = CopyRxSentence(dispatchSlot, currentChannel);
    int length = to.writeIndex - before;
    if (length < 0) length += RX_RING_SIZE;
    // A hash of the whole sentence (FNV-1a) tells one input's sentence
    // repeated on another.
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(to.bytes[(before + i) % RX_RING_SIZE])) * 16777619u;
    ReportLinkEvent(LINK_CHANNEL_SENTENCE, currentChannel, static_cast<int>(hash), header);
    if (header != nullptr) CountSentence(currentChannel, header, check, passTime, length);
}
