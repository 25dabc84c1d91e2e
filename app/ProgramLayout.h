// Where the program's own files are: beside the executable in the build
// tree, or under <prefix>/share/quaydesk when installed (the executable in
// <prefix>/bin). And the folders the user's files go to on an installed
// program (the XDG base directories; on Windows the user's and the
// machine's application data folders, %LOCALAPPDATA%\Quaydesk and
// %ProgramData%\Quaydesk).
#pragma once

#include <string>
#include <vector>

struct ProgramLayout {
    bool installed = false;  // <exe dir> is <prefix>/bin and <prefix>/share/quaydesk exists
    std::string exeDir;      // the folder the executable is in
    std::string dataDir;     // read-only program data: <prefix>/share/quaydesk, or exeDir in the build tree
};

// The folder of the running executable (argv0 when /proc/self/exe cannot be read).
std::string ExecutableDirectory(const char *argv0);
// The layout around an executable in exeDir.
ProgramLayout ReadProgramLayout(const std::string &exeDir);

// $XDG_CONFIG_HOME/quaydesk ($HOME/.config/quaydesk when unset).
std::string UserConfigDirectory(void);
// Where an installed program looks for the unit maker's overlay files, in
// order: $XDG_DATA_HOME/quaydesk/overlays ($HOME/.local/share when unset),
// then quaydesk/overlays in each of $XDG_DATA_DIRS (/usr/local/share and
// /usr/share when unset). Relative entries are ignored, as the XDG rules say.
std::vector<std::string> UserOverlayFolders(void);
