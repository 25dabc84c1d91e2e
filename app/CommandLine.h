// The program's command line.
#pragma once

#include <string>
#include <vector>

#include "app/ProgramLayout.h"

struct SerialDeviceOption {
    int number;
    std::string path;
};

struct CommandLineOptions {
    std::string configDir;   // empty: the default program directory
    std::string overlayDir;  // empty: <program directory>/overlays (--demo: the stand-ins)
    std::vector<SerialDeviceOption> devices;
    int port = 0;  // 0: none given
    bool demo = false;
    bool version = false;
    bool help = false;
};

// 0 when the arguments are good; otherwise 2 with a message in error.
int ParseCommandLine(int argc, char **argv, CommandLineOptions *options, std::string *error);
const char *CommandLineUsage(void);

// The program directory: the given one, else the executable's directory when
// it is writable and not an installed <prefix>/bin, else
// $XDG_CONFIG_HOME/quaydesk (created when missing).
std::string ChooseProgramDirectory(const std::string &given, const char *argv0);
std::string ChooseProgramDirectory(const std::string &given, const ProgramLayout &layout);
