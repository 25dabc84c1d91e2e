// Reply waiting: reading the port until the unit's reply has arrived, for
// the exchanges that need an answer before they go on (port configuration,
// operating mode, both inclusion-list routes, the bootloader). Events run
// while it waits; other sentences that arrive meanwhile go on to the
// receive ring.
#pragma once

#include <cstdint>

enum { REPLY_LINE_SIZE = 144 };

// Reads the port until the text (compared as unsigned bytes, anywhere in the
// stream) has arrived; sentence lines ('$' and '!') that arrive meanwhile go
// on to the receive ring. 1 found, -1 no port open, -2 time-out, -3 reply line overflow.
// Every byte read, and CR LF after a found text, is reported as
// LINK_REPLY_BYTE (the spool recording takes them).
int WaitForText(const char *text, uint32_t timeoutMs);
// Reads the port until a whole sentence "$TAG..." whose tag begins with tag
// has arrived (its line end included) and copies it, without its line end,
// into line (size bytes). Other sentence lines that arrive meanwhile go on to the
// receive ring, as in WaitForText; a longer line than line can hold is
// dropped. 1 found, -1 no port open, -2 time-out.
int WaitForSentence(const char *tag, uint32_t timeoutMs, char *line, int size);
// The next byte from the port: 1..255, -1 no port open, -2 time-out.
int WaitForRxByte(uint32_t timeoutMs);
// 1 while a WaitForText or WaitForRxByte runs: no second reader may start.
int ReplyWaitActive(void);
// Forgets a reply line cut off by an earlier time-out (start-up).
void ResetReplyWait(void);
// Hands the line a wait left unfinished to ring 0, where the port handler's
// bytes finish it; called before the port handler reads.
void HandOverReplyLine(void);
// Tests only: every reply wait lasts `scale` times its time-out (1 unless a
// test sets it). End-to-end tests on a busy machine wait longer where no
// reply is meant to go missing, and shorter where every reply is lost.
void SetReplyWaitTimeScale(double scale);
