#include "transfer/UIRFlash.h"

// No transfer job exists yet, so none is ever active.
void InitFlashController(void) {}
void CloseFlashController(void) {}
int FlashControllerActive(void) { return 0; }
