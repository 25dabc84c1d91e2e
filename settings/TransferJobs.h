// The jobs that send settings to the unit, one row each, as their owners
// register them at start-up (the way the owners of the sentence families
// fill the dispatch table): what a job sends, how what the unit then holds
// is read back and compared, and what is committed on success. The transfer
// controller (transfer/UIRFlash) runs every job from its row and knows no
// settings module by name; it registers here how a job is started.
//
// Also here, for the pages below the controller: the question before a
// send, the one step that sends a sentence and awaits its acknowledgement,
// and the job panel's progress bar.
#pragma once

#include <cstdint>

struct HardwareInfo;
struct DownloadLine;
struct SettingsDiff;

enum TransferDataType : int {
    TRANSFER_PROGRAM_OVERLAY = 0,  // the two overlays name download images, not jobs
    TRANSFER_MEMTEST_OVERLAY = 1,
    TRANSFER_INCLUSION_LIST = 2,
    TRANSFER_PORT_CONFIG = 3,
    TRANSFER_MODE_ID = 4,
    TRANSFER_NONE = 5,
};

// A send's result that asks the controller to download the job's lines
// through the unit's bootloader (the Programming Overlay runs there).
enum { JOB_DOWNLOAD_LINES = 2 };

struct TransferJob {
    TransferDataType type;
    const char *name;        // in the job's outcome: "Port Configuration sent and verified in the unit"
    const char *startLine;   // logged as the job starts
    const char *panelTitle;  // the job panel's title
    int showProgCount;       // 1: the panel shows the unit's program count
    // Logged before the start line for the unit the job is for; nullptr or
    // a null line: none.
    const char *(*productLine)(const HardwareInfo *unit);
    // 1 when the job goes through the unit's bootloader, which then first
    // loads the Programming Overlay; nullptr: never.
    int (*usesBootloader)(const HardwareInfo *unit);
    // Sends the edited copy: 1 acknowledged, JOB_DOWNLOAD_LINES (the lines
    // are ready for the bootloader), else the failure.
    int (*send)(const HardwareInfo *unit);
    // The lines a bootloader download sends; nullptr: the job has none.
    DownloadLine *(*downloadLines)(void);
    // After the acknowledgement, before the read-back; nullptr: nothing.
    void (*acknowledged)(void);
    // Reads back what the unit holds and compares it with what was sent:
    // VERIFY_AGREES, VERIFY_NO_REPLY or VERIFY_DIFFERS (with the reason in
    // GetVerifyFailureText); nullptr: the acknowledgement is enough.
    int (*verify)(const HardwareInfo *unit);
    // On success the edited copy becomes the confirmed one; nullptr: nothing.
    void (*commit)(void);
    // Why a send with this result was not taken ("the unit did not
    // acknowledge it" when nullptr or a null text).
    const char *(*whyNotSent)(int result, const HardwareInfo *unit);
};

// 0 taken; -1 refused: a type that is no job, one registered already, or
// a row without a name or a send.
int RegisterTransferJob(const TransferJob &job);
// The registered row of the type, nullptr when nobody registered it.
const TransferJob *FindTransferJob(int type);

// The controller's start of a job (start-up).
void SetTransferJobStarter(void (*start)(int type));
// Starts a registered job through the controller: 0, or -1 when nobody
// registered the type or no controller takes jobs.
int StartTransferJob(int type);
// 1 while a transfer job's panel is shown.
int FlashControllerActive(void);
// The memory test's run, as the transfer layer registers it (start-up):
// 1 while it holds the unit.
void SetMemoryTestActiveQuery(int (*query)(void));
int MemoryTestActive(void);
// A job through the bootloader needs the Programming Overlay: 0 when it is
// valid, else 1 after the user was told (the check the transfer layer
// registers at start-up; refused while none is).
void SetProgrammingOverlayCheck(int (*refuse)(void));
int RefuseWithoutProgrammingOverlay(void);

// 1 (the default): sends are read back; 0: a send ends with its
// acknowledgement.
int GetVerifySends(void);
void SetVerifySends(int on);

enum {
    VERIFY_AGREES = 1,
    VERIFY_NO_REPLY = -50,  // no usable read-back: what the unit holds is not known
    VERIFY_DIFFERS = -51,   // the unit holds something else; the edits stay unsent
    VERIFY_FAILURE_SIZE = 400,
};
// Why the last read-back that did not agree failed, in a line for the
// job's panel ("Not verified: the unit holds Duplicate deletion on"); the
// verifiers write it (VERIFY_FAILURE_SIZE bytes).
const char *GetVerifyFailureText(void);
char *VerifyFailureBuffer(void);

// Before a send job, the one question a page asks. With no serial port
// open: "No serial port open" under the title, and 1 (nothing is to be
// sent); else 0.
int RefuseSendWithoutPort(const char *title);
// What the send changes in the unit (one line each, from the unit's copy
// to the edited one) and whether to send: SendChangesPopup, 1 = Send.
int AskToSendChanges(const char *title, const char *what, const SettingsDiff *diff);
// The question before a send of settings the unit reports (`what`, as in
// "the unit's Port Configuration"): when they were not read (unread is
// the text saying so), whether to send anyway; when nothing changed,
// whether to send the same again; else what changes. 0: not to be sent;
// 1: send the changes; 2: send, though what it changes is not known.
int AskBeforeSend(const char *title, const char *what, const char *unread, int unitRead, const SettingsDiff *diff);

// One sentence sent and its acknowledgement awaited, the outcome logged.
struct AckedSend {
    const char *body;  // the sentence without "$", checksum and line end
    const char *ack;   // the acknowledgement's tag
    uint32_t timeoutMs;
    int bar;                      // the progress bar while it is awaited, 0..100; -1: no bar (no job panel)
    const char *acknowledged;     // log line on the acknowledgement
    const char *notAcknowledged;  // log line without one
    const char *portLost;         // log line when the port went; nullptr: notAcknowledged
};
// WaitForText's result: 1 acknowledged, -1 the port was lost, else none.
int SendAndAwaitAck(const AckedSend &send);

// Width of the job panel's progress bar in steps.
enum { FLASH_PROGRESS_STEPS = 290 };
// Bar := value * 290 / max (truncated); a maximum of 0 or less shows a full bar.
void SetFlashProgressBar(int value, int max);
