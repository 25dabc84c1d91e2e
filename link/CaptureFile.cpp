/*
 * Turns a two-way log of timed bytes into a chunked binary stream and back. Reading works on the
 * whole input in memory: without the magic it is cut into records at a fixed pace, otherwise its
 * chunks are checked one by one and their records gathered in a CaptureData. Writing packs records
 * into the single chunk buffer of a CaptureWriter, and a flush puts out a chunk header with the
 * CRC, then the payload. A writer must be started before bytes are added, and the last chunk
 * reaches the stream only once flushed. The first write error stays in failed, and later chunks
 * are then discarded.
 */
#include "link/CaptureFile.h"

#include <cerrno>
#include <cstring>

// Exactly eight characters with no terminator, so it is compared with memcmp, never as a string.
const char CAPTURE_MAGIC[8] = {'Q', 'D', 'C', 'A', 'P', 'T', 'U', 'R'};

namespace {

const char kChunkMagic[4] = {'C', 'H', 'N', 'K'};
// A spool file plays at 96 bytes every 25 ms; its bytes are given those times.
const uint32_t kSpoolBytesPerStep = 96;
const uint64_t kSpoolStepUs = 25000;
// Bytes of one direction within this of a record's first join it.
const uint64_t kJoinUs = 1000;

// Numbers are stored low byte first whatever the machine's own order: 0x1234 becomes 34 12.
void Put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get16(const uint8_t *p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Get32(const uint8_t *p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint64_t Get64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The offset is taken before the bytes are appended, so it points at the record's first byte. The
// length must fit 16 bits. ReadChunkRecords also uses durationUs as the time of the previous
// record.
void AddRecord(CaptureData *out, uint64_t timeUs, int direction, const uint8_t *bytes, uint32_t length) {
    CaptureRecord r;
    r.timeUs = timeUs;
    r.offset = static_cast<uint32_t>(out->bytes.size());
    r.length = static_cast<uint16_t>(length);
    r.direction = static_cast<uint8_t>(direction);
    out->bytes.insert(out->bytes.end(), bytes, bytes + length);
    out->records.push_back(r);
    if (direction == CAPTURE_RX)
        out->rxBytes += length;
    else
        out->txBytes += length;
    if (timeUs > out->durationUs) out->durationUs = timeUs;
}

// 200 bytes become records of 96, 96 and 8 bytes at 0, 25000 and 50000 microseconds.
void ReadSpool(const uint8_t *data, size_t size, CaptureData *out) {
    out->timed = 0;
    for (size_t at = 0, step = 0; at < size; at += kSpoolBytesPerStep, ++step) {
        size_t n = size - at < kSpoolBytesPerStep ? size - at : kSpoolBytesPerStep;
        AddRecord(out, step * kSpoolStepUs, CAPTURE_RX, data + at, static_cast<uint32_t>(n));
    }
}

// One chunk's records; false when one does not fit the chunk.
bool ReadChunkRecords(const uint8_t *p, uint32_t size, uint32_t count, uint64_t baseUs, CaptureData *out) {
    uint32_t at = 0;
    const size_t firstRecord = out->records.size(), firstByte = out->bytes.size();
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes size, because the length check below bounds each step, so this unsigned
        // subtraction cannot wrap.
        if (size - at < CAPTURE_RECORD_HEADER_SIZE) break;
        uint32_t offsetUs = Get32(p + at);
        int direction = p[at + 4];
        uint32_t length = Get16(p + at + 6);
        at += CAPTURE_RECORD_HEADER_SIZE;
        if (direction > CAPTURE_TX || length == 0 || length > size - at) break;
        // Times run forward, within a chunk too (and never wrap).
        const uint64_t timeUs = baseUs + offsetUs;
        if (timeUs < baseUs || timeUs < out->durationUs) break;
        AddRecord(out, timeUs, direction, p + at, length);
        at += length;
        // The last record must end exactly at the payload's end. Two records of 5 and 3 bytes need
        // 8+5+8+3 = 24 bytes; with 25 the chunk is refused.
        if (i + 1 == count && at == size) return true;
    }
    if (count == 0 && size == 0) return true;
    // Not what its header said: the chunk is left out whole.
    out->records.resize(firstRecord);
    out->bytes.resize(firstByte);
    return false;
}

// errno may still be 0 after a short write, so EIO stands in; otherwise the failure would read as
// success.
int WriteAll(FILE *f, const void *p, size_t n) { return std::fwrite(p, 1, n, f) == n ? 0 : (errno ? errno : EIO); }

// Bytes 24 to 31 of the header stay zero.
int WriteHeader(FILE *f, uint64_t startWallUs, int flags) {
    uint8_t h[CAPTURE_HEADER_SIZE] = {};
    std::memcpy(h, CAPTURE_MAGIC, 8);
    Put16(h + 8, CAPTURE_VERSION);
    Put16(h + 10, CAPTURE_HEADER_SIZE);
    Put32(h + 12, static_cast<uint32_t>(flags));
    Put64(h + 16, startWallUs);
    return WriteAll(f, h, sizeof h);
}

}  // namespace

// The common reflected CRC-32, as used by zip and PNG; empty input gives 0. The table is built on
// the first call.
uint32_t CaptureCrc32(const uint8_t *data, size_t size) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

int ReadCaptureBytes(const uint8_t *data, size_t size, CaptureData *out) {
    *out = CaptureData();
    // Input without the magic, even an empty file, is taken as a spool file and cannot fail.
    if (size < 8 || std::memcmp(data, CAPTURE_MAGIC, 8) != 0) {
        ReadSpool(data, size, out);
        return 0;
    }
    if (size < CAPTURE_HEADER_SIZE) return -1;
    if (Get16(data + 8) != CAPTURE_VERSION) return -1;
    uint32_t headerSize = Get16(data + 10);
    // A header longer than 32 bytes is accepted and its extra bytes are skipped, as chunks start
    // at headerSize.
    if (headerSize < CAPTURE_HEADER_SIZE || headerSize > size) return -1;
    out->timed = (Get32(data + 12) & CAPTURE_FLAG_UNTIMED) ? 0 : 1;
    out->startWallUs = Get64(data + 16);
    size_t at = headerSize;
    uint64_t lastUs = 0;
    while (at < size) {
        if (size - at < CAPTURE_CHUNK_HEADER_SIZE || std::memcmp(data + at, kChunkMagic, 4) != 0) break;
        const uint8_t *h = data + at;
        uint32_t length = Get32(h + 4), count = Get32(h + 8), crc = Get32(h + 12);
        uint64_t baseUs = Get64(h + 16);
        // The check above ensured a whole chunk header is left, so the subtraction cannot wrap.
        if (length > CAPTURE_CHUNK_PAYLOAD || length > size - at - CAPTURE_CHUNK_HEADER_SIZE) break;
        const uint8_t *payload = h + CAPTURE_CHUNK_HEADER_SIZE;
        // Times run forward: a chunk that goes back is not this capture's.
        if (baseUs < lastUs || CaptureCrc32(payload, length) != crc) break;
        if (!ReadChunkRecords(payload, length, count, baseUs, out)) break;
        lastUs = out->durationUs;
        at += CAPTURE_CHUNK_HEADER_SIZE + length;
    }
    // Every break leaves at short of size. A file that ends right after a chunk, or after the
    // header, counts as complete.
    out->complete = at == size ? 1 : 0;
    return 0;
}

int ReadCaptureFile(const char *path, CaptureData *out) {
    *out = CaptureData();
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return -1;
    return ReadCaptureBytes(data.data(), data.size(), out) == 0 ? 0 : -2;
}

int WriteCaptureAsSpool(const CaptureData &capture, const char *path) {
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr) return -1;
    int failed = 0;
    for (const CaptureRecord &r : capture.records) {
        if (r.direction != CAPTURE_RX) continue;
        for (uint32_t i = 0; i < r.length && failed == 0; ++i) {
            uint8_t b = capture.bytes[r.offset + i];
            if (b < 0x80 && std::fputc(b, f) == EOF) failed = 1;
        }
    }
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(f) != 0) failed = 1;
    return failed ? -1 : 0;
}

