#include "link/Comms.h"

// No serial layer yet: the port stays offline.
int InitialiseComms(void) { return 0; }
void CloseComms(void) {}
int GetPortNumber(int) { return 0; }
int ReadCommsData(int) { return -1; }
int WriteCommsData(int, int) { return -1; }
