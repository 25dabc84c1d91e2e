#include "transfer/FlashFileHandler.h"

void InitFlashFileHandler(void) {}
void CloseFlashFileHandler(void) {}
