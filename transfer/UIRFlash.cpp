#include "transfer/UIRFlash.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/Comms.h"
#include "link/LinkEvents.h"
#include "link/ReplyWait.h"
#include "link/Timers.h"
#include "transfer/FlashDownload.h"
#include "transfer/FlashFileHandler.h"

namespace {

TransferDataType dataType = TRANSFER_NONE;
LinkMode linkMode = LINK_SEARCHING;
int success;
int successTicks;
// The unit acknowledged the job's data; success waits for the read-back.
int accepted;
// The read-back step as the panel shows it.
enum VerifyStep { VERIFY_STEP_NONE, VERIFY_STEP_RUNNING, VERIFY_STEP_AGREED, VERIFY_STEP_OFF };
VerifyStep verifyStep;
// The toolkit runs timer ticks inside a step (its reply waits let events
// run), so the link-mode test alone would let a nested tick start a second
// step. While a step runs it owns the link mode: a sentence dispatched inside
// its reply waits does not reset it, and a Close pressed meanwhile is kept
// for the moment the step returns.
bool stepRunning;
bool closeRequested;
// Each job has its own number: a step credits its outcome only to the job
// that started it.
unsigned jobNumber;
// The unit the job was asked for. A KMX-B left in its bootloader by an
// aborted job sends no status and is forgotten, but the job starts in that
// bootloader: while no unit is identified, the job goes on with this one.
HardwareInfo requestedUnit;
void (*jobEnded)(TransferDataType type, int succeeded);

const HardwareInfo *JobUnit(void) {
    const HardwareInfo *live = GetHardwareInfo();
    return live->productId != NO_PRODUCT ? live : &requestedUnit;
}

// A job that failed, or whose read-back differs, leaves its panel up with
// the reason until the user closes it; the job itself has ended.
bool panelKept;
bool keptAccepted;
// The last job's outcome, as its panel and the status line tell it.
char outcomeText[400];
int outcomeFailed;
uint32_t outcomeStamp;
bool outcomeKnown;

const char *JobName(TransferDataType type) {
    const TransferJob *job = FindTransferJob(type);
    return job != nullptr ? job->name : "data";
}

// Why a send the unit did not take failed, from its sending routine's result.
void TellSendFailure(TransferDataType type, int result) {
    const TransferJob *job = FindTransferJob(type);
    const char *why = nullptr;
    if (GetPortNumber(0) == 0)
        why = "the serial port was lost during the send";
    else if (job != nullptr && job->whyNotSent != nullptr)
        why = job->whyNotSent(result, JobUnit());
    if (why == nullptr) why = "the unit did not acknowledge it";
    std::snprintf(outcomeText, sizeof outcomeText, "Failed: %s not sent, %s", JobName(type), why);
}

void ShowOutcome(void) {
    SetCtrlVal(_Flash, FLASH_OUTCOME, outcomeFailed ? outcomeText : "");
    SetCtrlAttribute(_Flash, FLASH_OUTCOME, ATTR_TEXT_COLOR, VAL_RED);
    SetCtrlAttribute(_Flash, FLASH_OUTCOME, ATTR_VISIBLE, outcomeFailed ? 1 : 0);
    // The panel grows to the reason's lines instead of squeezing its lights.
    int width = 0;
    if (outcomeFailed && IsPanelBuilt(_Flash) && GetPanelAttribute(_Flash, ATTR_WIDTH, &width) == 0 && width > 0)
        SetPanelAttribute(_Flash, ATTR_WIDTH, width);
}

void RecordOutcome(int failed) {
    outcomeFailed = failed;
    outcomeKnown = true;
    outcomeStamp = GetMilliseconds();
    ShowOutcome();
}

void SetLed(int control, int on) { SetCtrlVal(_Flash, control, on ? 1 : 0); }

void ShowJobPanel(const char *title, int showProgCount) {
    SetPanelAttribute(_Flash, ATTR_TITLE, title);
    SetCtrlAttribute(_Flash, FLASH_PROG_COUNT, ATTR_VISIBLE, showProgCount);
}

// Only an inclusion list can go through the bootloader, and not to every
// product. Every other job talks to the running firmware, so a link mode
// dropped to 0 by a sentence dispatched before its first tick must not send
// it looking for one.
bool UsesBootloader(void) {
    const TransferJob *job = FindTransferJob(dataType);
    return job != nullptr && job->usesBootloader != nullptr && job->usesBootloader(JobUnit()) != 0;
}

// The job's panel goes up once the job's first bytes are on their way, or
// after its first tick when that sent none: showing a window costs the
// better part of a millisecond, which the first line need not wait for.
// A pop-up that came up first keeps the top; the panel follows on a later
// tick, when it has gone.
bool panelDue = false;

void PresentJobPanel(void) {
    if (!panelDue || dataType == TRANSFER_NONE || ModalWindowUp()) return;
    panelDue = false;
    InstallPopup(_Flash);
}

void OnByteSent(int, int, const char *) {
    if (panelDue) PresentJobPanel();
}

// The job's first tick comes with the first events after the press rather
// than at the timer's next beat, up to a whole interval later. A job that
// ended meanwhile, or whose timer was stopped, is not stepped.
void FirstTick(void *job) {
    int enabled = 0;
    GetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED, &enabled);
    if (enabled == 1 && reinterpret_cast<uintptr_t>(job) == jobNumber)
        ConnectIntervalTimerCallback(_Flash, FLASH_CONNECT_INTERVAL_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    PresentJobPanel();
}

// What follows the unit's acknowledgement before anything else (the port
// reopened at a new rate), and what a success commits.
void Acknowledged(const TransferJob *job) {
    if (job != nullptr && job->acknowledged != nullptr) job->acknowledged();
}

void Commit(const TransferJob *job) {
    if (job != nullptr && job->commit != nullptr) job->commit();
}

int VerifyJobData(const TransferJob *job) {
    return job != nullptr && job->verify != nullptr ? job->verify(JobUnit()) : VERIFY_AGREES;
}

void OnSentenceTaken(int, int, const char *) { ResetLinkMode(); }

int LinkReady(void) { return linkMode >= LINK_READY ? 1 : 0; }

}  // namespace

