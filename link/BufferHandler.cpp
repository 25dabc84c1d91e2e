#include "link/BufferHandler.h"

// Nothing is stored or sent until the buffers exist.
int PutRxByte(int) { return 0; }
int GetTxByte(void) { return -1; }
void EndSessionPortConfig(void) {}
void SeperateNMEAChannels(void) {}
