#include "settings/BootloaderAccessCode.h"

#include <cstdio>
#include <cstring>

#include "app/toolkit/Toolkit.h"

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

// The access code lives beside the configuration file (whose layout has no
// place for it): one line of ten characters in "bootloader-access-code.txt".
// No file keeps the default; a file that does not hold a valid code is
// reported and the default stays.
void ReadBootloaderAccessCodeFile(void) {
    static const char defaultCode[] = "KnockTwice";
    SetBootloaderAccessCode(defaultCode);
    char dir[MAX_PATHNAME_LEN];
    char path[MAX_PATHNAME_LEN + 32];
    GetProjectDir(dir);
    std::snprintf(path, sizeof path, "%s/%s", dir, BOOTLOADER_ACCESS_CODE_FILE);
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return;
    char line[64] = "";
    bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (!read || SetBootloaderAccessCode(line) != 0)
        std::fprintf(
            stderr, "quaydesk: %s does not hold a bootloader access code of ten characters; using the default\n", path);
}
