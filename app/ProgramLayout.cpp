/*
 * Works out where the program's and the user's files lie, from the executable's path and the
 * environment. ReadProgramLayout takes a folder such as ExecutableDirectory returns and tells an
 * installed program from a build tree; the XDG functions only compose paths and do not check that
 * they exist.
 */
#include "app/ProgramLayout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool IsDirectory(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An XDG variable's value, or home + fallback when it is unset, empty or
// not an absolute path.
std::string XdgHome(const char *variable, const char *fallback) {
    const char *value = std::getenv(variable);
    // HOME=/home/user with the variable unset gives /home/user/.config for the configuration;
    // without HOME it is /tmp/.config.
    if (value && value[0] == '/') return value;
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + fallback;
}

}  // namespace

std::string ExecutableDirectory(const char *argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe;
    if (n > 0) {
        buf[n] = 0;
        exe = buf;
    } else if (argv0) {
        exe = argv0;
    }
    size_t slash = exe.find_last_of('/');
    // A bare command name in argv0 has no slash and gives the current folder.
    if (slash == std::string::npos) return ".";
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
    // "/usr/bin/" is first trimmed to "/usr/bin"; its last part is "bin", so the folder tested is
    // /usr/share/quaydesk.
    if (slash == std::string::npos || dir.compare(slash + 1, std::string::npos, "bin") != 0) return layout;
    std::string share = dir.substr(0, slash) + "/share/quaydesk";
    if (!IsDirectory(share)) return layout;
    layout.installed = true;
    layout.dataDir = share;
    return layout;
}

std::string UserConfigDirectory(void) { return XdgHome("XDG_CONFIG_HOME", "/.config") + "/quaydesk"; }

std::vector<std::string> UserOverlayFolders(void) {
    std::vector<std::string> folders;
    folders.push_back(XdgHome("XDG_DATA_HOME", "/.local/share") + "/quaydesk/overlays");
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    size_t start = 0;
    // "<=" admits the empty entry after a trailing colon, which is then dropped. "/a/:b:" yields
    // only /a/quaydesk/overlays, as b is relative.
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
