#include "transfer/UIRTest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "link/BufferDispatch.h"
#include "settings/TransferJobs.h"
#include "transfer/FlashDownload.h"
#include "transfer/FlashFileHandler.h"

namespace {

FILE *resultsFile;
int resultsWriteFailed;  // a write to the open results file went wrong
int firstClear;
int finalClear;
int testActive;
// The download's reply waits let button events run: a second Start (or a
// Clear that would hand the port back) must wait until the download is over.
int downloadRunning;
char resultsPath[MAX_PATHNAME_LEN + 32];
char logLine[MAX_PATHNAME_LEN + 96];

void SetLed(int control, int on) { SetCtrlVal(_Main, control, on); }

void SetProgressLeds(int overlay, int running, int pending) {
    SetLed(MAIN_TEST_OVERLAY_LED, overlay);
    SetLed(MAIN_TEST_RUNNING_LED, running);
    SetLed(MAIN_TEST_PENDING_LED, pending);
}

// The folder of the results file, created when missing.
void MakeResultsFolder(void) {
    char dir[MAX_PATHNAME_LEN + 8];
    GetProjectDir(dir);
    std::strncat(dir, "/Data", sizeof dir - std::strlen(dir) - 1);
    std::error_code error;
    std::filesystem::create_directory(dir, error);
}

void CloseResultsFile(bool report) {
    if (resultsFile == nullptr) return;
    int closed = std::fclose(resultsFile);
    resultsFile = nullptr;
    if (!report) return;
    // Only a file whose every write and close went through is called saved.
    if (closed == 0 && resultsWriteFailed == 0)
        std::snprintf(logLine, sizeof logLine, " Memory Test results saved in %s", GetResultsFilePath());
    else
        std::snprintf(logLine, sizeof logLine, " Memory Test results could not be saved in %s", GetResultsFilePath());
    AddToConnStatusBox(logLine);
}

void OpenResultsFile(void) {
    // An earlier test whose final result never came leaves its file open.
    CloseResultsFile(false);
    MakeResultsFolder();
    resultsWriteFailed = 0;
    resultsFile = std::fopen(GetResultsFilePath(), "wb+");
    if (resultsFile == nullptr) {
        std::snprintf(logLine, sizeof logLine, " Memory Test results cannot be kept: %s not writable",
                      GetResultsFilePath());
        AddToConnStatusBox(logLine);
    }
}

// Split sentences of the memory-test family live here rather than on the
// stack.
SentenceFields decodedResult;

void StoreFirstResult(const SentenceFields *fields) {
    StoreResultSentenceToFile(fields);
    PutMemoryTestResultsToUIR(MAIN_TEST_FIRST_BOX, fields);
}
void StoreResult(const SentenceFields *fields) { StoreResultSentenceToFile(fields); }
void StoreFinalResult(const SentenceFields *fields) {
    StoreResultSentenceToFile(fields);
    PutMemoryTestResultsToUIR(MAIN_TEST_FINAL_BOX, fields);
}

}  // namespace

void RegisterUIRTest(void) {
    REGISTER_CONTROL_CALLBACK(TestHardwareMemoryCallback);
    REGISTER_CONTROL_CALLBACK(TestHardwareClearCallback);
    RegisterDispatchRow({"PQVRMTB", ExtractMemoryTestResults, StoreFirstResult});
    RegisterDispatchRow({"PQVRMTD", ExtractMemoryTestResults, StoreResult});
    RegisterDispatchRow({"PQVRMTI", ExtractMemoryTestResults, StoreFinalResult});
    RegisterDispatchRow({"PQVRMT", ExtractMemoryTestResults, nullptr});
    SetMemoryTestActiveQuery(GetTestHardwareActive);
}

void ExtractMemoryTestResults(const DispatchRow &row, const char *) {
    int r = TakeDispatchedSentence(&decodedResult);
    if (r != 0) {
        AddToConnStatusBox(r == -2 ? " Memory Test Result corrupted - checksum error"
                                   : " Memory Test Result corrupted - incomplete sentence");
        return;
    }
    if (row.decode) row.decode(&decodedResult);
}

const char *GetResultsFilePath(void) {
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    std::snprintf(resultsPath, sizeof resultsPath, "%s/Data/Results.txt", dir);
    return resultsPath;
}

void InitTestController(void) {
    resultsFile = nullptr;
    resultsWriteFailed = 0;
    firstClear = 0;
    finalClear = 0;
    testActive = 0;
    downloadRunning = 0;
}

void CloseTestController(void) { CloseResultsFile(false); }

