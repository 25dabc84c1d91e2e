/*
 * Asks the unit for what it holds and reports how that compares with what was sent. AskUnit sends
 * a request and leaves the waiting to AwaitUnitSentence, which can be called again for further
 * lines of the same reply. The panel's reason is built up in the one buffer that
 * VerifyFailureBuffer hands out, so SetVerifyFailure starts it and AppendVerifyFailure adds to it.
 */
#include "settings/SendVerify.h"

#include <cstdio>
#include <cstring>

#include "hardware/ConnectionLog.h"
#include "link/BufferHandler.h"
#include "link/ReplyWait.h"
#include "settings/SettingsDiff.h"
#include "settings/TransferJobs.h"

namespace {

enum { LINE_SIZE = 256 };

char line[LINE_SIZE];

}  // namespace

int AskUnit(const char *request, const char *reply, uint32_t timeoutMs, SentenceFields *fields) {
    char body[16];
    std::snprintf(body, sizeof body, "%s", request);
    PutFullTxStringDirect(body);
    return AwaitUnitSentence(reply, timeoutMs, fields);
}

int AwaitUnitSentence(const char *reply, uint32_t timeoutMs, SentenceFields *fields) {
    // A sentence that arrives but does not split cleanly counts as none: the result is 0 either
    // way.
    return WaitForSentence(reply, timeoutMs, line, sizeof line) == 1 && SplitSentenceText(line, fields) == 0;
}

void LogReadBack(const char *format, const char *what, const char *detail) {
    char text[DIFF_LINE_SIZE + 96];
    std::snprintf(text, sizeof text, format, what, detail);
    AddToConnStatusBox(text);
}

int ReadBackAgrees(const char *what) {
    LogReadBack(" %s verified in KMX", what);
    return VERIFY_AGREES;
}

int ReadBackNoReply(const char *what) {
    LogReadBack(" %s not verified in KMX: no read-back reply", what);
    SetVerifyFailure("Not verified: the unit did not answer the read-back");
    return VERIFY_NO_REPLY;
}

// Leaves the panel's reason alone; TellHeldSettings or SetVerifyFailure sets that.
int ReadBackDiffers(const char *what, const SettingsDiff *diff, const char *outcome) {
    for (int i = 0; i < diff->count; ++i) LogReadBack(" %s differs in KMX (sent -> held): %s", what, diff->line[i]);
    LogReadBack(" %s not verified in KMX: %s", what, outcome);
    return VERIFY_DIFFERS;
}

void SetVerifyFailure(const char *text) { std::snprintf(VerifyFailureBuffer(), VERIFY_FAILURE_SIZE, "%s", text); }

void AppendVerifyFailure(const char *piece) {
    char *failure = VerifyFailureBuffer();
    size_t used = std::strlen(failure), n = std::strlen(piece);
    // The strict comparison leaves room for the closing zero, which the n + 1 bytes include.
    if (used + n < VERIFY_FAILURE_SIZE) std::memcpy(failure + used, piece, n + 1);
}

void TellHeldSettings(const SettingsDiff *diff) {
    SetVerifyFailure("Not verified: the unit holds ");
    for (int i = 0; i < diff->count; ++i) {
        const char *l = diff->line[i];
        const char *colon = std::strstr(l, ": ");
        // This is the ASCII arrow, so the diff must have been made with DIFF_ASCII.
        const char *arrow = std::strstr(l, " -> ");
        if (!colon || !arrow) continue;
        char piece[DIFF_LINE_SIZE];
        const char *held = arrow + 4;
        size_t heldLength = std::strlen(held);
        // In "38400 bit/s" the last six characters match, so " at " joins name and value; "on" is
        // too short and gets a blank.
        bool rate = heldLength > 6 && std::strcmp(held + heldLength - 6, " bit/s") == 0;
        std::snprintf(piece, sizeof piece, "%s%.*s%s%s", i ? ", " : "", static_cast<int>(colon - l), l,
                      rate ? " at " : " ", held);
        AppendVerifyFailure(piece);
    }
}
