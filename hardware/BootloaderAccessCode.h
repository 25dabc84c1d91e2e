// The bootloader access code: ten characters the unit's bootloader checks
// before it starts ("KnockTwice" unless set otherwise). It lives beside the
// configuration file, whose layout has no place for it.
#pragma once

#include <cstddef>

enum { BOOTLOADER_ACCESS_CODE_LEN = 10 };
// Read at start-up from the program directory, when present.
inline constexpr char BOOTLOADER_ACCESS_CODE_FILE[] = "bootloader-access-code.txt";
const char *GetBootloaderAccessCode(void);
// 0 when taken; -1 when the text is not ten printable characters without
// ',', '*' or '$' (the code travels inside an unchecked sentence).
int SetBootloaderAccessCode(const char *code);
// Start-up (the configuration file's start calls it): the default, or the
// code of the file when it holds a valid one; a file that does not is
// reported on stderr.
void ReadBootloaderAccessCodeFile(void);
// The file's format from bytes: 0 when its first line is a valid code (then
// taken), -1 when not (the code is then unchanged).
int ReadBootloaderAccessCodeText(const void *data, size_t size);