void EnableTestController(void) { testActive = 1; }

void DisableTestController(void) {
    firstClear = 0;
    finalClear = 0;
    testActive = 0;
    SetTestProgressBar(0, 100);
    for (int led : {MAIN_TEST_OVERLAY_LED, MAIN_TEST_RUNNING_LED, MAIN_TEST_PENDING_LED, MAIN_TEST_PASSED_LED,
                    MAIN_TEST_FIRST_LED, MAIN_TEST_FINAL_LED})
        SetLed(led, 0);
    ResetTextBox(_Main, MAIN_TEST_FIRST_BOX, " ");
    ResetTextBox(_Main, MAIN_TEST_FINAL_BOX, " ");
}

int GetTestHardwareActive(void) { return testActive; }

void SetTestProgressBar(int value, int max) {
    // A one-line overlay passes a maximum of 0: it is complete at once.
    int bar = max > 0 ? static_cast<int>(static_cast<long long>(value) * 290 / max) : 290;
    if (bar < 0) bar = 0;
    if (bar > 290) bar = 290;
    SetCtrlVal(_Main, MAIN_TEST_PROGRESS, bar);
}

void StoreResultSentenceToFile(const SentenceFields *fields) {
    if (resultsFile == nullptr || fields == nullptr) return;
    // The sentence as it came: tag and fields, then its checksum digits
    // (the last field that holds anything).
    int last = NO_SENTENCE_FIELDS - 1;
    while (last > 0 && fields->field[last][0] == 0) --last;
    if (std::fprintf(resultsFile, "$%.*s", SENTENCE_FIELD_LEN, fields->field[0]) < 0) resultsWriteFailed = 1;
    for (int i = 1; i < last; ++i)
        if (std::fprintf(resultsFile, ",%.*s", SENTENCE_FIELD_LEN, fields->field[i]) < 0) resultsWriteFailed = 1;
    if (last > 0 && std::fprintf(resultsFile, "*%.*s", SENTENCE_FIELD_LEN, fields->field[last]) < 0)
        resultsWriteFailed = 1;
    if (std::fputs("\r\n", resultsFile) < 0 || std::fflush(resultsFile) != 0) resultsWriteFailed = 1;
    if (fields->field[0][6] == 'I') CloseResultsFile(true);
}

void PutMemoryTestResultsToUIR(int box, const SentenceFields *fields) {
    if (fields != nullptr && (box == MAIN_TEST_FIRST_BOX || box == MAIN_TEST_FINAL_BOX)) {
        bool first = box == MAIN_TEST_FIRST_BOX;
        SetLed(first ? MAIN_TEST_FIRST_LED : MAIN_TEST_FINAL_LED, 1);
        // The box shows at most 15 characters.
        char text[2 * SENTENCE_FIELD_LEN + 8];
        if (std::strcmp(fields->field[3], "0000") == 0) {
            std::snprintf(text, sizeof text, "No errors");
            (first ? firstClear : finalClear) = 1;
        } else {
            std::snprintf(text, sizeof text, "%s of %s", fields->field[3], fields->field[1]);
            text[15] = 0;
        }
        ResetTextBox(_Main, box, text);
        if (!first) SetLed(MAIN_TEST_RUNNING_LED, 0);
    }
    if (firstClear == 1 && finalClear == 1) {
        SetLed(MAIN_TEST_PENDING_LED, 0);
        SetLed(MAIN_TEST_PASSED_LED, 1);
    }
}

int TestHardwareMemoryCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT || downloadRunning) return 0;
    // Without a valid overlay the unit is not knocked into its bootloader,
    // where it would stop combining, for nothing.
    if (_MemTestOverlayDataValid != 1) {
        AddToConnStatusBox(" Memory Test Overlay program not valid.");
        RefuseWithoutOverlay(MEMTEST_OVERLAY);
        return 0;
    }
    // Busy from here: the bootloader start lets events run, and a second
    // Start or a Clear must not act inside it.
    downloadRunning = 1;
    OpenResultsFile();
    DisableTestController();
    EnableTestController();
    int result = 0;
    if (StartBootLoader() > 0) {
        SetLed(MAIN_TEST_OVERLAY_LED, 1);
        result = TransferHandler(DOWNLOAD_MEMTEST_OVERLAY);
    }
    downloadRunning = 0;
    if (result == 1)
        SetProgressLeds(0, 1, 1);
    else
        SetProgressLeds(0, 0, 0);
    testActive = 0;
    return 0;
}

int TestHardwareClearCallback(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT && !downloadRunning) DisableTestController();
    return 0;
}
