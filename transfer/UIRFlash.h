// Hardware transfer controller: every job that sends settings to the unit
// runs under it, on the modal hardware control panel, one step per tick of
// the panel's connect-interval timer.
#pragma once

#include <cstdint>

#include "settings/TransferJobs.h"

enum LinkMode { LINK_SEARCHING = 0, LINK_LOADING_OVERLAY = 1, LINK_READY = 2, LINK_PROGRAMMING = 3 };

// Registers the module's callbacks and handlers with the modules below
// (start-up): every sentence the dispatch takes ends a link (ResetLinkMode),
// and the connection panel's link LED asks whether the link is ready. The
// jobs' owners register them in settings/TransferJobs; the controller
// starts those, and only those.
void RegisterUIRFlash(void);
void InitFlashController(void);
void CloseFlashController(void);

// Where a job's outcome is told: when its panel closes, the handler hears
// the job's type and whether it succeeded (1) as the panel's success light
// showed it at the close, or not (0: refused, unacknowledged, closed by the
// user). Every check a job makes before it calls itself a success (the
// acknowledgement today, a read-back of what the unit holds once a job
// verifies) is in this outcome; `quaydesk --batch` judges its sends by it.
void SetTransferEndedHandler(void (*handler)(TransferDataType type, int succeeded));

// A job that failed, or whose read-back differs, leaves its panel up with
// the reason in red until the user closes it (Close or the close box): 1
// while it does. The job has ended; FlashControllerActive() is 0.
int FlashPanelKept(void);
// The last job's outcome ("Port Configuration sent and verified in the
// unit", "Not verified: the unit holds Duplicate deletion on") and its age
// in ms; nullptr before the first job ends.
const char *GetLastJobOutcome(uint32_t *ageMs);

// Starts a job of the given type; ignored while a job runs, refused (with
// " Data type error has occurred.") for a type nobody registered.
void EnableFlashController(int type);
void DisableFlashController(void);
TransferDataType GetFlashDataType(void);

LinkMode GetLinkMode(void);
void ResetLinkMode(void);  // every sentence taken from the receive ring ends a link

void UpdateFlashPanelConfig(void);
void ConnectToKMXBootloader(void);
// Sends the job's data: 1 when the unit accepted it and, while sends are
// verified (GetVerifySends), its read-back agrees with what was sent;
// VERIFY_DIFFERS or VERIFY_NO_REPLY when the read-back does not (the edits
// then stay unsent), else the sending routine's own failure. The success
// flag, and with it the job's success, follows the same outcome.
int ProgramHardwareFlash(void);

int ConnectIntervalTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseFlashPopupCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
