// Sending the inclusion list to a KMX-D by sentences: erase, the image's
// lines up to its first blank one, then its CRC; each acknowledged by
// "PQVRACI". Runs inside a transfer job.
#pragma once

struct InclusionListImage;

enum {
    KMXD_ERASE_TIMEOUT_MS = 1500,
    KMXD_LINE_TIMEOUT_MS = 400,
    KMXD_CRC_TIMEOUT_MS = 1000,
    KMXD_FAILURE_BUDGET = 100,  // unacknowledged lines allowed over the whole transfer
};

// 1 done; -11 erase not acknowledged; -21 lines not acknowledged within the
// budget; -31 CRC not acknowledged.
int TransferHandlerKMXD(const InclusionListImage *image);
int IncListKMXDErase(void);                                             // 0 or -1
int DataTransferHandlerKMXD(const InclusionListImage *image);           // 0 or -1
int DataTransferLineToKMXD(const InclusionListImage *image, int line);  // 0 acknowledged, -1 not
int IncListKMXDSendCRC(const InclusionListImage *image);                // 0 or -1
// Lines sent (L) and failures (E) of the last line transfer.
int GetKMXDLinesToSend(void);
int GetKMXDFailureCount(void);
