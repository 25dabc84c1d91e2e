// A probe for the kill test (scripts/kill_during_save.sh), not a test: it
// saves two different settings sets into DIR/Quaydesk.ini in turn, without
// end, after writing each once to DIR/A.ref and DIR/B.ref and printing
// "ready". The script kills it at random moments. "save_loop_probe --check
// FILE" reads a file as start-up does and prints the reader's result.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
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

}  // namespace

int main(int argc, char **argv) {
    ToolkitScriptPopups(true);
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        int result = ReadConfigFile(argv[2]);
        std::printf("%d\n", result);
        return result == 0 ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_loop_probe DIR | --check FILE\n");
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
