#include "transfer/FlashDownload.h"

#include <cstdio>
#include <cstring>

#include "hardware/BootloaderAccessCode.h"
#include "hardware/ConnectionLog.h"
#include "link/BufferDispatch.h"
#include "link/ReplyWait.h"
#include "transfer/FlashFileHandler.h"
#include "transfer/UIRFlash.h"
#include "transfer/UIRTest.h"

namespace {

// ---- Download state ----

TransferDescriptor descriptors[3];
// Weighted error score for a whole transfer. TransferHandler clears it, and a line that finally
// succeeds does not lower it.
int errorPoints;
// Zero-based index of the line being sent. It advances when a line is accepted, so after a full
// transfer it equals the number of lines.
int currentLine;
// Callers put the prefix at the front before GenerateAndTxDataLine appends the coded data behind
// it.
char txLine[TX_LINE_BUFFER];
// Holds log text, and during a transfer also the raw bytes of the line about to be coded.
char message[DOWNLOAD_MESSAGE_BUFFER];

const uint8_t kEraseCommand = 0xD2;
const char kEraseAck[] = "\xDB";
const char kEraseDone[] = "\xD3";
const char kWriteConfirm[] = "\xD9";
const int kGood = 0x47;  // G
const int kBad = 0x42;   // B
// A line message is the count byte, three address bytes and at most 16 data bytes.
const int kMaxMessage = 4 + DOWNLOAD_DATA_BYTES;

// Rebuilds a descriptor from scratch. Texts longer than their fields are cut by snprintf, still
// with an end marker.
void Fill(TransferDescriptor *d, int type, const char *name, const char *prefix, const char *ack, const char *close,
          const char *done, const char *ready, const char *fail, DownloadLine *(*lines)(void)) {
    std::memset(d, 0, sizeof *d);
    d->dataType = type;
    std::snprintf(d->name, sizeof d->name, "%s", name);
    std::snprintf(d->linePrefix, sizeof d->linePrefix, "%s", prefix);
    std::snprintf(d->ackText, sizeof d->ackText, "%s", ack);
    std::snprintf(d->closeText, sizeof d->closeText, "%s", close);
    std::snprintf(d->doneText, sizeof d->doneText, "%s", done);
    std::snprintf(d->readyMessage, sizeof d->readyMessage, "%s", ready);
    std::snprintf(d->failMessage, sizeof d->failMessage, "%s", fail);
    d->getLines = lines;
    // -1 ends the sector list. The zeros left by memset would name sector 0 for erasure.
    for (int &s : d->sectors) s = -1;
}

// Maps a half byte to one of the sixteen characters 0x30 to 0x3F, so 10 becomes ':' and not 'A'.
// The mask lets callers pass a whole byte to get its low half.
char Coded(int half) { return static_cast<char>(0x30 + (half & 0x0F)); }

void Log(const char *text) { AddToConnStatusBox(text); }

}  // namespace

namespace {

// The inclusion list goes as the lines its job lays out; a job nobody
// registered has none.
DownloadLine *InclusionListLines(void) {
    static DownloadLine none[1];
    const TransferJob *job = FindTransferJob(TRANSFER_INCLUSION_LIST);
    return job != nullptr && job->downloadLines != nullptr ? job->downloadLines() : none;
}

}  // namespace

void RegisterFlashDownload(void) {
    // The tool's own bootloader request echoed back by the unit.
    RegisterDispatchRow({"PQVRRCO", FinishDispatchedSentence, nullptr});
}

void InitDownloadController(void) {
    Fill(&descriptors[DOWNLOAD_PROGRAM_OVERLAY], DOWNLOAD_PROGRAM_OVERLAY, "Programming Overlay", "PQVRIOL,", "PQVRAOL",
         "PQVRIOC\r\n", "\xD0", " Programming Overlay ready for operation",
         " Programming Overlay failed to respond on startup", GetProgramOverlayPtr);
    Fill(&descriptors[DOWNLOAD_MEMTEST_OVERLAY], DOWNLOAD_MEMTEST_OVERLAY, "Memory Test Overlay", "PQVRIOL,", "PQVRAOL",
         "PQVRIOC\r\n", "\xD0", " Memory Test Overlay ready for operation",
         " Memory Test Overlay failed to respond on startup", GetMemoryTestOverlayPtr);
    Fill(&descriptors[DOWNLOAD_INCLUSION_LIST], DOWNLOAD_INCLUSION_LIST, "Inclusion List", "\xD8", "\xDB", "\xE0",
         "\xE1", " Reset back to Bootloader. Ready for operation",
         " Programming Overlay failed to respond to Transfer DONE", InclusionListLines);
    descriptors[DOWNLOAD_INCLUSION_LIST].sectors[0] = 1;  // SA2
    errorPoints = 0;
    currentLine = 0;
    ResetReplyWait();
    txLine[0] = 0;
    message[0] = 0;
}

