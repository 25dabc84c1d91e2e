// The serial backend of Windows: a COM port opened for this program alone
// (CreateFile of \\.\COMn), 8N1 at any rate through its DCB, no handshake,
// reads that return at once (COMMTIMEOUTS), line errors from ClearCommError.
//
// The backend reaches the system through a table of calls, so that its
// behaviour (errors mapped, a pulled adapter, a rate the driver refuses)
// can be run against a model of a COM port on any platform; on Windows the
// program uses the system's own table.
#pragma once

#include <cstdint>

#include "link/RS232.h"

// ClearCommError's error bits and the system error codes the backend tells
// apart, by their Windows values.
enum {
    COMM_CE_RXOVER = 0x0001,
    COMM_CE_OVERRUN = 0x0002,
    COMM_CE_RXPARITY = 0x0004,
    COMM_CE_FRAME = 0x0008,
    COMM_CE_BREAK = 0x0010,
};
enum {
    COMM_ERROR_FILE_NOT_FOUND = 2,
    COMM_ERROR_PATH_NOT_FOUND = 3,
    COMM_ERROR_ACCESS_DENIED = 5,
    COMM_ERROR_INVALID_HANDLE = 6,
    COMM_ERROR_BAD_COMMAND = 22,
    COMM_ERROR_GEN_FAILURE = 31,
    COMM_ERROR_SHARING_VIOLATION = 32,
    COMM_ERROR_INVALID_PARAMETER = 87,
    COMM_ERROR_OPERATION_ABORTED = 995,
    COMM_ERROR_DEVICE_REMOVED = 1617,
};

// The system calls the backend makes. Each returns 0 or the system's error
// code (GetLastError) unless it says otherwise.
struct CommPortApi {
    // Opens the device for this program alone: *handle, or the error.
    uint32_t (*open)(const char *path, void **handle);
    void (*close)(void *handle);
    // 8N1 at the rate, binary, no XON/XOFF, no RTS/CTS, DTR and RTS on,
    // reads that return at once with what has come, writes that give up
    // after writeTimeoutMs; *actualRate is the rate the driver took.
    uint32_t (*configure)(void *handle, long rate, int writeTimeoutMs, long *actualRate);
    uint32_t (*read)(void *handle, uint8_t *buffer, int size, int *count);
    uint32_t (*write)(void *handle, const uint8_t *buffer, int size, int *count);
    // ClearCommError: the error bits seen since the last call (cleared by
    // it) and the bytes in the driver's queues.
    uint32_t (*status)(void *handle, uint32_t *errors, int *inQueue, int *outQueue);
    void (*purgeInput)(void *handle);
    void (*sleep)(int ms);
    uint64_t (*nowMs)(void);
    // The system's text for an error code, into text (size bytes).
    void (*errorText)(uint32_t error, char *text, int size);
};

// The COMSTAT_* bits for ClearCommError's error bits.
int CommErrorsToComStat(uint32_t errors);

// The backend over api; null: the system's calls (Windows only).
SerialBackend *Win32SerialBackend(const CommPortApi *api = nullptr);

#ifdef _WIN32
const CommPortApi *SystemCommPortApi(void);
#endif
