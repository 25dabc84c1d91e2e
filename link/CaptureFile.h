// Capture files: every byte of the link with its time and direction, in
// the format of docs/capture-format.md (".qdcap"). A capture is written in
// chunks of at most about a second, each with its length and CRC-32, so a
// program that dies while writing loses its last unfinished chunk only;
// a reader stops at the first chunk that is not whole.
//
// A spool file (raw received bytes, no times) reads as a capture without
// times: its bytes come as received at the pace a spool file plays at,
// 3840 bytes a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

enum {
    CAPTURE_RX = 0,  // received from the unit
    CAPTURE_TX = 1,  // sent to the unit
    CAPTURE_VERSION = 1,
    CAPTURE_HEADER_SIZE = 32,
    CAPTURE_CHUNK_HEADER_SIZE = 24,
    CAPTURE_RECORD_HEADER_SIZE = 8,
    CAPTURE_CHUNK_PAYLOAD = 65536,  // fixed memory of a chunk being written
    CAPTURE_CHUNK_MICROSECONDS = 1000000,
    CAPTURE_FLAG_UNTIMED = 1,  // header flag: times made up (a converted spool file)
};

extern const char CAPTURE_MAGIC[8];  // "QDCAPTUR"

// One run of bytes of one direction that came together (within a
// millisecond of its first).
struct CaptureRecord {
    uint64_t timeUs;  // since the capture began
    uint32_t offset;  // into CaptureData::bytes
    uint16_t length;
    uint8_t direction;
};

struct CaptureData {
    std::vector<CaptureRecord> records;
    std::vector<uint8_t> bytes;
    uint64_t startWallUs = 0;  // when the capture began (microseconds since 1970), 0 when not known
    int timed = 0;             // 0 for a spool file or a converted one
    int complete = 1;          // 0 when the file ended inside a chunk (cut off)
    uint64_t durationUs = 0;   // time of the last record
    uint64_t rxBytes = 0, txBytes = 0;
};

// From a file's bytes (a capture, or a spool file): 0, or -1 for a capture
// of another version or with a broken header. Chunks after the first one
// that is not whole are ignored (complete 0).
int ReadCaptureBytes(const uint8_t *data, size_t size, CaptureData *out);
// 0, -1 when the file cannot be read (errno tells), -2 as above.
int ReadCaptureFile(const char *path, CaptureData *out);
// The received bytes below 0x80 as a spool file; 0, or -1 (errno tells).
int WriteCaptureAsSpool(const CaptureData &capture, const char *path);

// Writing a capture as it goes. The chunk being filled is the writer's
// own fixed buffer; it is written out when it holds a second's records,
// when it is full, and by FlushCaptureWriter.
struct CaptureWriter {
    FILE *file = nullptr;
    int failed = 0;  // errno of the first failed write, else 0
    uint64_t chunkStartUs = 0;
    uint32_t chunkRecords = 0;
    uint32_t chunkBytes = 0;
    uint32_t lastRecordAt = 0;  // offset of the last record's header in the chunk
    int lastRecordOpen = 0;
    uint8_t chunk[CAPTURE_CHUNK_PAYLOAD];
};

// To a new file (emptied when it exists) or, with file set, to that
// stream; 0, or -1 (errno tells).
int OpenCaptureWriter(CaptureWriter *w, const char *path, uint64_t startWallUs, int flags = 0);
int StartCaptureStream(CaptureWriter *w, FILE *file, uint64_t startWallUs, int flags = 0);
// Bytes at timeUs (since the capture began; never less than the last).
void AddCaptureBytes(CaptureWriter *w, uint64_t timeUs, int direction, const uint8_t *bytes, size_t count);
// Writes the chunk out when it holds records older than a second.
void TickCaptureWriter(CaptureWriter *w, uint64_t nowUs);
void FlushCaptureWriter(CaptureWriter *w);
// Flushes and closes; 0, or the errno of the first failure.
int CloseCaptureWriter(CaptureWriter *w);
// A whole capture to a stream (the support capsule's copy); 0 or errno.
int WriteCaptureData(const CaptureData &capture, FILE *file);

uint32_t CaptureCrc32(const uint8_t *data, size_t size);
