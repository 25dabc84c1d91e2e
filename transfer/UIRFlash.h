// Hardware transfer controller.
#pragma once

void InitFlashController(void);
void CloseFlashController(void);
int FlashControllerActive(void);  // 1 while a transfer job's panel is shown

enum LinkMode { LINK_SEARCHING = 0, LINK_LOADING_OVERLAY = 1, LINK_READY = 2, LINK_PROGRAMMING = 3 };
LinkMode GetLinkMode(void);
void ResetLinkMode(void);  // every sentence taken from the receive ring ends a link

enum TransferDataType {
    TRANSFER_PROGRAM_OVERLAY = 0,
    TRANSFER_MEMTEST_OVERLAY = 1,
    TRANSFER_INCLUSION_LIST = 2,
    TRANSFER_PORT_CONFIG = 3,
    TRANSFER_MODE_ID = 4,
    TRANSFER_NONE = 5,
};
// Starts a job sending the given data to the unit; ignored while one runs.
void EnableFlashController(int type);
// The job panel's progress bar at value out of max.
void SetFlashProgressBar(int value, int max);