// On failure the stream stays open and remains the caller's to close. lastRecordAt needs no reset,
// since the header it points to is read only while lastRecordOpen is set.
int StartCaptureStream(CaptureWriter *w, FILE *file, uint64_t startWallUs, int flags) {
    w->file = file;
    w->failed = 0;
    w->chunkStartUs = 0;
    w->chunkRecords = 0;
    w->chunkBytes = 0;
    w->lastRecordOpen = 0;
    w->failed = WriteHeader(file, startWallUs, flags);
    if (w->failed == 0 && std::fflush(file) != 0) w->failed = errno ? errno : EIO;
    return w->failed ? -1 : 0;
}

int OpenCaptureWriter(CaptureWriter *w, const char *path, uint64_t startWallUs, int flags) {
    w->file = nullptr;
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr) return -1;
    if (StartCaptureStream(w, f, startWallUs, flags) != 0) {
        int e = w->failed;
        std::fclose(f);
        w->file = nullptr;
        // fclose may change errno, so the saved error is put back after it.
        errno = e;
        return -1;
    }
    return 0;
}

void FlushCaptureWriter(CaptureWriter *w) {
    if (w->file == nullptr || w->chunkRecords == 0) return;
    if (w->failed == 0) {
        uint8_t h[CAPTURE_CHUNK_HEADER_SIZE];
        std::memcpy(h, kChunkMagic, 4);
        Put32(h + 4, w->chunkBytes);
        Put32(h + 8, w->chunkRecords);
        // The CRC covers the payload only, not the chunk header.
        Put32(h + 12, CaptureCrc32(w->chunk, w->chunkBytes));
        Put64(h + 16, w->chunkStartUs);
        int e = WriteAll(w->file, h, sizeof h);
        if (e == 0) e = WriteAll(w->file, w->chunk, w->chunkBytes);
        if (e == 0 && std::fflush(w->file) != 0) e = errno ? errno : EIO;
        w->failed = e;
    }
    // Emptied even after a failed write: AddCaptureBytes retries after flushing a full chunk and
    // would loop forever if it stayed full.
    w->chunkRecords = 0;
    w->chunkBytes = 0;
    w->lastRecordOpen = 0;
}

