// Hardware transfer controller.
#pragma once

void InitFlashController(void);
void CloseFlashController(void);
int FlashControllerActive(void);  // 1 while a transfer job's panel is shown
