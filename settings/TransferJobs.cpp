/*
 * Holds the table of send jobs and the steps the sends share. Owners register a row by type;
 * StartTransferJob finds it and passes the type to the starter, so both must be set up before a
 * job can run. Other modules plug in their queries as function pointers, and each has its own
 * answer for when none is set. The remaining functions ask the user before a send, carry out an
 * acknowledged one and draw its progress.
 */
#include "settings/TransferJobs.h"

#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "link/BufferHandler.h"
#include "link/Comms.h"
#include "link/ReplyWait.h"
#include "settings/SettingsDiff.h"

namespace {

// One row per job type; the types below TRANSFER_INCLUSION_LIST name
// download images and TRANSFER_NONE no job.
TransferJob jobs[TRANSFER_NONE];
bool registered[TRANSFER_NONE];
void (*starter)(int type);
int (*memoryTestActive)(void);
int (*overlayCheck)(void);
int verifySends = 1;
// Written from outside through VerifyFailureBuffer and read through GetVerifyFailureText; the text
// stays until it is overwritten.
char verifyFailure[VERIFY_FAILURE_SIZE];

bool IsJobType(int type) { return type >= TRANSFER_INCLUSION_LIST && type < TRANSFER_NONE; }

}  // namespace

int RegisterTransferJob(const TransferJob &job) {
    // The type is tested first because it indexes registered. A second job of the same type is
    // refused and the first stays.
    if (!IsJobType(job.type) || registered[job.type] || job.name == nullptr || job.send == nullptr) return -1;
    jobs[job.type] = job;
    registered[job.type] = true;
    return 0;
}

const TransferJob *FindTransferJob(int type) { return IsJobType(type) && registered[type] ? &jobs[type] : nullptr; }

void SetTransferJobStarter(void (*start)(int type)) { starter = start; }

int StartTransferJob(int type) {
    if (FindTransferJob(type) == nullptr || starter == nullptr) return -1;
    starter(type);
    return 0;
}

int FlashControllerActive(void) { return GetWindowVisible(WINDOW_FLASH); }

void SetMemoryTestActiveQuery(int (*query)(void)) { memoryTestActive = query; }

// Without a query the test counts as not active.
int MemoryTestActive(void) { return memoryTestActive != nullptr && memoryTestActive() != 0 ? 1 : 0; }

void SetProgrammingOverlayCheck(int (*refuse)(void)) { overlayCheck = refuse; }

// The opposite default: without a check the answer is 1, refuse.
int RefuseWithoutProgrammingOverlay(void) { return overlayCheck == nullptr || overlayCheck() != 0 ? 1 : 0; }

int GetVerifySends(void) { return verifySends; }

void SetVerifySends(int on) { verifySends = on ? 1 : 0; }

const char *GetVerifyFailureText(void) { return verifyFailure; }

char *VerifyFailureBuffer(void) { return verifyFailure; }

int RefuseSendWithoutPort(const char *title) {
    // Port number 0 means that no port is open.
    if (GetPortNumber(0) != 0) return 0;
    MessagePopup(title,
                 "No serial port open: nothing was sent.\n\nOpen the unit's serial port (Comms menu), then send "
                 "again.");
    return 1;
}

int AskToSendChanges(const char *title, const char *what, const SettingsDiff *diff) {
    // Static because it takes 13000 bytes, much for a stack. The 200 extra bytes are for the
    // heading, indents, line feeds and closing question.
    static char text[DIFF_MAX_LINES * DIFF_LINE_SIZE + 200];
    int n = std::snprintf(text, sizeof text, "The send changes the unit's %s:\n\n", what);
    // n is the offset where the lines start, so it must lie inside the buffer; after a failed or
    // cut heading they start at 0.
    if (n < 0 || n >= static_cast<int>(sizeof text)) n = 0;
    JoinDiffLines(diff, "  ", text + n, static_cast<int>(sizeof text) - n);
    size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, "\n\nSend to the unit?");
    return SendChangesPopup(title, text);
}

// Returns 0 when the user declines, 1 when listed changes were confirmed, and 2 when the user
// agreed without such a list, either because the unit was not read or because nothing differs.
int AskBeforeSend(const char *title, const char *what, const char *unread, int unitRead, const SettingsDiff *diff) {
    static char text[400];
    // Comes before any use of diff, which has no meaning until the unit's settings are read.
    if (unitRead == 0) {
        std::snprintf(text, sizeof text, "%s\n\nSend to the unit?", unread);
        return SendChangesPopup(title, text) == 1 ? 2 : 0;
    }
    if (diff->count == 0) {
        std::snprintf(text, sizeof text,
                      "No change to the %s settings has been detected.\nDownloading these settings may not change "
                      "the operation of\nthe attached hardware.\n\nWould you still like to send these %s settings?",
                      what, what);
        return ConfirmPopup(title, text) == 1 ? 2 : 0;
    }
    return AskToSendChanges(title, what, diff) == 1 ? 1 : 0;
}

int SendAndAwaitAck(const AckedSend &send) {
    char body[160];
    std::snprintf(body, sizeof body, "%s", send.body);
    PutFullTxStringDirect(body);
    // A negative bar means there is no job panel to draw on.
    if (send.bar >= 0) SetFlashProgressBar(send.bar, 100);
    ProcessSystemEvents();
    int r = WaitForText(send.ack, send.timeoutMs);
    // Without a job panel the tick's work inside the wait is let finish
    // before the outcome is told; with one the outcome is logged before the
    // bar is drawn, which can take a while.
    if (send.bar < 0) ProcessSystemEvents();
    // A result of -1 gets its own line only if the caller gave one; otherwise it is logged as not
    // acknowledged.
    const char *line = r == 1 ? send.acknowledged : r == -1 && send.portLost ? send.portLost : send.notAcknowledged;
    AddToConnStatusBox(line);
    if (send.bar >= 0) {
        SetFlashProgressBar(100, 100);
        ProcessDrawEvents();
    }
    return r;
}

void SetFlashProgressBar(int value, int max) {
    // A one-line download passes a maximum of 0 once its line is through.
    int64_t full = FLASH_PROGRESS_STEPS;
    // A maximum of 0 shows a full bar and avoids dividing by zero. The product is taken in 64
    // bits, so a large value does not overflow; 50 of 100 gives half the steps.
    int64_t bar = max > 0 ? static_cast<int64_t>(value) * full / max : full;
    SetCtrlVal(_Flash, FLASH_PROGRESS, static_cast<int>(bar));
}