namespace {

int RefuseWithoutProgramOverlay(void) {
    if (_ProgramOverlayDataValid != 1) AddToConnStatusBox(" Programming Overlay program not valid.");
    return RefuseWithoutOverlay(PROGRAM_OVERLAY);
}

}  // namespace

void RegisterUIRFlash(void) {
    SetTransferJobStarter(EnableFlashController);
    SetProgrammingOverlayCheck(RefuseWithoutProgramOverlay);
    REGISTER_CONTROL_CALLBACK(ConnectIntervalTimerCallback);
    REGISTER_CONTROL_CALLBACK(CloseFlashPopupCallback);
    AddLinkHandler(LINK_SENTENCE_TAKEN, OnSentenceTaken);
    AddLinkHandler(LINK_BYTE_SENT, OnByteSent);
    SetLinkReadyQuery(LinkReady);
}

void InitFlashController(void) {
    DisableFlashController();
    linkMode = LINK_SEARCHING;
}

void CloseFlashController(void) {}

TransferDataType GetFlashDataType(void) { return dataType; }

void EnableFlashController(int type) {
    if (dataType != TRANSFER_NONE) return;
    const TransferJob *job = FindTransferJob(type);
    if (job == nullptr) {
        AddToConnStatusBox(" Data type error has occurred.");
        return;
    }
    if (panelKept) {
        // The last job's reason gives way to this job.
        panelKept = false;
        panelDue = false;
        HidePanel(_Flash);
    }
    outcomeFailed = 0;
    ShowOutcome();
    dataType = static_cast<TransferDataType>(type);
    ++jobNumber;
    // A success or a Close left over from an earlier job is not this one's.
    success = 0;
    successTicks = 0;
    accepted = 0;
    verifyStep = VERIFY_STEP_NONE;
    closeRequested = false;
    requestedUnit = *GetLastIdentifiedHardwareInfo();
    SetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED, 1);
    const char *productLine = job->productLine != nullptr ? job->productLine(JobUnit()) : nullptr;
    if (productLine != nullptr) AddToConnStatusBox(productLine);
    // A bootloader job starts from the mode a finished job left: 0.
    if (!UsesBootloader()) linkMode = LINK_READY;
    AddToConnStatusBox(job->startLine);
    ShowJobPanel(job->panelTitle, job->showProgCount);
    UpdateFlashPanelConfig();
    panelDue = true;
    SetWindowVisible(WINDOW_FLASH, 1);
    PostDeferredCall(FirstTick, reinterpret_cast<void *>(static_cast<uintptr_t>(jobNumber)));
}

