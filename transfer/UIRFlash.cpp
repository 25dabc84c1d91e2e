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
