#include "transfer/UIRFlash.h"

#include "app/Panels.h"
#include "app/Toolkit.h"
#include "app/UIRMain.h"
#include "hardware/UIRHardware.h"
#include "transfer/FlashDownload.h"
#include "transfer/FlashFileHandler.h"

// No transfer job exists yet, so none is ever active.
void InitFlashController(void) {}
void CloseFlashController(void) {}
int FlashControllerActive(void) { return 0; }

namespace {
LinkMode linkMode = LINK_SEARCHING;
}

LinkMode GetLinkMode(void) { return linkMode; }
void ResetLinkMode(void) { linkMode = LINK_SEARCHING; }

void SetFlashProgressBar(int value, int max) {
    // A one-line download passes a maximum of 0: it is complete at once.
    int bar = max > 0 ? static_cast<int>(static_cast<long long>(value) * 290 / max) : 290;
    if (bar < 0) bar = 0;
    if (bar > 290) bar = 290;
    SetCtrlVal(_Flash, FLASH_PROGRESS, bar);
}

// The LEDs of the link mode only; the success LED belongs to the job.
void UpdateFlashPanelConfig(void) {
    SetCtrlVal(_Flash, FLASH_OVERLAY_LED, linkMode == LINK_LOADING_OVERLAY ? 1 : 0);
    SetCtrlVal(_Flash, FLASH_READY_LED, linkMode >= LINK_READY ? 1 : 0);
    SetCtrlVal(_Flash, FLASH_PROGRAMMING_LED, linkMode == LINK_PROGRAMMING ? 1 : 0);
    if (linkMode == LINK_SEARCHING) SetCtrlVal(_Flash, FLASH_PROG_COUNT, GetIncListProgCount());
}

void ConnectToKMXBootloader(void) {
    if (StartBootLoader() <= 0) {
        linkMode = LINK_SEARCHING;
    } else if (_ProgramOverlayDataValid != 1) {
        // The bootloader runs, but there is nothing sound to load into it.
        linkMode = LINK_SEARCHING;
        AddToConnStatusBox(" Programming Overlay program not valid. Link reset");
    } else {
        linkMode = LINK_LOADING_OVERLAY;
        UpdateFlashPanelConfig();
        linkMode = TransferHandler(DOWNLOAD_PROGRAM_OVERLAY) == 1 ? LINK_READY : LINK_SEARCHING;
    }
    UpdateFlashPanelConfig();
}
