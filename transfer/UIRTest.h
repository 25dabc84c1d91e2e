// Hardware memory test.
#pragma once

void InitTestController(void);
void CloseTestController(void);
int GetTestHardwareActive(void);
