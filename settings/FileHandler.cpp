#include "settings/FileHandler.h"

#include <cstring>

// No configuration file is read yet (1: use the panel defaults); no
// recording or playback ever runs.
int InitFileHandler(void) { return 1; }
void CloseFileHandler(void) {}
int GetRecordNMEAFileStatus(void) { return 0; }
int GetPlayNMEAFileStatus(void) { return 0; }
void WriteNMEAFileData(int) {}
int ReadNMEAFileData(void) { return 0x80; }

// Settings files are neither written nor read yet; the menu keeps both
// items dimmed, so these are not reached.
void UserSelectWriteConfigFile(void) {}
void UserSelectReadConfigFile(void) {}

namespace {
char bootloaderAccessCode[BOOTLOADER_ACCESS_CODE_LEN + 1] = "KnockTwice";
}

const char *GetBootloaderAccessCode(void) { return bootloaderAccessCode; }

int SetBootloaderAccessCode(const char *code) {
    if (code == nullptr || std::strlen(code) != BOOTLOADER_ACCESS_CODE_LEN) return -1;
    for (const char *p = code; *p != 0; ++p)
        if (*p <= ' ' || *p > '~' || *p == ',' || *p == '*' || *p == '$') return -1;
    std::memcpy(bootloaderAccessCode, code, BOOTLOADER_ACCESS_CODE_LEN + 1);
    return 0;
}