void SetTransferEndedHandler(void (*handler)(TransferDataType type, int succeeded)) { jobEnded = handler; }

namespace {

// Ends the job. A failed one keeps its panel up, with the reason, for the
// user to close; the port and the unit are free again meanwhile.
void EndJob(bool keepPanel) {
    // The job's outcome is what its panel shows as it closes.
    const TransferDataType ended = dataType;
    const int succeeded = success == 1 ? 1 : 0;
    // A kept panel still shows that the unit acknowledged the data.
    keptAccepted = keepPanel && accepted;
    keepPanel = keepPanel && !panelDue;
    SetCtrlAttribute(_Flash, FLASH_CONNECT_INTERVAL_TIMER, ATTR_ENABLED, 0);
    SetFlashProgressBar(0, 100);
    dataType = TRANSFER_NONE;
    panelDue = false;
    success = 0;
    successTicks = 0;
    accepted = 0;
    verifyStep = VERIFY_STEP_NONE;
    closeRequested = false;
    UpdateFlashPanelConfig();
    // A panel that never went up (a pop-up kept the top all along) is not
    // put up now: the status line tells the outcome.
    if (keepPanel && FlashControllerActive() == 1) {
        panelKept = true;
        SetWindowVisible(WINDOW_FLASH, 0);
    } else if (FlashControllerActive() == 1 || panelKept) {
        // Our own panel, not whichever pop-up is on top: an error report
        // raised during the job stays up for the user to read.
        panelDue = false;
        panelKept = false;
        HidePanel(_Flash);
        SetWindowVisible(WINDOW_FLASH, 0);
    }
    if (ended != TRANSFER_NONE && jobEnded != nullptr) jobEnded(ended, succeeded);
}

void EndFailedJob(void) {
    RecordOutcome(1);
    EndJob(true);
}

}  // namespace

void DisableFlashController(void) { EndJob(false); }

int FlashPanelKept(void) { return panelKept ? 1 : 0; }

const char *GetLastJobOutcome(uint32_t *ageMs) {
    if (!outcomeKnown) return nullptr;
    if (ageMs) *ageMs = CalcTimeDifference(outcomeStamp);
    return outcomeText;
}

LinkMode GetLinkMode(void) { return linkMode; }

void ResetLinkMode(void) {
    if (!stepRunning) linkMode = LINK_SEARCHING;
}

void UpdateFlashPanelConfig(void) {
    SetLed(FLASH_OVERLAY_LED, linkMode == LINK_LOADING_OVERLAY);
    SetLed(FLASH_READY_LED, linkMode == LINK_READY || linkMode == LINK_PROGRAMMING);
    SetLed(FLASH_PROGRAMMING_LED, linkMode == LINK_PROGRAMMING);
    if (linkMode == LINK_SEARCHING) SetCtrlVal(_Flash, FLASH_PROG_COUNT, GetIncListProgCount());
    SetLed(FLASH_SUCCESS_LED, success || accepted || (panelKept && keptAccepted));
    SetLed(FLASH_VERIFY_LED, verifyStep == VERIFY_STEP_AGREED);
    const char *caption = verifyStep == VERIFY_STEP_RUNNING ? "Reading back from the unit..."
                          : verifyStep == VERIFY_STEP_OFF   ? "Not read back (verification off)"
                                                            : "Verified in the unit";
    SetCtrlVal(_Flash, FLASH_VERIFY_CAPTION, caption);
}

void ConnectToKMXBootloader(void) {
    if (_ProgramOverlayDataValid != 1) {
        // Nothing valid to load: the unit is not knocked into its bootloader,
        // where it would stop combining, for an overlay that cannot follow.
        linkMode = LINK_SEARCHING;
        AddToConnStatusBox(" Programming Overlay program not valid. Link reset");
    } else if (StartBootLoader() <= 0) {
        linkMode = LINK_SEARCHING;
    } else {
        linkMode = LINK_LOADING_OVERLAY;
        UpdateFlashPanelConfig();
        linkMode = TransferHandler(TRANSFER_PROGRAM_OVERLAY) == 1 ? LINK_READY : LINK_SEARCHING;
    }
    UpdateFlashPanelConfig();
}

