/*
 * Works out folder paths from the executable's location, the environment and, on Windows, Qt's
 * standard locations. The folder found by ExecutableDirectory is meant to be passed to
 * ReadProgramLayout, which tests the disk for an installed tree; the user folders are worked out
 * independently of both. No result is cached, and no folder is created or checked for the user
 * paths, so a returned one may not exist.
 */
#include "app/ProgramLayout.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include <QStandardPaths>
#include <QString>
#else
#include <unistd.h>
#endif

namespace {

bool IsDirectory(const std::string &path) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as no directory instead of
    // throwing.
    return std::filesystem::is_directory(path, error);
}

#ifndef _WIN32

// An XDG variable's value, or home + fallback when it is unset, empty or
// not an absolute path.
std::string XdgHome(const char *variable, const char *fallback) {
    const char *value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + fallback;
}

#endif

}  // namespace

std::string ExecutableDirectory(const char *argv0) {
    std::string exe;
#ifdef _WIN32
    // The folders are written with '/', which Windows takes as well.
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    // A path too long for the buffer returns the full buffer size, so that value is refused and
    // argv0 is used.
    if (n > 0 && n < MAX_PATH * 4)
        exe = QString::fromWCharArray(buf, static_cast<int>(n)).replace('\\', '/').toStdString();
#else
    char buf[PATH_MAX];
    // readlink adds no terminator; the byte held back leaves room for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        exe = buf;
    }
#endif
    if (exe.empty() && argv0) exe = argv0;
    size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/prog" the slash is at 0 and substr would give an empty string, hence the separate root
    // case.
    return slash == 0 ? "/" : exe.substr(0, slash);
}

ProgramLayout ReadProgramLayout(const std::string &exeDir) {
    ProgramLayout layout;
    layout.exeDir = exeDir;
    layout.dataDir = exeDir;
    std::string dir = exeDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Only the name decides "bin": a build folder that happens to hold a
    // share/quaydesk is still a build folder.
    size_t slash = dir.find_last_of('/');
    // "/usr/bin/" is trimmed to "/usr/bin" and leads to "/usr/share/quaydesk". A bare "bin" or "."
    // has no slash, so no prefix can be derived and the build tree layout stands.
    if (slash == std::string::npos || dir.compare(slash + 1, std::string::npos, "bin") != 0) return layout;
    std::string share = dir.substr(0, slash) + "/share/quaydesk";
    if (!IsDirectory(share)) return layout;
    layout.installed = true;
    layout.dataDir = share;
    return layout;
}

#ifdef _WIN32

std::string UserConfigDirectory(void) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/Quaydesk";
}

std::vector<std::string> UserOverlayFolders(void) {
    std::vector<std::string> folders;
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : all) folders.push_back(dir.toStdString() + "/Quaydesk/overlays");
    return folders;
}

#else

std::string UserConfigDirectory(void) { return XdgHome("XDG_CONFIG_HOME", "/.config") + "/quaydesk"; }

std::vector<std::string> UserOverlayFolders(void) {
    std::vector<std::string> folders;
    folders.push_back(XdgHome("XDG_DATA_HOME", "/.local/share") + "/quaydesk/overlays");
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    size_t start = 0;
    // With the default list of 29 characters, start goes 0, 18, 30 and the loop ends. Empty
    // entries, as from "::", are skipped below; duplicates are kept.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
        if (!entry.empty() && entry[0] == '/') folders.push_back(entry + "/quaydesk/overlays");
        start = end + 1;
    }
    return folders;
}

#endif
