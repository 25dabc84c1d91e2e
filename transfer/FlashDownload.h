// Reply waiting, bootloader protocol and download engine.
#pragma once

void InitDownloadController(void);
void CloseDownloadController(void);
