// Reply waiting, bootloader protocol and download engine.
#pragma once

#include <cstdint>

enum { REPLY_LINE_SIZE = 144 };

void InitDownloadController(void);
void CloseDownloadController(void);

// Reads the port until the text (compared as unsigned bytes, anywhere in the
// stream) has arrived; '$' lines that arrive meanwhile go on to the receive
// ring. 1 found, -1 no port open, -2 time-out, -3 reply line overflow.
int WaitForText(const char *text, uint32_t timeoutMs);
// The next byte from the port: 1..255, -1 no port open, -2 time-out.
int WaitForRxByte(uint32_t timeoutMs);
// 1 while a WaitForText or WaitForRxByte runs: no second reader may start.
int ReplyWaitActive(void);

// Bootloader and download engine.
// One attempt to start the unit's bootloader: > 0 when it answered.
int StartBootLoader(void);
// Downloads an overlay (TRANSFER_PROGRAM_OVERLAY, TRANSFER_MEMTEST_OVERLAY)
// or the inclusion list (TRANSFER_INCLUSION_LIST) through the bootloader:
// 1 when the unit took every line.
int TransferHandler(int type);