int ProgramHardwareFlash(void) {
    linkMode = LINK_PROGRAMMING;
    UpdateFlashPanelConfig();
    const unsigned job = jobNumber;
    const TransferDataType type = dataType;
    const TransferJob *jobRow = FindTransferJob(type);
    int result = jobRow != nullptr ? jobRow->send(JobUnit()) : 0;
    // Data for the unit's bootloader goes as download lines, through the
    // Programming Overlay the job's first step loaded.
    if (result == JOB_DOWNLOAD_LINES && job == jobNumber) result = TransferHandler(type);
    if (job != jobNumber) {
        // The job ended while its data was on the way: nothing is credited
        // to it, nor to a job started since.
        return 0;
    }
    const int verify = GetVerifySends();
    if (result == 1 && !verify) {
        success = 1;
        linkMode = LINK_SEARCHING;
        verifyStep = VERIFY_STEP_OFF;
        std::snprintf(outcomeText, sizeof outcomeText, "%s sent (not read back)", JobName(type));
        RecordOutcome(0);
        Commit(jobRow);
        if (jobRow->acknowledged != nullptr) {
            // The success LED shows during what follows the acknowledgement.
            UpdateFlashPanelConfig();
            Acknowledged(jobRow);
        }
    } else if (result == 1) {
        // Acknowledged; the job's outcome is the read-back's, which comes
        // after every wait of the send itself (the reopen included).
        accepted = 1;
        UpdateFlashPanelConfig();
        Acknowledged(jobRow);
        verifyStep = VERIFY_STEP_RUNNING;
        UpdateFlashPanelConfig();
        ProcessDrawEvents();
        result = VerifyJobData(jobRow);
        if (job != jobNumber) return 0;
        if (result == VERIFY_AGREES) {
            verifyStep = VERIFY_STEP_AGREED;
            success = 1;
            linkMode = LINK_SEARCHING;
            Commit(jobRow);
            std::snprintf(outcomeText, sizeof outcomeText, "%s sent and verified in the unit", JobName(type));
            RecordOutcome(0);
        } else {
            success = 0;
            linkMode = LINK_SEARCHING;
            std::snprintf(outcomeText, sizeof outcomeText, "%s", GetVerifyFailureText());
            verifyStep = VERIFY_STEP_NONE;
            EndFailedJob();
        }
    } else {
        success = 0;
        linkMode = LINK_SEARCHING;
        TellSendFailure(type, result);
        EndFailedJob();
    }
    UpdateFlashPanelConfig();
    return result;
}

int ConnectIntervalTimerCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    // A tick that comes after the job ended (its panel may still tell why
    // it failed) has nothing to do.
    if (dataType == TRANSFER_NONE) return 0;
    // A tick inside a running step, or inside a session request's reply
    // wait (the send button works while one runs), would start a second
    // reader of the port: the step starts on a later tick.
    if (stepRunning || ReplyWaitActive()) return 0;
    stepRunning = true;
    if (success == 1) {
        if (++successTicks >= 2) {
            linkMode = LINK_SEARCHING;
            DisableFlashController();
        }
    } else {
        if (linkMode == LINK_SEARCHING) {
            if (UsesBootloader())
                ConnectToKMXBootloader();
            else
                linkMode = LINK_READY;
        }
        if (linkMode == LINK_READY) ProgramHardwareFlash();
        ProcessSystemEvents();
        successTicks = 0;
    }
    stepRunning = false;
    PresentJobPanel();
    // A Close pressed during the step counts now that the step is over: a
    // job that succeeded closes by itself, one that failed has closed.
    if (closeRequested) {
        closeRequested = false;
        if (success == 0 && linkMode == LINK_SEARCHING) DisableFlashController();
    }
    return 0;
}

int CloseFlashPopupCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (panelKept && dataType == TRANSFER_NONE) {
        DisableFlashController();
    } else if (stepRunning) {
        closeRequested = true;
    } else if (linkMode == LINK_SEARCHING) {
        if (dataType != TRANSFER_NONE && success == 0) {
            std::snprintf(outcomeText, sizeof outcomeText, "Closed: %s not sent", JobName(dataType));
            RecordOutcome(1);
        }
        DisableFlashController();
    }
    return 0;
}