void CloseDownloadController(void) {}

// ---- Bootloader protocol and download engine ----

const TransferDescriptor *GetTransferDescriptor(int dataType) {
    // The data type is also the table index, so anything outside the three types gives null.
    if (dataType < DOWNLOAD_PROGRAM_OVERLAY || dataType > DOWNLOAD_INCLUSION_LIST) return nullptr;
    return &descriptors[dataType];
}

char *GetTxLineBuffer(void) { return txLine; }
int GetDownloadCurrentLine(void) { return currentLine; }

// Codes the data behind a prefix already in txLine, then adds the check and sends the line. The
// check sums the coded characters, not the raw bytes, and leaves out the prefix and '*'. For the
// single byte 0x4F the characters are '4' and '?', 0x34 + 0x3F = 0x73, so the line ends "4?*73"
// and a line feed.
void GenerateAndTxDataLine(const uint8_t *data, int byteCount, int prefixLength) {
    // Room for two characters a byte, "*", two check characters, the line
    // feed and the end marker; a longer message is cut rather than overrun.
    if (prefixLength < 0) prefixLength = 0;
    if (prefixLength > TX_LINE_BUFFER - 5) prefixLength = TX_LINE_BUFFER - 5;
    int room = (TX_LINE_BUFFER - prefixLength - 5) / 2;
    if (byteCount > room) byteCount = room;
    int p = prefixLength;
    unsigned check = 0;
    for (int i = 0; i < byteCount; ++i) {
        char hi = Coded(data[i] >> 4), lo = Coded(data[i]);
        txLine[p++] = hi;
        txLine[p++] = lo;
        check += static_cast<uint8_t>(hi) + static_cast<uint8_t>(lo);
    }
    txLine[p++] = '*';
    txLine[p++] = Coded((check & 0xFF) >> 4);
    txLine[p++] = Coded(check);
    txLine[p++] = '\n';
    txLine[p] = 0;
    PutTxStringDirect(txLine);
}

// Sends the request once and returns 1 or -1; repeating it is up to the caller. The buffer leaves
// 29 characters for the access code before the closing CR LF would be cut.
int StartBootLoader(void) {
    char start[40];
    std::snprintf(start, sizeof start, "PQVRRCO,%s\r\n", GetBootloaderAccessCode());
    PutTxStringDirect(start);
    if (WaitForText("PQVRACO", 500) > 0) {
        Log(" Found and started KMX's bootloader");
        return 1;
    }
    Log(" Looking for KMX's bootloader...");
    return -1;
}

// Sector 1 goes out as the raw command byte followed by "01*61". The unit then answers in three
// steps, each with its own failure code: acknowledge (-1), status byte (-10), erase finished (-2).
// The last wait is the longest.
int EraseSector(int sector) {
    txLine[0] = static_cast<char>(kEraseCommand);
    uint8_t byte = static_cast<uint8_t>(sector);
    GenerateAndTxDataLine(&byte, 1, 1);
    if (WaitForText(kEraseAck, 500) != 1) return -1;
    if ((WaitForRxByte(150) & 0xFF) != kGood) return -10;
    return WaitForText(kEraseDone, 2500) == 1 ? 1 : -2;
}

// Stops at the first sector that fails and returns its code; sectors before it stay erased. An
// empty list counts as success.
int EraserHandler(const TransferDescriptor *descriptor) {
    for (int i = 0; i < MAX_ERASE_SECTORS && descriptor->sectors[i] != -1; ++i) {
        int sector = descriptor->sectors[i];
        int r = EraseSector(sector);
        if (r < 0) {
            std::snprintf(message, sizeof message, " Error during Erase of KMX's Flash ROM sector SA%i", sector + 1);
            Log(message);
            return r;
        }
        std::snprintf(message, sizeof message, " Erased sector SA%i of KMX's Flash ROM", sector + 1);
        Log(message);
    }
    return 1;
}

