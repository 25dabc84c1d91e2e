// File utilities: the program directory, file existence and size, and raw
// byte arrays read from and written to files.
#include <QFileInfo>
#include <cstdio>

#include "app/toolkit/KeptFile.h"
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

// Only regular files are read, and the open never waits (app/toolkit/KeptFile).
int FileToArray(const char *path, void *array, int count) {
    if (!path || !array || count < 0) return -1;
    int n = ReadKeptFileBytes(path, array, static_cast<size_t>(count));
    if (n == KEPT_FILE_READ_ERROR) return -2;
    return n < 0 ? -1 : n;
}

// Through a temporary file beside it, flushed and renamed over it.
int ArrayToFile(const char *path, const void *array, int count) {
    if (!path || !array || count < 0) return -1;
    int result = WriteKeptFileBytes(path, array, static_cast<size_t>(count));
    if (result == 0) return 0;
    return result == KEPT_WRITE_CREATE || result == KEPT_WRITE_NOT_REGULAR ? -1 : -2;
}
