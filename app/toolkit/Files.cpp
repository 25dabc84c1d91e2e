// File utilities: the program directory, file existence and size, and raw
// byte arrays read from and written to files.
#include <QFileInfo>
#include <cstdio>

#include "app/toolkit/Toolkit.h"

namespace {
// Stays "." until SetProjectDir is called, so GetProjectDir has a usable path from the start.
char g_projectDir[MAX_PATHNAME_LEN] = ".";
}

void SetProjectDir(const char *directory) {
    // A null directory puts back "."; a longer path is cut to fit, with its terminating zero kept.
    std::snprintf(g_projectDir, sizeof g_projectDir, "%s", directory ? directory : ".");
}

int GetProjectDir(char *directory) {
    if (!directory) return -1;
    // No size is passed in, so the caller's buffer must hold MAX_PATHNAME_LEN bytes.
    std::snprintf(directory, MAX_PATHNAME_LEN, "%s", g_projectDir);
    return 0;
}

int GetDrive(int *currentDrive, int *numberOfDrives) {
    if (currentDrive) *currentDrive = 0;
    if (numberOfDrives) *numberOfDrives = 0;
    return -1;  // no drive letters on this system
}

// Returns 1 only for an existing regular file; a directory counts as absent, with size 0.
int GetFileInfo(const char *path, long *size) {
    QFileInfo fi(QString::fromLocal8Bit(path ? path : ""));
    if (!fi.exists() || !fi.isFile()) {
        if (size) *size = 0;
        return 0;
    }
    if (size) *size = static_cast<long>(fi.size());
    return 1;
}

int FileToArray(const char *path, void *array, int count) {
    if (!path || !array || count < 0) return -1;
    FILE *f = std::fopen(path, "rb");
    if (!f) return -1;
    size_t n = std::fread(array, 1, static_cast<size_t>(count), f);
    int err = std::ferror(f);
    std::fclose(f);
    // A file shorter than count is no error: the smaller byte count is returned.
    return err ? -2 : static_cast<int>(n);
}

int ArrayToFile(const char *path, const void *array, int count) {
    if (!path || !array || count < 0) return -1;
    FILE *f = std::fopen(path, "wb");
    if (!f) return -1;
    size_t n = std::fwrite(array, 1, static_cast<size_t>(count), f);
    // fclose comes first, so the file is closed even after a short write, and a failed final flush
    // is caught.
    int bad = std::fclose(f) != 0 || n != static_cast<size_t>(count);
    return bad ? -2 : 0;
}
