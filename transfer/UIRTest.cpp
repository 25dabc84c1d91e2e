#include "transfer/UIRTest.h"

// No memory test exists yet, so none is ever running.
void InitTestController(void) {}
void CloseTestController(void) {}
int GetTestHardwareActive(void) { return 0; }

// Without a test no results file is ever open, so there is nothing to store.
void StoreResultSentenceToFile(const SentenceFields *) {}
// The results are not shown until the test page exists.
void PutMemoryTestResultsToUIR(int, const SentenceFields *) {}
