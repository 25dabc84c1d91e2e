// Overlay images.
#pragma once

void InitFlashFileHandler(void);
void CloseFlashFileHandler(void);

// 1 when the embedded Programming Overlay image parsed into valid lines.
extern int _ProgramOverlayDataValid;
