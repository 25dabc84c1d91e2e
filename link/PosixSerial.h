// The serial backend for real devices and pseudo-terminals: non-blocking
// POSIX file descriptors set up through link/SerialLine.
#pragma once

#include "link/RS232.h"

SerialBackend *PosixSerialBackend(void);

// Who holds the character device at path, for the message of a busy port:
// "\nIt is held by gpsd (pid 812)." from the descriptors of the other
// processes (/proc/PID/fd, where they may be read; the name from
// /proc/PID/comm), or a line that says it cannot be seen; and a line more
// when ModemManager runs, which may probe the port. The count of holders
// named, or -1 when path is no character device (text then empty).
int DescribeSerialPortHolders(const char *path, char *text, int size);
