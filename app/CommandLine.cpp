#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool ReadPortNumber(const std::string &text, int *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < 1 || v > 255) return false;
    *value = static_cast<int>(v);
    return true;
}

bool MakeDirectories(const std::string &dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            partial = dir.substr(0, i);
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

}  // namespace

const char *CommandLineUsage(void) {
    return "Usage: quaydesk [options]\n"
           "Configures and monitors a KMX NMEA 0183 combiner over a serial port.\n"
           "\n"
           "  --config-dir DIR         keep the configuration file and Data/ in DIR\n"
           "  --serial-device N=PATH   serial port number N (1..255) is the device PATH\n"
           "                           (may be given more than once)\n"
           "  --overlay-dir DIR        read the two overlay images (programming-overlay.s19,\n"
           "                           memory-test-overlay.s19) from DIR instead of\n"
           "                           overlays/ in the program directory (installed:\n"
           "                           $XDG_DATA_HOME/quaydesk/overlays, then\n"
           "                           quaydesk/overlays in each of $XDG_DATA_DIRS)\n"
           "  --port N                 open serial port N at start\n"
           "  --demo                   run against a simulated unit (kmx-sim) on a\n"
           "                           pseudo-terminal, with the simulator's stand-in\n"
           "                           overlays (never send those to a real unit)\n"
           "  --version                print the version and exit\n"
           "  --help                   print this help and exit\n";
}

int ParseCommandLine(int argc, char **argv, CommandLineOptions *o, std::string *error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        auto need = [&](const char *name) -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                *error = std::string("option ") + name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--version") {
            o->version = true;
        } else if (arg == "--demo") {
            o->demo = true;
        } else if (arg == "--config-dir") {
            if (!need("--config-dir")) return 2;
            if (value.empty()) {
                *error = "--config-dir needs a directory";
                return 2;
            }
            o->configDir = value;
        } else if (arg == "--overlay-dir") {
            if (!need("--overlay-dir")) return 2;
            if (value.empty()) {
                *error = "--overlay-dir needs a directory";
                return 2;
            }
            o->overlayDir = value;
        } else if (arg == "--port") {
            if (!need("--port")) return 2;
            if (!ReadPortNumber(value, &o->port)) {
                *error = "--port needs a port number from 1 to 255, not '" + value + "'";
                return 2;
            }
        } else if (arg == "--serial-device") {
            if (!need("--serial-device")) return 2;
            size_t sep = value.find('=');
            SerialDeviceOption d{0, ""};
            if (sep == std::string::npos || !ReadPortNumber(value.substr(0, sep), &d.number) ||
                sep + 1 >= value.size()) {
                *error = "--serial-device needs N=PATH with N from 1 to 255, not '" + value + "'";
                return 2;
            }
            d.path = value.substr(sep + 1);
            o->devices.push_back(d);
        } else {
            *error = "unknown option '" + std::string(argv[i]) + "'";
            return 2;
        }
    }
    return 0;
}

std::string ChooseProgramDirectory(const std::string &given, const char *argv0) {
    return ChooseProgramDirectory(given, ReadProgramLayout(ExecutableDirectory(argv0)));
}

std::string ChooseProgramDirectory(const std::string &given, const ProgramLayout &layout) {
    if (!given.empty()) {
        MakeDirectories(given);
        return given;
    }
    // An installed program never writes beside itself, not even when run by
    // someone who may write to <prefix>/bin.
    if (!layout.installed && access(layout.exeDir.c_str(), W_OK) == 0) return layout.exeDir;
    std::string dir = UserConfigDirectory();
    MakeDirectories(dir);
    return dir;
}
