#include "link/ReplyWait.h"

#include <cstring>

#include "app/toolkit/Toolkit.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/LinkEvents.h"
#include "link/Timers.h"

namespace {

// The bytes since the last line feed, match or overflow. Kept between waits
// on purpose: a line cut off by a time-out is finished by the next wait.
uint8_t replyLine[REPLY_LINE_SIZE];
int replyFill;
int waitDepth;
enum { WAIT_BURST_BYTES = 64, SENTENCE_LINE_SIZE = 256 };
// How long a wait with nothing to read sleeps before events run again.
const int kIdleWaitMs = 1;
double replyWaitTimeScale = 1.0;

uint32_t Scaled(uint32_t ms) { return static_cast<uint32_t>(ms * replyWaitTimeScale); }

// Marks a wait as running for as long as it is in scope.
struct WaitScope {
    WaitScope() { ++waitDepth; }
    ~WaitScope() { --waitDepth; }
};

void Record(int byte) { ReportLinkEvent(LINK_REPLY_BYTE, byte); }

// While *open, the byte belongs to the line the port handler began in ring
// 0 and goes there: true. Its end or the start of another line closes it.
bool FinishRingLine(int c, bool *open) {
    if (!*open || c == '$' || c == '!') {
        *open = false;
        return false;
    }
    PutRxByte(c);
    Record(c);
    *open = c != '\r' && c != '\n';
    return true;
}

}  // namespace

void ResetReplyWait(void) {
    replyFill = 0;
    replyLine[0] = 0;
}

void HandOverReplyLine(void) {
    if (replyFill > 0) PutRxLine(replyLine, replyFill);
    replyFill = 0;
}

int ReplyWaitActive(void) { return waitDepth > 0 ? 1 : 0; }

void SetReplyWaitTimeScale(double scale) { replyWaitTimeScale = scale > 0.0 ? scale : 1.0; }

int WaitForText(const char *text, uint32_t timeoutMs) {
    uint32_t start = GetMilliseconds();
    timeoutMs = Scaled(timeoutMs);
    int match = 0;
    if (GetPortNumber(0) == 0) return -1;
    WaitScope scope;
    int burst = 0;
    const uint8_t *want = reinterpret_cast<const uint8_t *>(text ? text : "");
    // A line the port handler began in ring 0 is finished there, up to its
    // end or the start of another line.
    bool ringLine = replyFill == 0 && RxLineOpen();
    while (CalcTimeDifference(start) < timeoutMs) {
        int c = ReadCommsData(0);
        if (c > 0 && FinishRingLine(c, &ringLine)) {
            if (++burst < WAIT_BURST_BYTES) continue;
        } else if (c > 0) {
            // A new line is this wait's.
            // The check comes before the store, so the line never grows
            // past its 144 bytes.
            if (replyFill == REPLY_LINE_SIZE) {
                replyFill = 0;
                return -3;
            }
            replyLine[replyFill++] = static_cast<uint8_t>(c);
            Record(c);
            // A byte that breaks a partial match is not tried as a new start.
            if (want[match] != 0 && c == want[match]) {
                if (want[++match] == 0) {
                    replyFill = 0;
                    Record('\r');
                    Record('\n');
                    return 1;
                }
            } else {
                match = 0;
            }
            if (c == '\n') {
                PutRxLine(replyLine, replyFill);
                replyFill = 0;
            }
            // Bytes already waiting are taken before events run, so a reply
            // is seen as soon as it is there; a long burst still lets
            // events through now and then.
            if (++burst < WAIT_BURST_BYTES) continue;
        }
        burst = 0;
        // Nothing there: the wait sleeps until a byte arrives, for at most
        // a millisecond before events run again. The reply is seen the
        // moment it comes, and a busy machine wakes a sleeping reader at
        // once, where it would let a spinning one wait for its turn.
        if (c <= 0) WaitCommsData(0, kIdleWaitMs);
        ProcessSystemEvents();
    }
    return -2;
}

int WaitForSentence(const char *tag, uint32_t timeoutMs, char *line, int size) {
    uint32_t start = GetMilliseconds();
    timeoutMs = Scaled(timeoutMs);
    if (GetPortNumber(0) == 0) return -1;
    if (line == nullptr || size <= 1) return -2;
    WaitScope scope;
    // A line a WaitForText left unfinished goes on here; the sentence taken
    // is not handed to the receive ring, as a matched text is not.
    static char held[SENTENCE_LINE_SIZE];
    int fill = 0;
    bool overflow = false;
    for (int i = 0; i < replyFill; ++i) held[fill++] = static_cast<char>(replyLine[i]);
    replyFill = 0;
    const size_t tagLength = std::strlen(tag ? tag : "");
    int burst = 0;
    bool ringLine = fill == 0 && RxLineOpen();
    while (CalcTimeDifference(start) < timeoutMs) {
        int c = ReadCommsData(0);
        if (c > 0 && FinishRingLine(c, &ringLine)) {
            if (++burst < WAIT_BURST_BYTES) continue;
        } else if (c > 0) {
            Record(c);
            if (fill < SENTENCE_LINE_SIZE)
                held[fill++] = static_cast<char>(c);
            else
                overflow = true;
            if (c == '\n') {
                int end = fill;
                while (end > 0 && (held[end - 1] == '\r' || held[end - 1] == '\n')) --end;
                if (!overflow && held[0] == '$' && static_cast<size_t>(end) > tagLength &&
                    std::strncmp(held + 1, tag ? tag : "", tagLength) == 0 && end < size) {
                    std::memcpy(line, held, static_cast<size_t>(end));
                    line[end] = 0;
                    return 1;
                }
                if (!overflow) PutRxLine(reinterpret_cast<const uint8_t *>(held), fill);
                fill = 0;
                overflow = false;
            }
            if (++burst < WAIT_BURST_BYTES) continue;
        }
        burst = 0;
        if (c <= 0) WaitCommsData(0, kIdleWaitMs);
        ProcessSystemEvents();
    }
    // What came of an unfinished line is finished by the next wait.
    for (int i = 0; i < fill && i < REPLY_LINE_SIZE && !overflow; ++i)
        replyLine[replyFill++] = static_cast<uint8_t>(held[i]);
    return -2;
}

int WaitForRxByte(uint32_t timeoutMs) {
    uint32_t start = GetMilliseconds();
    timeoutMs = Scaled(timeoutMs);
    if (GetPortNumber(0) == 0) return -1;
    WaitScope scope;
    while (CalcTimeDifference(start) < timeoutMs) {
        int c = ReadCommsData(0);
        if (c > 0) {
            Record(c);
            return c;
        }
        WaitCommsData(0, kIdleWaitMs);
        ProcessSystemEvents();
    }
    return -2;
}
