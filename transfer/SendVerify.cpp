#include "transfer/SendVerify.h"

#include <cstdio>
#include <cstring>

#include "hardware/ConnectionLog.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/ReplyWait.h"
#include "link/StringProcess.h"
#include "link/Timers.h"
#include "settings/InclusionImage.h"
#include "settings/InclusionReadBack.h"
#include "settings/SettingsDiff.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"

namespace {

enum {
    READ_BACK_TRIES = 2,         // a lost or spoilt reply is asked for once more
    CONFIG_REPLY_MS = 2000,      // as long as the send's own acknowledgement
    MODE_REPLY_MS = 2000,        // the identity comes first, then the mode
    LIST_LINE_MS = 1500,         // between two lines of the list
    BOOTLOADER_IDLE_MS = 4000,   // a KMX-B leaves its bootloader after three idle seconds
    SESSION_INTERVAL_MS = 3000,  // the session request's interval at start-up
    FIRMWARE_RETURN_MS = 13000,
    LINE_SIZE = 256,
};

int verifySends = 1;
// Why the last read-back did not verify, for the job's panel.
char failureText[400];
char line[LINE_SIZE];
SentenceFields fields;
SettingsDiff diff;

void Log(const char *format, const char *what, const char *detail = "") {
    char text[DIFF_LINE_SIZE + 96];
    std::snprintf(text, sizeof text, format, what, detail);
    AddToConnStatusBox(text);
}

// The differences, sent -> held, a log line each; then the outcome.
int Differs(const char *what, const char *outcome) {
    for (int i = 0; i < diff.count; ++i) Log(" %s differs in KMX (sent -> held): %s", what, diff.line[i]);
    Log(" %s not verified in KMX: %s", what, outcome);
    return VERIFY_DIFFERS;
}

// Appends to the failure text whole or not at all.
void AppendFailure(const char *piece) {
    size_t used = std::strlen(failureText), n = std::strlen(piece);
    if (used + n < sizeof failureText) std::memcpy(failureText + used, piece, n + 1);
}

// "NMEA Port 2: 4800 -> 38400 bit/s" as what the unit holds: "NMEA Port 2
// at 38400 bit/s"; "Duplicate deletion: off -> on": "Duplicate deletion on".
void TellHeldSettings(void) {
    std::snprintf(failureText, sizeof failureText, "Not verified: the unit holds ");
    for (int i = 0; i < diff.count; ++i) {
        const char *l = diff.line[i];
        const char *colon = std::strstr(l, ": ");
        const char *arrow = std::strstr(l, " -> ");
        if (!colon || !arrow) continue;
        char piece[DIFF_LINE_SIZE];
        const char *held = arrow + 4;
        size_t heldLength = std::strlen(held);
        bool rate = heldLength > 6 && std::strcmp(held + heldLength - 6, " bit/s") == 0;
        std::snprintf(piece, sizeof piece, "%s%.*s%s%s", i ? ", " : "", static_cast<int>(colon - l), l,
                      rate ? " at " : " ", held);
        AppendFailure(piece);
    }
}

// A list's differences are long: the first channel's, and how many more.
void TellListDiffers(void) {
    char first[96] = "";
    const char *whole = diff.count ? diff.line[0] : "";
    size_t n = std::strlen(whole);
    if (n < sizeof first) {
        std::memcpy(first, whole, n + 1);
    } else {
        // Cut at a name, not inside one.
        std::memcpy(first, whole, sizeof first - 5);
        first[sizeof first - 5] = 0;
        char *cut = std::strrchr(first, ' ');
        std::memcpy(cut ? cut : first + sizeof first - 5, " ...", 5);
    }
    std::snprintf(failureText, sizeof failureText, "Not verified: the unit holds another Inclusion List (%s", first);
    if (diff.count > 1) {
        char more[64];
        std::snprintf(more, sizeof more, "; %d more channel%s", diff.count - 1, diff.count == 2 ? "" : "s");
        AppendFailure(more);
    }
    AppendFailure("; sent -> held)");
}

const char kEditsUnsent[] = "the edits stay unsent";

int NoReply(const char *what) {
    Log(" %s not verified in KMX: no read-back reply", what);
    std::snprintf(failureText, sizeof failureText, "Not verified: the unit did not answer the read-back");
    return VERIFY_NO_REPLY;
}

// Sends the request and waits for the reply's sentence, split and with a
// good checksum: 1, or 0 when none came.
int Ask(const char *request, const char *reply, uint32_t timeoutMs) {
    char body[16];
    std::snprintf(body, sizeof body, "%s", request);
    PutFullTxStringDirect(body);
    return WaitForSentence(reply, timeoutMs, line, sizeof line) == 1 && SplitSentenceText(line, &fields) == 0;
}

const char *ModeName(int mode) {
    switch (mode) {
        case MODE_COMBINER: return "Combiner";
        case MODE_AUTOSWITCH: return "Autoswitch";
        case MODE_OEM: return "OEM";
        default: return "unknown";
    }
}

// One whole read-back of the list into image: 1, or 0 when it broke off.
int ReadBackList(InclusionListImage *image) {
    if (!Ask("PQVRRIL", "PQVRIHI", LIST_LINE_MS)) return 0;
    BeginInclusionImageReadBack();
    for (;;) {
        int r = TakeInclusionImageLine(&fields, image);
        if (r == 1) return 1;
        if (r < 0) return 0;
        if (WaitForSentence("PQVRIHI", LIST_LINE_MS, line, sizeof line) != 1 || SplitSentenceText(line, &fields) != 0)
            return 0;
    }
}

// The firmware is back once its status comes or it acknowledges the
// session request. A unit whose stored P-code output is off sends no
// status until a session request turns it on, so the requests go out as at
// start-up, every three seconds; but only after the silence the bootloader
// leaves on, since anything it hears keeps it there.
int AwaitFirmware(void) {
    if (WaitForText("PQVRISS", BOOTLOADER_IDLE_MS) == 1) return 1;
    uint32_t start = GetMilliseconds();
    while (CalcTimeDifference(start) < FIRMWARE_RETURN_MS - BOOTLOADER_IDLE_MS) {
        uint32_t asked = GetMilliseconds();
        if (TransmitSessionPortConfigData() == 1) return 1;
        uint32_t spent = CalcTimeDifference(asked);
        if (spent < SESSION_INTERVAL_MS && WaitForText("PQVRISS", SESSION_INTERVAL_MS - spent) == 1) return 1;
        if (GetPortNumber(0) == 0) return 0;
    }
    return 0;
}

}  // namespace

