// The files the program keeps beside itself between runs (the settings
// file, the serial port numbers, the connection log, the bootloader access
// code) and the rules every one of them follows, so that no such file can
// stop the program:
//  - a file is read only when it is a regular file, and its open never
//    waits: a FIFO, a device or a folder in its place is refused;
//  - a line is read whole or refused whole: a line too long for the
//    reader's room (or one holding a zero byte) is skipped to its end, so
//    its tail never reads as a line of its own;
//  - a file is written under a temporary name beside it, flushed to the
//    disk and renamed over it, so that a kill, a power cut or a full disk
//    leaves either the old file or the new one, whole.
#pragma once

#include <sys/types.h>

#include <cstddef>

enum {
    KEPT_FILE_OK = 0,
    KEPT_FILE_NONE = -1,         // no such file
    KEPT_FILE_NOT_REGULAR = -2,  // a FIFO, a device, a folder...
    KEPT_FILE_READ_ERROR = -3,   // errno tells why
};

enum {
    KEPT_LINE_END = -1,      // no more lines
    KEPT_LINE_REFUSED = -2,  // too long for the room given, or holds a zero byte; skipped whole
    KEPT_LINE_ERROR = -3,    // the file could not be read on (errno tells why)
};

enum { KEPT_FILE_CHUNK = 4096 };

// Reads lines from a file or from bytes in memory (a parser reads both the
// same way, so it can be tried on a buffer).
struct KeptFileReader {
    int fd;  // -1: reading memory
    const unsigned char *data;
    size_t size;
    size_t pos;
    unsigned char chunk[KEPT_FILE_CHUNK];
};

// One of the KEPT_FILE_ results; on 0 the reader is to be closed.
int OpenKeptFile(KeptFileReader *reader, const char *path);
void OpenKeptText(KeptFileReader *reader, const void *data, size_t size);
void CloseKeptFile(KeptFileReader *reader);
// The next line into line (size bytes with its terminator), without its
// "\n" or "\r\n": its length, or a KEPT_LINE_ result. A last line without a
// line feed counts as a line.
int ReadKeptFileLine(KeptFileReader *reader, char *line, int size);
// Up to count bytes of a regular file into array, without waiting: the
// count read, or a KEPT_FILE_ result.
int ReadKeptFileBytes(const char *path, void *array, size_t count);
// What a KEPT_FILE_ or KEPT_LINE_ result means, for a message
// ("is not a regular file").
const char *KeptFileResultText(int result);

// Writing. A stage result says which step failed (errno tells why); the
// file that was there before is then unchanged.
enum {
    KEPT_WRITE_CREATE = -1,  // no temporary file could be made beside it
    KEPT_WRITE_WRITE = -2,
    KEPT_WRITE_FLUSH = -3,
    KEPT_WRITE_CLOSE = -4,
    KEPT_WRITE_RENAME = -5,
    KEPT_WRITE_NOT_REGULAR = -6,  // something other than a regular file is in its place
};

struct KeptFileWriter {
    int fd;
    int failed;  // the first stage result that failed, 0 while all is well
    int error;   // its errno
    char path[4096];
    char temp[4096 + 8];
    // Tests only: stands in for write(2); null for the system's.
    ssize_t (*write)(int fd, const void *data, size_t count);
};

// Starts the new file (writer->write is kept as set): 0, or a stage result.
int BeginKeptFile(KeptFileWriter *writer, const char *path);
// Appends bytes; a failure is kept for the end.
void WriteKeptFile(KeptFileWriter *writer, const void *data, size_t count);
void PrintKeptFile(KeptFileWriter *writer, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Flushes, closes and renames the new file over the old one: 0, or the
// stage result of the first failure (the temporary file is then removed).
int FinishKeptFile(KeptFileWriter *writer);
// The words for a stage result ("Cannot flush").
const char *KeptWriteStageText(int stage);
// The whole file in one go: 0, or a stage result.
int WriteKeptFileBytes(const char *path, const void *data, size_t count);
// Renames from to to, over a file already there (which Windows' rename
// refuses): 0, or -1 with errno set.
int MoveKeptFile(const char *from, const char *to);
// Temporary files a run killed in the middle of a write left beside path.
void RemoveKeptFileLeftovers(const char *path);
