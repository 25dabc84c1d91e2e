#include "settings/UnitRead.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/LinkEvents.h"
#include "link/ReplyWait.h"
#include "link/Timers.h"
#include "settings/InclusionReadBack.h"
#include "settings/SpoolFile.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"

namespace {

enum ReadStep { READ_NONE, READ_CONFIG, READ_MODE, READ_LIST, READ_DONE };

enum {
    // The unit's information comes in more than one sentence: the first
    // request waits until it is through, and each next one a moment after
    // the answer before it, so the requests never crowd the unit's traffic.
    PACE_MS = 300,
    ANSWER_MS = 2000,  // time for an answer
    TRIES = 2,
};

ReadStep step = READ_NONE;
int asked;           // the step's request has gone out
int tries;           // requests of this step that went unanswered
uint32_t stepTime;   // when the step began or its request was last renewed
uint32_t askedTime;  // when the request went out or its answer last moved on
int startedForUnit;  // a read was begun for the unit identified now
int readOk[READ_DONE];
int listPosition;   // how far the lists' answer had come
int listPageShown;  // the Inclusion List page is the one shown

const char *StepName(int s) {
    switch (s) {
        case READ_CONFIG: return "Port Config";
        case READ_MODE: return "operating mode";
        case READ_LIST: return "Inclusion List";
        default: return "";
    }
}

int UnitHasMode(void) {
    const HardwareInfo *info = GetHardwareInfo();
    return FirmwareReaches(info->firmwareVersionNumber, ProductRules(info->productId).modeFirmware) ? 1 : 0;
}

// What the step asks for is known already, or the unit has no such thing.
int StepNeedless(int s) {
    switch (s) {
        case READ_CONFIG: return PortConfigReadFromUnit();
        case READ_MODE: return !UnitHasMode() || GetModeID() != MODE_INVALID;
        // The lists are read once their page is looked at (see
        // SetInclusionPageShown).
        case READ_LIST: return !listPageShown || InclusionListReadFromUnit() || !InclusionListCompatible();
        default: return 1;
    }
}

void LogRead(void) {
    char read[96] = "", missed[96] = "";
    for (int s = READ_CONFIG; s < READ_DONE; ++s) {
        if (readOk[s] == 0) continue;
        char *to = readOk[s] > 0 ? read : missed;
        size_t used = std::strlen(to);
        std::snprintf(to + used, sizeof read - used, "%s%s", used ? ", " : "", StepName(s));
    }
    char line[240];
    if (read[0]) {
        std::snprintf(line, sizeof line, " Unit's settings read: %s", read);
        AddToConnStatusBox(line);
    }
    if (missed[0]) {
        std::snprintf(line, sizeof line, " Unit's settings not read (no answer): %s", missed);
        AddToConnStatusBox(line);
    }
}

void BeginStep(int s) {
    step = static_cast<ReadStep>(s);
    asked = 0;
    tries = 0;
    stepTime = GetMilliseconds();
    if (step == READ_DONE) LogRead();
}

void EndStep(int outcome) {
    readOk[step] = outcome;
    BeginStep(step + 1);
}

void Ask(void) {
    switch (step) {
        case READ_CONFIG: RequestUnitPortConfig(0); break;
        case READ_MODE: {
            char body[16] = "PQVRRHI";
            PutFullTxString(body);
            break;
        }
        case READ_LIST: RequestUnitInclusionList(0); break;
        default: return;
    }
    asked = 1;
    askedTime = GetMilliseconds();
    listPosition = GetIncListReceivePosition();
}

// 1 answered and taken, 0 not yet.
int Answer(void) {
    switch (step) {
        case READ_CONFIG: return PortConfigReadFromUnit() ? 1 : 0;
        case READ_MODE: return GetModeID() != MODE_INVALID ? 1 : 0;
        case READ_LIST: return InclusionListReadFromUnit();
        default: return 0;
    }
}

// The port was opened afresh or the unit forgotten: what it holds is read
// again once it is identified.
void Forget(void) {
    startedForUnit = 0;
    step = READ_NONE;
    MarkPortConfigUnread();
    MarkInclusionListUnread();
}

void OnBuffersEmptied(int, int, const char *) { Forget(); }

void LogIdentified(void) {
    const HardwareInfo *info = GetHardwareInfo();
    char model[sizeof info->productName + 16];
    std::snprintf(model, sizeof model, "%s", info->productName);
    if (char *bracket = std::strstr(model, " (")) *bracket = 0;
    if (model[0] == 0) std::snprintf(model, sizeof model, "product %d", static_cast<int>(info->productId));
    char line[200];
    std::snprintf(line, sizeof line, " Unit identified: %s, firmware %s, serial number %s", model,
                  info->firmwareVersion[0] ? info->firmwareVersion : "unknown", info->serialNumber);
    AddToConnStatusBox(line);
}

void OnUnitIdentified(int) {
    // Every information sentence identifies the unit again; one read a unit.
    if (startedForUnit) return;
    startedForUnit = 1;
    LogIdentified();
    MarkPortConfigUnread();
    MarkInclusionListUnread();
    for (int &r : readOk) r = 0;
    BeginStep(READ_CONFIG);
}

void OnDispatchDone(int, int, const char *) { RunUnitRead(); }

}  // namespace

void RegisterUnitRead(void) {
    AddUnitIdentifiedHandler(OnUnitIdentified);
    AddUnitForgottenHandler(Forget);
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
    AddLinkHandler(LINK_DISPATCH_DONE, OnDispatchDone);
}

void SetInclusionPageShown(int shown) {
    listPageShown = shown ? 1 : 0;
    // The read of the unit is over: the lists are read now, on their own.
    if (listPageShown && step == READ_DONE && GetHardwareDetection() == 1 && !InclusionListReadFromUnit() &&
        InclusionListCompatible()) {
        for (int &r : readOk) r = 0;  // its log line names the lists alone
        step = READ_LIST;
        asked = 0;
        tries = 0;
        stepTime = GetMilliseconds();
    }
}

int UnitReadPending(void) { return step > READ_NONE && step < READ_DONE && GetHardwareDetection() == 1 ? 1 : 0; }

void RunUnitRead(void) {
    if (step == READ_NONE || step == READ_DONE) return;
    // A played session's unit is a recording: it is not asked anything.
    if (GetHardwareDetection() != 1 || GetPortNumber(0) == 0 || GetPlayNMEAFileStatus() != 0) return;
    uint32_t now = GetMilliseconds();
    if (FlashControllerActive() != 0 || ReplyWaitActive() != 0 || MemoryTestActive() != 0) {
        // The link is someone else's: an answer now would not be ours. The
        // request goes out again once the link is free.
        asked = 0;
        stepTime = now;
        return;
    }
    if (!asked) {
        if (StepNeedless(step)) {
            // Known already (read meanwhile, or with the information), or
            // nothing this unit has.
            EndStep(step == READ_CONFIG || (step == READ_MODE && UnitHasMode()) ||
                            (step == READ_LIST && InclusionListReadFromUnit())
                        ? 1
                        : 0);
            return;
        }
        if (now - stepTime < PACE_MS) return;
        Ask();
        return;
    }
    int answer = Answer();
    if (answer > 0) {
        EndStep(1);
        return;
    }
    // The lists come in many sentences: their time runs from the last one.
    if (step == READ_LIST && GetIncListReceivePosition() != listPosition) {
        listPosition = GetIncListReceivePosition();
        askedTime = now;
    }
    if (now - askedTime <= ANSWER_MS) return;
    if (++tries < TRIES) {
        asked = 0;
        stepTime = now;
        return;
    }
    EndStep(-1);
}
