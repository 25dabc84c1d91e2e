// Arbitrary bytes as "bootloader-access-code.txt" through its reader, from
// memory (no file per input). Run with ASan and UBSan (the fuzz preset).
// Besides crashes it checks that the code kept is always ten characters
// that may travel inside the unchecked start sentence, and that a code
// taken is the file's first line exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hardware/BootloaderAccessCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SetBootloaderAccessCode("KnockTwice");
    int result = ReadBootloaderAccessCodeText(data, size);
    const char *code = GetBootloaderAccessCode();
    if (std::strlen(code) != BOOTLOADER_ACCESS_CODE_LEN) std::abort();
    for (const char *p = code; *p; ++p)
        if (*p <= ' ' || *p > '~' || *p == ',' || *p == '*' || *p == '$') std::abort();
    if (result == 0) {
        // The first line: the code, then its end (LF, CR LF) or the text's end.
        if (size < BOOTLOADER_ACCESS_CODE_LEN || std::memcmp(data, code, BOOTLOADER_ACCESS_CODE_LEN) != 0) std::abort();
        size_t rest = size - BOOTLOADER_ACCESS_CODE_LEN;
        const uint8_t *end = data + BOOTLOADER_ACCESS_CODE_LEN;
        if (rest != 0 && end[0] != '\n' && !(end[0] == '\r' && (rest == 1 || end[1] == '\n'))) std::abort();
    } else if (result != -1 || std::strcmp(code, "KnockTwice") != 0) {
        std::abort();
    }
    return 0;
}
