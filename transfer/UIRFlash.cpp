#include "transfer/UIRFlash.h"

// No transfer job exists yet, so none is ever active.
void InitFlashController(void) {}
void CloseFlashController(void) {}
int FlashControllerActive(void) { return 0; }

namespace {
LinkMode linkMode = LINK_SEARCHING;
}

// No job ever connects yet, so the link stays searching.
LinkMode GetLinkMode(void) { return linkMode; }
void ResetLinkMode(void) { linkMode = LINK_SEARCHING; }

// The controller that runs jobs is not built yet: a job request starts
// nothing, and there is no progress bar to move.
void EnableFlashController(int) {}
void SetFlashProgressBar(int, int) {}
