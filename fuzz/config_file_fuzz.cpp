// Arbitrary file contents (up to 20000 bytes) through the configuration
// file's reader: the line splitter and every key. Run with ASan and UBSan
// (the fuzz preset), without panels. Besides crashes it checks that the
// port handed back is a port number, that a refused file names its line or
// what is wrong, that a file taken leaves a port configuration the unit may
// be sent, and that whatever was read, the text written afterwards fits its
// 16384 bytes and ends with its last line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/toolkit/ToolkitTest.h"
#include "fuzz/FuzzMaxLen.h"
#include "settings/FileHandler.h"
#include "settings/SettingsCheck.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"

namespace {

bool Start(void) {
    ToolkitScriptPopups(true);  // the old-version message
    return true;
}

char written[CONFIG_FILE_SIZE];

}  // namespace

// Files up to 20000 bytes, more than the 16384 the reader takes, whatever
// the corpus: -max_len unless the run gives its own.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    DefaultMaxLen(argc, argv, "-max_len=20000");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    if (size > 20000) return 0;
    int port = 0;
    const PortConfigData config = *GetConfigureTempData();
    static InclusionListData lists[NO_INCL_CHANNELS];
    std::memcpy(lists, GetIncListTempData(), sizeof lists);
    int result = ReadConfigFromArray(data, static_cast<int>(size), &port);
    if (result != 0 && result != -10 && result != -4) std::abort();
    if (result == -4 && std::strncmp(GetConfigFileError(), "the settings", 12) != 0) std::abort();
    if (port < -1 || port > 255) std::abort();
    if (result == 0 && CheckPortConfig(&config, CHECK_FROM_FILE, nullptr, 0, nullptr) == 0 &&
        CheckPortConfig(GetConfigureTempData(), CHECK_FROM_FILE, nullptr, 0, nullptr) != 0)
        std::abort();
    if (result != 0) {
        // As a load does: nothing of a refused file stays.
        *GetConfigureTempData() = config;
        std::memcpy(GetIncListTempData(), lists, sizeof lists);
    }
    ToolkitClearPopups();
    CreateConfigString(written);
    if (written[CONFIG_FILE_SIZE - 1] != 0) std::abort();
    const char *end = "NO_NMEA_GROUPS    = 17\r\n";
    size_t length = std::strlen(written);
    if (length < std::strlen(end) || std::strcmp(written + length - std::strlen(end), end) != 0) std::abort();
    return 0;
}
