// Hardware memory test.
#pragma once

void InitTestController(void);
void CloseTestController(void);
int GetTestHardwareActive(void);

struct SentenceFields;
void StoreResultSentenceToFile(const SentenceFields *fields);
void PutMemoryTestResultsToUIR(int box, const SentenceFields *fields);
