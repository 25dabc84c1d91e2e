#include "transfer/FlashDownload.h"

void InitDownloadController(void) {}
void CloseDownloadController(void) {}
