// Overlay images.
#pragma once

void InitFlashFileHandler(void);
void CloseFlashFileHandler(void);