// Returns 1 when all lines are accepted, or -1 to -5, which TransferHandler uses to pick the abort
// text. It does not clear errorPoints, so the score must be reset before the call.
int DataTransferHandler(const DownloadLine *lines, const TransferDescriptor *descriptor) {
    currentLine = 0;
    int n = 0;
    while (lines != nullptr && lines[n].count != 0) ++n;
    if (n == 0) return -1;
    // The prefix is written once for all lines: GenerateAndTxDataLine writes from prefixLength on
    // and leaves it intact.
    std::snprintf(txLine, sizeof txLine, "%s", descriptor->linePrefix);
    int prefixLength = static_cast<int>(std::strlen(txLine));
    int lastError = 0;
    bool flash = descriptor->dataType == DOWNLOAD_INCLUSION_LIST;
    while (lines[currentLine].count != 0) {
        const DownloadLine &line = lines[currentLine];
        // A count the line record cannot hold has no data to send behind it.
        if (line.count < 0 || line.count > kMaxMessage) return -1;
        uint8_t *bytes = reinterpret_cast<uint8_t *>(message);
        // The count includes these four header bytes, so 16 data bytes give a count of 20. The
        // address goes high byte first: 0x012345 becomes 01, 23, 45.
        bytes[0] = static_cast<uint8_t>(line.count);
        bytes[1] = static_cast<uint8_t>(line.address >> 16);
        bytes[2] = static_cast<uint8_t>(line.address >> 8);
        bytes[3] = static_cast<uint8_t>(line.address);
        if (line.count > 4) std::memcpy(bytes + 4, line.data, static_cast<size_t>(line.count - 4));
        GenerateAndTxDataLine(bytes, line.count < 4 ? 4 : line.count, prefixLength);
        if (descriptor->dataType == DOWNLOAD_MEMTEST_OVERLAY)
            SetTestProgressBar(currentLine, n - 1);
        else
            SetFlashProgressBar(currentLine, n - 1);

        // A line not accepted is sent again on the next pass, since currentLine stays put. There
        // is no limit per line; the shared error score ends the retries.
        bool accepted = false;
        if (WaitForText(descriptor->ackText, 800) != 1) {
            lastError = -2;
            errorPoints += 1;
        } else {
            int status = WaitForRxByte(800);
            if (status < 0) {
                lastError = -3;
                errorPoints += 3;
            } else if ((status & 0xFF) == kGood) {
                accepted = true;
            } else {
                lastError = -3;
                errorPoints += (status & 0xFF) == kBad ? 1 : 2;
            }
        }
        // Flash lines need a second reply, awaited even if the acknowledge failed. A line missing
        // both costs 2 points.
        if (flash) {
            if (WaitForText(kWriteConfirm, 800) != 1) {
                lastError = -4;
                errorPoints += 1;
                // Without its confirmation the line may not be in the flash:
                // it goes again rather than counting as written.
                accepted = false;
            } else if ((WaitForRxByte(800) & 0xFF) != kGood) {
                // A reported write failure ends the transfer at once, whatever the score, and is
                // not retried.
                lastError = -5;
                errorPoints += 16;
                return lastError;
            }
        }
        if (errorPoints > DOWNLOAD_ERROR_BUDGET) return lastError;
        if (accepted) ++currentLine;
    }
    // lastError is not cleared by a successful retry, so a completed transfer can still log, say,
    // -2 from a line that was acknowledged the second time.
    std::snprintf(message, sizeof message, " Transferred %i (%s) lines (%d E)", currentLine, descriptor->name,
                  lastError);
    Log(message);
    PutTxStringDirect(descriptor->closeText);
    return 1;
}

// Result codes are shifted to tell the stages apart: erase failures -1, -2 and -10 become -11, -12
// and -20, transfer failures -1 to -5 become -21 to -25. An unknown data type shares -21 with the
// no-data case.
int TransferHandler(int dataType) {
    const TransferDescriptor *d = GetTransferDescriptor(dataType);
    if (d == nullptr) return -21;
    const DownloadLine *lines = d->getLines ? d->getLines() : nullptr;
    errorPoints = 0;
    int erased = EraserHandler(d);
    if (erased < 0) return erased - 10;
    int r = DataTransferHandler(lines, d);
    static const char *const aborts[] = {
        " Aborted %s transfer (line %i), no data available to Tx",
        " Aborted %s transfer (line %i), no Rx acknowledge",
        " Aborted %s transfer (line %i), excessive errors received",
        " Aborted %s transfer (line %i), no write confirm received",
        " Aborted %s transfer (line %i), Write to Flash ROM error",
    };
    if (r == 1) {
        std::snprintf(message, sizeof message, " %s transferred to KMX successfully", d->name);
        Log(message);
    } else if (r >= -5 && r <= -1) {
        // The table follows the order of the codes: -4 picks index 3, the missing write confirm. A
        // new code needs its text at the matching place and a wider range test.
        std::snprintf(message, sizeof message, aborts[-r - 1], d->name, currentLine);
        Log(message);
    }
    if (r < 0) return r - 20;
    // Success needs the unit's own word that it acted on the close.
    int done = WaitForText(d->doneText, 500);
    Log(done == 1 ? d->readyMessage : d->failMessage);
    return done;
}
