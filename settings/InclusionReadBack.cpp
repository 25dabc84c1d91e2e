#include "settings/InclusionReadBack.h"

#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitInfoDecoder.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/StringProcess.h"
#include "settings/InclusionImage.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"

namespace {

enum { MAX_LINE_PAIRS = 70 };

// Read-back state, kept between replies.
InclusionListImage received;
int receivePosition;
int expectedLine;
int lineErrorReported;
// A read-back cut short by a send: its later lines are not the unit's list
// any more and are let go until the next request.
int readBackAbandoned;
// Read-backs that reached their summary line, whatever became of them.
unsigned readBacksEnded;
// 1 when the list asked for is to take the place of the edits.
int replyReplacesEdits;

void LogTransfer(const char *what) {
    char text[96];
    std::snprintf(text, sizeof text, " Inclusion List transfer - %s", what);
    AddToConnStatusBox(text);
}

int HexValue(const char *text, unsigned int *value) {
    uint32_t v = 0;
    if (!ReadHexField(text, &v)) return 0;
    *value = v;
    return 1;
}

int TakeDataLine(const SentenceFields *fields) {
    StampHardwareRequest(REQUEST_INCLUSION_LIST);
    unsigned int line = 0;
    if (!HexValue(fields->field[1], &line) || line != static_cast<unsigned int>(expectedLine)) {
        if (!lineErrorReported) {
            LogTransfer("Missing line or corruption");
            lineErrorReported = 1;
        }
        return -1;
    }
    uint8_t check = 0;
    for (const char *c = fields->field[0]; *c; ++c) check ^= static_cast<uint8_t>(*c);
    check ^= ',';
    for (const char *c = fields->field[1]; *c; ++c) check ^= static_cast<uint8_t>(*c);
    check ^= ',';
    // The line is checked whole before any of it reaches the received image,
    // so a refused line leaves the image and its position as they were.
    uint8_t bytes[MAX_LINE_PAIRS];
    int n = 0, ff = 0;
    const char *data = fields->field[2];
    size_t length = std::strlen(data);
    for (size_t i = 0; i < length; i += 2) {
        if (i >= 2 * MAX_LINE_PAIRS || i + 1 >= length) {
            LogTransfer("Missing/corrupted character");
            return -2;
        }
        uint32_t v = 0;
        if (!ReadHexDigits(data + i, 2, &v)) {
            LogTransfer("Missing/corrupted character");
            return -2;
        }
        bytes[n++] = static_cast<uint8_t>(v);
        if (v == 0xFF) ++ff;
        check ^= static_cast<uint8_t>(data[i]);
        check ^= static_cast<uint8_t>(data[i + 1]);
    }
    if (ff >= 16) {
        LogTransfer("Hardware not programmed with Inclusion List");
        return -3;
    }
    unsigned int given = 0;
    if (!HexValue(fields->field[3], &given) || given != check) {
        LogTransfer("Checksum error");
        return -4;
    }
    if (receivePosition + n > INCL_IMAGE_SIZE) {
        LogTransfer("Missing/corrupted character");
        return -2;
    }
    // A transfer starts on a blank image, so nothing of a longer earlier
    // one is decoded with it.
    if (expectedLine == 0) std::memset(received.bytes, 0xFF, sizeof received.bytes);
    std::memcpy(&received.bytes[receivePosition], bytes, static_cast<size_t>(n));
    receivePosition += n;
    expectedLine += 1;
    return 0;
}

int TakeSummaryLine(const SentenceFields *fields) {
    lineErrorReported = 0;
    SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 0);
    unsigned int lines = 0;
    int complete = HexValue(fields->field[3], &lines) && lines == static_cast<unsigned int>(expectedLine);
    // The transfer is over either way; the next one starts from line 0.
    int taken = receivePosition;
    expectedLine = 0;
    receivePosition = 0;
    ++readBacksEnded;
    if (!complete || taken == 0) {
        LogTransfer("Line count error");
        return -5;
    }
    int replace = replyReplacesEdits;
    replyReplacesEdits = 0;
    if (TakeUnitInclusionList(&received, replace) != 0) {
        LogTransfer("Corrupted list directory");
        return -6;
    }
    return 0;
}

void DecodeInclusionLine(const SentenceFields *fields) { ConvertHardIncListToDisplay(fields); }

}  // namespace

void RegisterInclusionReadBack(void) {
    REGISTER_CONTROL_CALLBACK(IncListGetHardwareCallback);
    RegisterDispatchRow({"PQVRIHI", ExtractHardwareInfo, DecodeInclusionLine});
}

void InitInclusionReadBack(void) {
    receivePosition = 0;
    expectedLine = 0;
    lineErrorReported = 0;
    readBackAbandoned = 0;
}

int IncListGetHardwareCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (GetHardwareDetection() != 1) {
        MessagePopup("Inclusion List retrieval request",
                     "No hardware currently detected as attached to\nthe RS-232 comms port. Therefore, unable to "
                     "\nretrieve any Inclusion List data.");
        return 0;
    }
    if (!InclusionListCompatible()) {
        InclusionListNotCompatiblePopup();
        return 0;
    }
    RequestUnitInclusionList(1);
    SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 1);
    StampHardwareRequest(REQUEST_INCLUSION_LIST);
    return 0;
}

void RequestUnitInclusionList(int replaceEdits) {
    // A transfer cut off earlier would otherwise leave its line count behind
    // and refuse every line of this one.
    expectedLine = 0;
    receivePosition = 0;
    lineErrorReported = 0;
    readBackAbandoned = 0;
    replyReplacesEdits = replaceEdits ? 1 : 0;
    char body[16] = "PQVRRIL";
    PutFullTxString(body);
}

int ConvertHardIncListToDisplay(const SentenceFields *fields) {
    bool summary = std::strlen(fields->field[2]) < 13;
    // While a job sends, the list on its way is the one that counts: a
    // read-back asked for before would be taken for the unit's list and then
    // copied as confirmed. It is let go whole, as a configuration reply is.
    if (FlashControllerActive() == 1 && readBackAbandoned == 0) {
        readBackAbandoned = 1;
        expectedLine = 0;
        receivePosition = 0;
        lineErrorReported = 0;
        AddToConnStatusBox(" Inclusion List read-back ignored: a transfer to the unit is under way");
    }
    if (readBackAbandoned) {
        if (summary && FlashControllerActive() == 0) readBackAbandoned = 0;
        if (summary) SetCtrlAttribute(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED, 0);
        return 0;
    }
    if (!summary) return TakeDataLine(fields);
    return TakeSummaryLine(fields);
}

void BeginInclusionImageReadBack(void) {
    expectedLine = 0;
    receivePosition = 0;
    lineErrorReported = 0;
}

int TakeInclusionImageLine(const SentenceFields *fields, InclusionListImage *image) {
    if (std::strlen(fields->field[2]) >= 13) return TakeDataLine(fields);
    lineErrorReported = 0;
    unsigned int lines = 0;
    int complete = HexValue(fields->field[3], &lines) && lines == static_cast<unsigned int>(expectedLine);
    int taken = receivePosition;
    expectedLine = 0;
    receivePosition = 0;
    if (!complete || taken == 0) {
        LogTransfer("Line count error");
        return -5;
    }
    *image = received;
    return 1;
}

int GetIncListExpectedLine(void) { return expectedLine; }

unsigned GetIncListReadBacksEnded(void) { return readBacksEnded; }

int GetIncListReceivePosition(void) { return receivePosition; }