int GetVerifySends(void) { return verifySends; }

const char *GetVerifyFailureText(void) { return failureText; }

void SetVerifySends(int on) { verifySends = on ? 1 : 0; }

int VerifyPortConfigSend(void) {
    const char *what = "Port Config";
    PortConfigData unit;
    int read = 0;
    for (int i = 0; i < READ_BACK_TRIES && !read; ++i)
        read = Ask("PQVRRPC", "PQVRIHP", CONFIG_REPLY_MS) && ReadConfigReply(&fields, &unit) == 0;
    if (!read) return NoReply(what);
    DiffPortConfig(GetConfigureTempPtr(), &unit, DIFF_ASCII, &diff);
    if (diff.count == 0) {
        Log(" %s verified in KMX", what);
        return VERIFY_AGREES;
    }
    TellHeldSettings();
    TakeUnitConfigKeepingEdits(&unit);
    return Differs(what, kEditsUnsent);
}

int VerifyModeSend(int sentMode) {
    const char *what = "Operating mode";
    uint32_t held = 0;
    int read = 0;
    for (int i = 0; i < READ_BACK_TRIES && !read; ++i) {
        int sequence = 0;
        read = Ask("PQVRRHI", "PQVRIHN", MODE_REPLY_MS) && std::sscanf(fields.field[2], "%d", &sequence) == 1 &&
               sequence == 1 && ReadHexField(fields.field[3], &held);
    }
    if (!read) return NoReply(what);
    SetModeIDFromUnit(static_cast<int>(held));
    if (static_cast<int>(held) == sentMode) {
        Log(" %s verified in KMX", what);
        return VERIFY_AGREES;
    }
    diff.count = 1;
    std::snprintf(diff.line[0], sizeof diff.line[0], "%s -> %s", ModeName(sentMode), ModeName(static_cast<int>(held)));
    std::snprintf(failureText, sizeof failureText, "Not verified: the unit holds %s mode",
                  ModeName(static_cast<int>(held)));
    return Differs(what, "the mode shown is the one the unit holds");
}

int VerifyInclusionSend(int throughBootloader) {
    const char *what = "Inclusion List";
    // The firmware answers, not the bootloader the list went through: its
    // first status says it runs again.
    if (throughBootloader && AwaitFirmware() != 1) {
        Log(" %s not verified in KMX: the unit did not come back from its bootloader", what);
        std::snprintf(failureText, sizeof failureText, "Not verified: the unit did not come back from its bootloader");
        return VERIFY_NO_REPLY;
    }
    static InclusionListImage image;
    static InclusionListData unit[NO_INCL_CHANNELS];
    int read = 0;
    for (int i = 0; i < READ_BACK_TRIES && !read; ++i) {
        std::memcpy(unit, GetIncListConfirmedData(), sizeof unit);
        read = ReadBackList(&image) && DecodeInclusionListImage(&image, unit) == 0;
    }
    if (!read) return NoReply(what);
    DiffInclusionList(GetIncListTempData(), unit, DIFF_ASCII, &diff);
    if (diff.count == 0) {
        Log(" %s verified in KMX", what);
        return VERIFY_AGREES;
    }
    TellListDiffers();
    TakeUnitListKeepingEdits(unit);
    return Differs(what, kEditsUnsent);
}
