/*
 * Reads files by line or whole, and writes them so that the target is replaced only when
 * everything before has succeeded. A reader takes its bytes from an open file, chunk by chunk, or
 * from a block of memory, and both kinds pass through the same line reader. A writer goes through
 * BeginKeptFile, then WriteKeptFile or PrintKeptFile, then FinishKeptFile, which renames a
 * temporary file over the target. The first failure stays in the writer, turns later writes into
 * no-ops and comes back from FinishKeptFile with its cause in errno.
 */
#include "app/toolkit/KeptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// Windows has no such flags; its files are opened in binary mode instead.
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_CLOEXEC O_BINARY
#endif

namespace {

#ifdef _WIN32
// mkostemp: XXXXXX at the end of name replaced until a new file is made.
int MakeTemporary(char *name) {
    size_t len = std::strlen(name);
    // With a shorter name, len - 6 below would wrap round to a huge index.
    if (len < 6) {
        errno = EINVAL;
        return -1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned long long v = seed + static_cast<unsigned long long>(attempt) * 7919u;
        // Writes v in base 36, lowest digit first: 37 gives "bbaaaa".
        for (size_t i = len - 6; i < len; ++i, v /= 36) name[i] = letters[v % 36];
        int fd = _open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        // _O_EXCL refuses a name already taken, and only that error is worth another name; others
        // go straight to the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// rename(2) replaces the target; Windows' rename refuses an existing one.
int ReplaceFile(const char *from, const char *to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    // Fail takes its cause from errno, which MoveFileExA does not set.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
#else
int MakeTemporary(char *name) { return mkostemp(name, O_CLOEXEC); }
int ReplaceFile(const char *from, const char *to) { return std::rename(from, to); }
#endif

// O_NONBLOCK: the open of a FIFO with no writer returns at once (and is
// then refused by the test of its kind); on a regular file it changes
// nothing.
int OpenRegular(const char *path, int *fd) {
    *fd = -1;
    if (path == nullptr || *path == 0) {
        errno = ENOENT;
        return KEPT_FILE_NONE;
    }
    int f = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // ENOTDIR means that a part of the path is itself a file, as in "a.txt/b", so nothing of that
    // name can exist.
    if (f < 0) return errno == ENOENT || errno == ENOTDIR ? KEPT_FILE_NONE : KEPT_FILE_READ_ERROR;
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file tested is the one read even if the
    // name changes hands meanwhile.
    if (fstat(f, &st) != 0) {
        // close may change errno, so the cause is put back after it.
        int error = errno;
        close(f);
        errno = error;
        return KEPT_FILE_READ_ERROR;
    }
    if (!S_ISREG(st.st_mode)) {
        close(f);
        errno = EINVAL;
        return KEPT_FILE_NOT_REGULAR;
    }
    *fd = f;
    return KEPT_FILE_OK;
}

// More bytes at hand: false at the end (or on a read error, errno set and
// *failed true).
bool Refill(KeptFileReader *r, bool *failed) {
    *failed = false;
    // A reader over memory has no descriptor and ends after its one block.
    if (r->fd < 0) return false;
    for (;;) {
        ssize_t n = read(r->fd, r->chunk, sizeof r->chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *failed = true;
        if (n <= 0) return false;
        r->data = r->chunk;
        r->size = static_cast<size_t>(n);
        r->pos = 0;
        return true;
    }
}

}  // namespace

int OpenKeptFile(KeptFileReader *reader, const char *path) {
    // Leaves the reader empty with fd -1, so the first line read goes to Refill, and a failed open
    // can still be closed. A reader still holding a file must be closed first, since its
    // descriptor is overwritten here.
    OpenKeptText(reader, nullptr, 0);
    return OpenRegular(path, &reader->fd);
}

// The bytes are not copied, so they must outlive the reading. Null data counts as empty, whatever
// the size.
void OpenKeptText(KeptFileReader *reader, const void *data, size_t size) {
    reader->fd = -1;
    reader->data = static_cast<const unsigned char *>(data);
    reader->size = data ? size : 0;
    reader->pos = 0;
}

void CloseKeptFile(KeptFileReader *reader) {
    if (reader->fd >= 0) close(reader->fd);
    reader->fd = -1;
    reader->data = nullptr;
    reader->size = reader->pos = 0;
}

// Returns the length without the line ending, so an empty line gives 0, or a KEPT_LINE_ value. A
// refused line is still read up to its line feed, so the next call starts on the following line.
int ReadKeptFileLine(KeptFileReader *r, char *line, int size) {
    int length = 0;
    // begun tells an unfinished last line from the end: "a\nb" gives a, b, then KEPT_LINE_END, and
    // "a\n" gives a, then KEPT_LINE_END.
    bool begun = false, refused = size <= 0;
    for (;;) {
        if (r->pos >= r->size) {
            bool failed = false;
            if (!Refill(r, &failed)) {
                if (failed) return KEPT_LINE_ERROR;
                if (!begun) return KEPT_LINE_END;
                break;  // a last line without its line feed
            }
        }
        const unsigned char *start = r->data + r->pos;
        size_t left = r->size - r->pos;
        const void *feed = std::memchr(start, '\n', left);
        size_t take = feed ? static_cast<size_t>(static_cast<const unsigned char *>(feed) - start) : left;
        begun = true;
        if (!refused) {
            // A zero byte would end the C string early. One byte of the room is kept for the
            // terminator: with size 8, seven bytes fit and eight are refused, a carriage return
            // included.
            if (std::memchr(start, 0, take) != nullptr || take >= static_cast<size_t>(size - length)) {
                refused = true;
            } else {
                std::memcpy(line + length, start, take);
                length += static_cast<int>(take);
            }
        }
        r->pos += take + (feed ? 1 : 0);
        if (feed) break;
    }
    if (refused) {
        if (size > 0) line[0] = 0;
        return KEPT_LINE_REFUSED;
    }
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length] = 0;
    return length;
}

// Reads at most count bytes and returns how many came, fewer when the file is shorter.
int ReadKeptFileBytes(const char *path, void *array, size_t count) {
    int fd;
    int result = OpenRegular(path, &fd);
    if (result != KEPT_FILE_OK) return result;
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, static_cast<char *>(array) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            errno = error;
            return KEPT_FILE_READ_ERROR;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return static_cast<int>(done);
}

const char *KeptFileResultText(int result) {
    switch (result) {
        case KEPT_FILE_OK: return "read";
        case KEPT_FILE_NONE: return "does not exist";
        case KEPT_FILE_NOT_REGULAR: return "is not a regular file";
        case KEPT_FILE_READ_ERROR: return "cannot be read";
        default: return "cannot be read";
    }
}

// ---- Writing ----------------------------------------------------------------

namespace {

// Keeps the first failure only. errno must be set before the call; a zero becomes EIO, so a failed
// writer has a cause.
void Fail(KeptFileWriter *w, int stage) {
    if (w->failed != 0) return;
    w->failed = stage;
    w->error = errno != 0 ? errno : EIO;
}

// The folder of path ("." when it names none): its entry of the new file
// reaches the disk when the folder is flushed.
void FlushFolderOf(const char *path) {
#ifdef _WIN32
    // MOVEFILE_WRITE_THROUGH has put the new name on the disk.
    (void)path;
#else
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s", path);
    // "/tmp/a" gives "/tmp", "/a" gives "/" and "a" gives ".".
    char *slash = std::strrchr(folder, '/');
    if (!slash)
        std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename is already done, so a failure here does not change the result of FinishKeptFile.
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#endif
}

}  // namespace

// Does not set w->write, which must already be null or a function. After a failure nothing is
// open, and FinishKeptFile would just return the same stage.
int BeginKeptFile(KeptFileWriter *w, const char *path) {
    w->fd = -1;
    w->failed = 0;
    w->error = 0;
    w->temp[0] = 0;
    int n = std::snprintf(w->path, sizeof w->path, "%s", path ? path : "");
    // snprintf returns the length it needed, so a value of sizeof or more means a cut path, which
    // would name another file. Zero is an empty or null path.
    if (n <= 0 || n >= static_cast<int>(sizeof w->path)) {
        errno = ENAMETOOLONG;
        Fail(w, KEPT_WRITE_CREATE);
        return w->failed;
    }
    // A FIFO or a device in the file's place is not replaced behind the
    // back of whoever put it there.
    struct stat old {};
    bool exists = stat(path, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        Fail(w, KEPT_WRITE_NOT_REGULAR);
        return w->failed;
    }
    // Beside the target, because rename cannot cross from one file system to another.
    std::snprintf(w->temp, sizeof w->temp, "%s.XXXXXX", path);
    w->fd = MakeTemporary(w->temp);
    if (w->fd < 0) {
        // An empty name tells FinishKeptFile that there is nothing to unlink.
        w->temp[0] = 0;
        Fail(w, KEPT_WRITE_CREATE);
        return w->failed;
    }
#ifndef _WIN32
    // The new file keeps the old one's permissions, or gets the usual ones.
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // mkostemp makes the file readable and writable by its owner alone.
    fchmod(w->fd, mode);
#endif
    return 0;
}

void WriteKeptFile(KeptFileWriter *w, const void *data, size_t count) {
    if (w->failed != 0 || w->fd < 0) return;
    size_t done = 0;
    while (done < count) {
        // Cleared so that Fail does not pick up an older error when w->write fails without setting
        // errno.
        errno = 0;
        ssize_t n = w->write ? w->write(w->fd, static_cast<const char *>(data) + done, count - done)
                             : write(w->fd, static_cast<const char *>(data) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // No progress is taken as a full disk; going on would loop for ever.
            if (n == 0) errno = ENOSPC;
            Fail(w, KEPT_WRITE_WRITE);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void PrintKeptFile(KeptFileWriter *w, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        errno = EINVAL;
        Fail(w, KEPT_WRITE_WRITE);
        return;
    }
    // n leaves out the terminator, so 1023 characters are the most that fit.
    if (n < static_cast<int>(sizeof text)) {
        WriteKeptFile(w, text, static_cast<size_t>(n));
        return;
    }
    // A text longer than the room here is refused whole rather than cut.
    errno = EOVERFLOW;
    Fail(w, KEPT_WRITE_WRITE);
}

// Call it once for each BeginKeptFile that succeeded. The flush comes before the rename, so the
// name does not pass to content that has yet to reach the disk.
int FinishKeptFile(KeptFileWriter *w) {
    if (w->fd >= 0) {
#ifdef _WIN32
        if (w->failed == 0 && _commit(w->fd) != 0) Fail(w, KEPT_WRITE_FLUSH);
#else
        if (w->failed == 0 && fsync(w->fd) != 0) Fail(w, KEPT_WRITE_FLUSH);
#endif
        if (close(w->fd) != 0) Fail(w, KEPT_WRITE_CLOSE);
        w->fd = -1;
    }
    if (w->failed == 0 && ReplaceFile(w->temp, w->path) != 0) Fail(w, KEPT_WRITE_RENAME);
    if (w->failed != 0) {
        if (w->temp[0]) unlink(w->temp);
        // Set last, since close and unlink may have changed it.
        errno = w->error;
        return w->failed;
    }
    FlushFolderOf(w->path);
    return 0;
}

int MoveKeptFile(const char *from, const char *to) { return ReplaceFile(from, to); }

const char *KeptWriteStageText(int stage) {
    switch (stage) {
        case KEPT_WRITE_CREATE: return "Cannot create a file beside";
        case KEPT_WRITE_WRITE: return "Cannot write";
        case KEPT_WRITE_FLUSH: return "Cannot flush";
        case KEPT_WRITE_CLOSE: return "Cannot close";
        case KEPT_WRITE_RENAME: return "Cannot replace";
        case KEPT_WRITE_NOT_REGULAR: return "Will not replace a FIFO, device or folder at";
        default: return "Cannot write";
    }
}

int WriteKeptFileBytes(const char *path, const void *data, size_t count) {
    // The braces clear w->write, so the plain write is used.
    KeptFileWriter w{};
    if (BeginKeptFile(&w, path) != 0) return w.failed;
    WriteKeptFile(&w, data, count);
    return FinishKeptFile(&w);
}

// Not to be called while a writer for the same path is at work, as its temporary file matches too.
void RemoveKeptFileLeftovers(const char *path) {
    // path.XXXXXX: the name, a dot and six more characters.
    std::filesystem::path file(path ? path : "");
    std::string base = file.filename().string() + ".";
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (folder.empty()) folder = ".";
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // For "a.txt" the base is "a.txt.", so "a.txt.k3f9xz" matches and "a.txt.bak" does not.
        if (name.size() == base.size() + 6 && name.compare(0, base.size(), base) == 0) {
            // One file that cannot be removed does not stop the scan, as its error is kept apart
            // from the loop's.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}
