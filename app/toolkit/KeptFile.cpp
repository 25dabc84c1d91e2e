#include "app/toolkit/KeptFile.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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
    if (f < 0) return errno == ENOENT || errno == ENOTDIR ? KEPT_FILE_NONE : KEPT_FILE_READ_ERROR;
    struct stat st {};
    if (fstat(f, &st) != 0) {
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
    OpenKeptText(reader, nullptr, 0);
    return OpenRegular(path, &reader->fd);
}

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

int ReadKeptFileLine(KeptFileReader *r, char *line, int size) {
    int length = 0;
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

void Fail(KeptFileWriter *w, int stage) {
    if (w->failed != 0) return;
    w->failed = stage;
    w->error = errno != 0 ? errno : EIO;
}

// The folder of path ("." when it names none): its entry of the new file
// reaches the disk when the folder is flushed.
void FlushFolderOf(const char *path) {
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s", path);
    char *slash = std::strrchr(folder, '/');
    if (!slash)
        std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder)
        folder[1] = 0;
    else
        *slash = 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

int BeginKeptFile(KeptFileWriter *w, const char *path) {
    w->fd = -1;
    w->failed = 0;
    w->error = 0;
    w->temp[0] = 0;
    int n = std::snprintf(w->path, sizeof w->path, "%s", path ? path : "");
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
    std::snprintf(w->temp, sizeof w->temp, "%s.XXXXXX", path);
    w->fd = mkostemp(w->temp, O_CLOEXEC);
    if (w->fd < 0) {
        w->temp[0] = 0;
        Fail(w, KEPT_WRITE_CREATE);
        return w->failed;
    }
    // The new file keeps the old one's permissions, or gets the usual ones.
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(w->fd, mode);
    return 0;
}

void WriteKeptFile(KeptFileWriter *w, const void *data, size_t count) {
    if (w->failed != 0 || w->fd < 0) return;
    size_t done = 0;
    while (done < count) {
        errno = 0;
        ssize_t n = w->write ? w->write(w->fd, static_cast<const char *>(data) + done, count - done)
                             : write(w->fd, static_cast<const char *>(data) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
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
    if (n < static_cast<int>(sizeof text)) {
        WriteKeptFile(w, text, static_cast<size_t>(n));
        return;
    }
    // A text longer than the room here is refused whole rather than cut.
    errno = EOVERFLOW;
    Fail(w, KEPT_WRITE_WRITE);
}

int FinishKeptFile(KeptFileWriter *w) {
    if (w->fd >= 0) {
        if (w->failed == 0 && fsync(w->fd) != 0) Fail(w, KEPT_WRITE_FLUSH);
        if (close(w->fd) != 0) Fail(w, KEPT_WRITE_CLOSE);
        w->fd = -1;
    }
    if (w->failed == 0 && std::rename(w->temp, w->path) != 0) Fail(w, KEPT_WRITE_RENAME);
    if (w->failed != 0) {
        if (w->temp[0]) unlink(w->temp);
        errno = w->error;
        return w->failed;
    }
    FlushFolderOf(w->path);
    return 0;
}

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
    KeptFileWriter w{};
    if (BeginKeptFile(&w, path) != 0) return w.failed;
    WriteKeptFile(&w, data, count);
    return FinishKeptFile(&w);
}

void RemoveKeptFileLeftovers(const char *path) {
    char pattern[4096 + 16];
    int n = std::snprintf(pattern, sizeof pattern, "%s.??????", path);
    if (n < 0 || n >= static_cast<int>(sizeof pattern)) return;
    glob_t found{};
    if (glob(pattern, GLOB_NOSORT, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i) unlink(found.gl_pathv[i]);
    globfree(&found);
}
