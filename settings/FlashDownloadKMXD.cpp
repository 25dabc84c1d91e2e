/*
 * Carries an inclusion list image to the unit as hex text sentences, in a fixed order: erase, data
 * lines, check value. TransferHandlerKMXD runs the stages and stops at the first that fails. The
 * data and CRC stages share the body buffer, so one sentence must be handed over before the next
 * is begun. The line and failure counts outlive the transfer for the getters to report.
 */
#include "settings/FlashDownloadKMXD.h"

#include <cstdio>
#include <cstring>

#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "link/BufferHandler.h"
#include "link/ReplyWait.h"
#include "link/StringProcess.h"
#include "settings/InclusionImage.h"
#include "settings/TransferJobs.h"

namespace {

// The last data line, 511, holds the CRC and is never sent as data.
enum { LAST_DATA_LINE = INCL_IMAGE_LINES - 1 };

int linesToSend;
int failures;

// Body and room for the framing ("*hh\r\n" and the terminator).
char body[64];

// Callers stay within body: the longest sentence is 10 characters plus 18 bytes as hex, 46 in all,
// which leaves 18 of the 64 for the framing.
void AppendByte(size_t *length, uint8_t b) {
    const char *hex = UBYTEtoASCII(b);
    body[(*length)++] = hex[0];
    body[(*length)++] = hex[1];
    body[*length] = 0;
}

int AwaitAck(uint32_t timeoutMs) { return WaitForText("PQVRACI", timeoutMs) == 1 ? 0 : -1; }

int FirstBlankLine(const InclusionListImage *image) {
    for (int n = 0; n < LAST_DATA_LINE; ++n) {
        const uint8_t *bytes = &image->bytes[16 * n];
        int blank = 1;
        for (int b = 0; b < 16 && blank; ++b) blank = bytes[b] == 0xFF;
        if (blank) return n;
    }
    return LAST_DATA_LINE;
}

}  // namespace

int TransferHandlerKMXD(const InclusionListImage *image) {
    int r = IncListKMXDErase();
    // A stage's -1 becomes -11, -21 or -31, and WhyInclusionListNotSent chooses its message by
    // these numbers. Success is 1 because 0 means there that nothing was sent.
    if (r != 0) return r - 10;
    r = DataTransferHandlerKMXD(image);
    if (r != 0) return r - 20;
    r = IncListKMXDSendCRC(image);
    if (r != 0) return r - 30;
    return 1;
}

int IncListKMXDErase(void) {
    int r = SendAndAwaitAck({"PQVRRCI,01", "PQVRACI", KMXD_ERASE_TIMEOUT_MS, 50,
                             " Erased KMX's Inclusion List successfully",
                             " Error during Erase of KMX's Inclusion List, no Rx acknowledge", nullptr});
    return r == 1 ? 0 : -1;
}

int DataTransferHandlerKMXD(const InclusionListImage *image) {
    AddToConnStatusBox(" Sending KMX's Inclusion list data...");
    linesToSend = FirstBlankLine(image);
    failures = 0;
    // A line is repeated until it is acknowledged, and the hundredth failure ends the transfer on
    // whichever line it falls. The break leaves only the inner loop; the outer condition then
    // stops the rest.
    for (int n = 0; n < linesToSend && failures < KMXD_FAILURE_BUDGET; ++n) {
        // Drawn while the line is on its way (DataTransferLineToKMXD).
        SetFlashProgressBar(100 * n / linesToSend, 100);
        while (DataTransferLineToKMXD(image, n) != 0)
            if (++failures >= KMXD_FAILURE_BUDGET) break;
    }
    char text[80];
    if (failures < KMXD_FAILURE_BUDGET) {
        std::snprintf(text, sizeof text, " KMX's Inclusion list sent successfully [L=%d][E=%d]", linesToSend, failures);
        AddToConnStatusBox(text);
        return 0;
    }
    std::snprintf(text, sizeof text, " Error during send of Inclusion List [L=%d][E=%d]", linesToSend, failures);
    AddToConnStatusBox(text);
    return -1;
}

int DataTransferLineToKMXD(const InclusionListImage *image, int line) {
    std::snprintf(body, sizeof body, "PQVRRCI,02");
    size_t length = std::strlen(body);
    AppendByte(&length, static_cast<uint8_t>(line & 0xFF));
    AppendByte(&length, static_cast<uint8_t>((line >> 8) & 0xFF));
    for (int b = 0; b < 16; ++b) AppendByte(&length, image->bytes[16 * line + b]);
    PutFullTxStringDirect(body);
    // The progress bar is drawn while the line is on the wire, not between
    // an acknowledgement and the next line.
    ProcessDrawEvents();
    return AwaitAck(KMXD_LINE_TIMEOUT_MS);
}

int IncListKMXDSendCRC(const InclusionListImage *image) {
    AddToConnStatusBox(" Sending KMX's Inclusion list validatation...");
    std::snprintf(body, sizeof body, "PQVRRCI,03");
    size_t length = std::strlen(body);
    // The CRC keeps the image's order, high byte first, unlike the line number.
    AppendByte(&length, image->bytes[INCL_CRC_OFFSET]);
    AppendByte(&length, image->bytes[INCL_CRC_OFFSET + 1]);
    int r = SendAndAwaitAck({body, "PQVRACI", KMXD_CRC_TIMEOUT_MS, 10, " KMX's Inclusion list validated successfully",
                             " Error during CRC send of KMX's Inclusion List, no Rx acknowledge", nullptr});
    return r == 1 ? 0 : -1;
}

int GetKMXDLinesToSend(void) { return linesToSend; }

int GetKMXDFailureCount(void) { return failures; }
