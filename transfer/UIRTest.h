// Hardware memory test: the test page of the main panel, the Memory Test
// Overlay download and the results file <program dir>/Data/Results.txt.
#pragma once

// Registers the module's callbacks and its sentence family ("PQVRMT") with
// the toolkit and the dispatch (start-up).
void RegisterUIRTest(void);
void InitTestController(void);
void CloseTestController(void);
void EnableTestController(void);
void DisableTestController(void);
int GetTestHardwareActive(void);
// Test progress bar: value × 290 / max.
void SetTestProgressBar(int value, int max);

struct DispatchRow;
struct SentenceFields;
// The take of every row of the family: the result sentences B, D and I go to
// their decoders, a corrupt one is logged.
void ExtractMemoryTestResults(const DispatchRow &row, const char *header);
// Called with every B, D and I result sentence, in arrival order.
void StoreResultSentenceToFile(const SentenceFields *fields);
// box: MAIN_TEST_FIRST_BOX or MAIN_TEST_FINAL_BOX.
void PutMemoryTestResultsToUIR(int box, const SentenceFields *fields);
// The results file's path (static buffer, valid until the next call).
const char *GetResultsFilePath(void);

int TestHardwareMemoryCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int TestHardwareClearCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
