#include "transfer/UIRTest.h"

// No memory test exists yet, so none is ever running.
void InitTestController(void) {}
void CloseTestController(void) {}
int GetTestHardwareActive(void) { return 0; }
