// Bootloader protocol and download engine. The replies are waited for with
// link/ReplyWait.
#pragma once

#include <cstdint>

struct DownloadLine;

// Registers the echo of the bootloader request with the dispatch (start-up).
void RegisterFlashDownload(void);
void InitDownloadController(void);
void CloseDownloadController(void);

// ---- Bootloader protocol and download engine ----

// The three download kinds (the transfer data types 0..2).
enum { DOWNLOAD_PROGRAM_OVERLAY = 0, DOWNLOAD_MEMTEST_OVERLAY = 1, DOWNLOAD_INCLUSION_LIST = 2 };
enum { TX_LINE_BUFFER = 148, DOWNLOAD_MESSAGE_BUFFER = 96, MAX_ERASE_SECTORS = 5, DOWNLOAD_ERROR_BUDGET = 8 };

// What differs between the three downloads. Texts marked "byte" in the
// table of InitDownloadController are one-character texts of that byte.
struct TransferDescriptor {
    int dataType;
    char name[25];
    char linePrefix[12];
    char ackText[12];
    char closeText[12];
    char doneText[12];
    char readyMessage[60];
    char failMessage[63];
    DownloadLine *(*getLines)(void);
    int sectors[MAX_ERASE_SECTORS];  // ended by -1
};

const TransferDescriptor *GetTransferDescriptor(int dataType);  // nullptr outside 0..2

// 1 the bootloader answered, -1 it did not.
int StartBootLoader(void);
// 1 the whole array was accepted and the unit confirmed the close; else
// negative: -1..-3 no done byte, -11/-12/-20 erase, -21..-25 download aborted.
int TransferHandler(int dataType);
int EraserHandler(const TransferDescriptor *descriptor);
int EraseSector(int sector);  // 1, or -1 no acknowledgement, -2 not finished, -10 status not G
int DataTransferHandler(const DownloadLine *lines, const TransferDescriptor *descriptor);  // 1, or -1..-5
// Codes byteCount bytes behind the first prefixLength characters of the
// transmit line buffer, adds the check characters and sends the line.
void GenerateAndTxDataLine(const uint8_t *data, int byteCount, int prefixLength);
// The transmit line buffer, for its prefix (and for the tests).
char *GetTxLineBuffer(void);
// The current line of the last download (0-based), as logged on an abort.
int GetDownloadCurrentLine(void);
