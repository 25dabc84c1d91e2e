// Line settings of a serial device through Linux's own termios requests: the
// classic ones for rates with a classic code, termios2 (BOTHER) for any
// other rate; and the driver's line error counters. Kept apart because
// <asm/termbits.h> clashes with the C library's <termios.h>.
#pragma once

// Raw 8N1 at the rate, no XON/XOFF, no RTS/CTS, reads that wait for one
// byte (so an empty non-blocking read is EAGAIN and a hang-up reads 0).
// 0, or an errno value; EDOM when the device runs at a rate more than 3 %
// away from the one asked for.
int ConfigureSerialLine(int fd, long baudRate);

// Running totals of the driver's error counters.
struct SerialErrorCounts {
    long frame;
    long parity;
    long overrun;     // UART receive register
    long bufOverrun;  // the driver's input buffer
    long brk;
};
// 0, or -1 when the driver does not count (pseudo-terminals, some adapters).
int ReadSerialErrorCounts(int fd, SerialErrorCounts *counts);

void DiscardSerialInput(int fd);
int SerialOutputQueueLength(int fd);  // bytes not yet sent, 0 when unknown
void MakeSerialExclusive(int fd);     // other programs cannot open the device meanwhile
void CloseSerialDevice(int fd);       // clears the exclusive flag, then closes
