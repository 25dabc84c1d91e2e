// A probe for the kill test (scripts/kill_during_save.sh), not a test: it
// saves two different settings sets into DIR/Quaydesk.ini in turn, without
// end, after writing each once to DIR/A.ref and DIR/B.ref and printing
// "ready". The script kills it at random moments. "save_loop_probe --check
// FILE" reads a file as start-up does and prints the reader's result.
// "save_loop_probe --port-map DIR" does the same with two sets of serial
// port numbers in DIR/serial-ports.txt (the device DIR/dev/ttyUSB0 numbered
// anew at each save).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/PortMap.h"
#include "settings/FileHandler.h"
#include "settings/UIRPortConfig.h"

namespace {

void Settings(int which) {
    PortConfigData *config = GetConfigureTempData();
    for (int c = 0; c < 9; ++c) {
        config->baudCode[c] = which ? 7 - c % 6 : 2 + c % 6;
        config->baudIndex[c] = which ? c % 4 : 5 - c % 4;
        config->priority[c] = which ? 8 - c : c;
    }
    config->pcodeEnable = which;
    config->duplicateDelete = 1 - which;
    config->cloneMode = which;
    for (int n = 0; n < NO_WINDOWS; ++n)
        SetWindowEntry(n, WindowEntry{which, 100 * n + which, 50 * n, 0, 0, 0, 0, 3, which ? 24 : 19});
}

// Many long lines, so that a save takes many writes.
std::string PortSet(int which) {
    std::string text;
    for (int n = 10; n < 250; ++n)
        text += std::to_string(n) + " /dev/serial/by-id/usb-" + std::string(150, which ? 'b' : 'a') + "\n";
    return text;
}

void SavePortSet(const std::string &text) {
    ReadSerialPortMapText(text.data(), text.size());
    RefreshSerialPortMap();  // numbers ttyUSB0 anew, and saves
}

int PortMapLoop(const std::string &dir) {
    mkdir((dir + "/dev").c_str(), 0755);
    std::ofstream(dir + "/dev/ttyUSB0").put('x');
    SetProjectDir(dir.c_str());
    SetSerialDeviceDirectory((dir + "/dev").c_str());
    const std::string sets[2] = {PortSet(0), PortSet(1)};
    const std::string file = dir + "/serial-ports.txt";
    for (int which = 0; which < 2; ++which) {
        SavePortSet(sets[which]);
        if (std::rename(file.c_str(), (dir + (which ? "/B.ref" : "/A.ref")).c_str()) != 0) return 1;
    }
    SavePortSet(sets[0]);
    std::printf("ready\n");
    std::fflush(stdout);
    for (int which = 1;; which = 1 - which) SavePortSet(sets[which]);
}

}  // namespace

int main(int argc, char **argv) {
    ToolkitScriptPopups(true);
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        int result = ReadConfigFile(argv[2]);
        std::printf("%d\n", result);
        return result == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--port-map") == 0) return PortMapLoop(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_loop_probe DIR | --check FILE | --port-map DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string file = dir + "/Quaydesk.ini";
    for (int which = 0; which < 2; ++which) {
        Settings(which);
        if (WriteConfigFile((dir + (which ? "/B.ref" : "/A.ref")).c_str()) != 0) return 1;
    }
    Settings(0);
    if (WriteConfigFile(file.c_str()) != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int which = 1;; which = 1 - which) {
        Settings(which);
        if (WriteConfigFile(file.c_str()) != 0) {
            std::fprintf(stderr, "%s\n", GetConfigFileError());
            return 1;
        }
    }
}
