// The serial backend for real devices and pseudo-terminals: non-blocking
// POSIX file descriptors set up through link/SerialLine.
#pragma once

#include "link/RS232.h"

SerialBackend *PosixSerialBackend(void);
