// Hardware transfer controller.
#pragma once

void InitFlashController(void);
void CloseFlashController(void);
int FlashControllerActive(void);  // 1 while a transfer job's panel is shown

enum LinkMode { LINK_SEARCHING = 0, LINK_LOADING_OVERLAY = 1, LINK_READY = 2, LINK_PROGRAMMING = 3 };
LinkMode GetLinkMode(void);
void ResetLinkMode(void);  // every sentence taken from the receive ring ends a link

// Progress bar of the hardware control panel: value × 290 / max.
void SetFlashProgressBar(int value, int max);
// The panel's LEDs from the link mode.
void UpdateFlashPanelConfig(void);
// One bootloader connection attempt, then the Programming Overlay download:
// link mode 2 when the overlay runs, else 0.
void ConnectToKMXBootloader(void);
