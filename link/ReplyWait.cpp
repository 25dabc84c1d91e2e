#include "link/ReplyWait.h"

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
enum { WAIT_BURST_BYTES = 64 };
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

}  // namespace

void ResetReplyWait(void) {
    replyFill = 0;
    replyLine[0] = 0;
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
    while (CalcTimeDifference(start) < timeoutMs) {
        int c = ReadCommsData(0);
        if (c > 0) {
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
                if (replyLine[0] == '$')
                    for (int i = 0; i < replyFill; ++i) PutRxByte(replyLine[i]);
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
