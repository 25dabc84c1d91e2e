#include "hardware/BootloaderAccessCode.h"

#include <cstdio>
#include <cstring>

#include "app/toolkit/KeptFile.h"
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

namespace {

// The first line of reader as the code: 0 when taken; -1 when the file
// holds no valid code (an overlong first line is refused whole, not cut).
int ParseAccessCode(KeptFileReader *reader) {
    char line[64];
    int n = ReadKeptFileLine(reader, line, sizeof line);
    return n >= 0 && SetBootloaderAccessCode(line) == 0 ? 0 : -1;
}

}  // namespace

int ReadBootloaderAccessCodeText(const void *data, size_t size) {
    KeptFileReader reader;
    OpenKeptText(&reader, data, size);
    return ParseAccessCode(&reader);
}

// The access code lives beside the configuration file (whose layout has no
// place for it): one line of ten characters in "bootloader-access-code.txt".
// No file keeps the default; a file that does not hold a valid code, or is
// not a regular file, is reported and the default stays.
void ReadBootloaderAccessCodeFile(void) {
    static const char defaultCode[] = "KnockTwice";
    SetBootloaderAccessCode(defaultCode);
    char dir[MAX_PATHNAME_LEN];
    char path[MAX_PATHNAME_LEN + 32];
    GetProjectDir(dir);
    std::snprintf(path, sizeof path, "%s/%s", dir, BOOTLOADER_ACCESS_CODE_FILE);
    KeptFileReader reader;
    int result = OpenKeptFile(&reader, path);
    if (result == KEPT_FILE_NONE) return;
    if (result != KEPT_FILE_OK) {
        std::fprintf(stderr, "quaydesk: %s %s; using the default bootloader access code\n", path,
                     KeptFileResultText(result));
        return;
    }
    int parsed = ParseAccessCode(&reader);
    CloseKeptFile(&reader);
    if (parsed != 0) {
        SetBootloaderAccessCode(defaultCode);
        std::fprintf(
            stderr, "quaydesk: %s does not hold a bootloader access code of ten characters; using the default\n", path);
    }
}
