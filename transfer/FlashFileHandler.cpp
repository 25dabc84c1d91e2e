#include "transfer/FlashFileHandler.h"

// No overlay image is carried yet, so none is valid.
int _ProgramOverlayDataValid = 0;

void InitFlashFileHandler(void) {}
void CloseFlashFileHandler(void) {}