void AddCaptureBytes(CaptureWriter *w, uint64_t timeUs, int direction, const uint8_t *bytes, size_t count) {
    if (w->file == nullptr) return;
    while (count > 0) {
        // Keeps record offsets below 1000000, well within their 32 bits. In a chunk begun at
        // 2000000, bytes at 3000000 start the next chunk with offset 0.
        if (w->chunkRecords > 0 && timeUs - w->chunkStartUs >= CAPTURE_CHUNK_MICROSECONDS) FlushCaptureWriter(w);
        if (w->chunkRecords == 0) w->chunkStartUs = timeUs;
        uint8_t *last = w->chunk + w->lastRecordAt;
        // The time of the record's first bytes, which joining does not move: a record begun at
        // 5000 takes bytes up to 5999, and those at 6000 open a new one.
        const uint64_t lastUs = w->chunkStartUs + (w->lastRecordOpen ? Get32(last) : 0);
        // Joined to the last record when it is of the same direction and
        // came within a millisecond of it.
        if (w->lastRecordOpen && last[4] == direction && timeUs - lastUs < kJoinUs && Get16(last + 6) < 0xFFFF &&
            w->chunkBytes < CAPTURE_CHUNK_PAYLOAD) {
            size_t room = CAPTURE_CHUNK_PAYLOAD - w->chunkBytes;
            size_t fits = 0xFFFF - Get16(last + 6);
            size_t n = count < room ? count : room;
            if (n > fits) n = fits;
            std::memcpy(w->chunk + w->chunkBytes, bytes, n);
            w->chunkBytes += static_cast<uint32_t>(n);
            Put16(last + 6, Get16(last + 6) + static_cast<uint32_t>(n));
            bytes += n;
            count -= n;
            continue;
        }
        // Room for a header and at least one byte is required, because the reader refuses a record
        // of length 0.
        if (CAPTURE_CHUNK_PAYLOAD - w->chunkBytes < CAPTURE_RECORD_HEADER_SIZE + 1) {
            FlushCaptureWriter(w);
            continue;
        }
        // Opens an empty record only; the next pass joins the bytes to it. 70000 bytes into an
        // empty chunk store 65528 after the header, then 4472 in a second chunk.
        uint8_t *h = w->chunk + w->chunkBytes;
        Put32(h, static_cast<uint32_t>(timeUs - w->chunkStartUs));
        h[4] = static_cast<uint8_t>(direction);
        h[5] = 0;
        Put16(h + 6, 0);
        w->lastRecordAt = w->chunkBytes;
        w->lastRecordOpen = 1;
        w->chunkBytes += CAPTURE_RECORD_HEADER_SIZE;
        ++w->chunkRecords;
    }
}

// AddCaptureBytes checks the chunk's age only when bytes arrive, so on a quiet link this call gets
// the chunk written. nowUs must be on the same clock as timeUs.
void TickCaptureWriter(CaptureWriter *w, uint64_t nowUs) {
    if (w->file != nullptr && w->chunkRecords > 0 && nowUs - w->chunkStartUs >= CAPTURE_CHUNK_MICROSECONDS)
        FlushCaptureWriter(w);
}

int CloseCaptureWriter(CaptureWriter *w) {
    if (w->file == nullptr) return 0;
    FlushCaptureWriter(w);
    if (std::fclose(w->file) != 0 && w->failed == 0) w->failed = errno ? errno : EIO;
    w->file = nullptr;
    return w->failed;
}

int WriteCaptureData(const CaptureData &capture, FILE *file) {
    // Static because the writer holds a 64 KiB chunk; calls must therefore not overlap.
    static CaptureWriter w;
    if (StartCaptureStream(&w, file, capture.startWallUs, capture.timed ? 0 : CAPTURE_FLAG_UNTIMED) != 0)
        return w.failed;
    for (const CaptureRecord &r : capture.records)
        AddCaptureBytes(&w, r.timeUs, r.direction, capture.bytes.data() + r.offset, r.length);
    FlushCaptureWriter(&w);
    // The stream is let go without closing; it stays the caller's.
    w.file = nullptr;
    return w.failed;
}
