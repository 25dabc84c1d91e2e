// Arbitrary bytes as "serial-ports.txt" through the port map's reader, from
// memory (no file per input). Run with ASan and UBSan (the fuzz preset).
// Besides crashes it checks that every number the map remembers holds a
// device path that fits, is one line, and stands in the input as that
// line: "N PATH" whole, not the tail of a longer line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/PortMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int refused = ReadSerialPortMapText(data, size);
    if (refused < 0) std::abort();
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (int n = 1; n <= MAX_SERIAL_PORT_NUMBER; ++n) {
        const char *path = GetRememberedSerialDevice(n);
        size_t length = std::strlen(path);
        if (length >= MAX_SERIAL_PATH) std::abort();
        if (length == 0) continue;
        if (std::strpbrk(path, "\n") != nullptr) std::abort();
        // The line it came from begins at the start of the text or after a
        // line feed, and ends with the path.
        bool found = false;
        for (size_t at = text.find(path); at != std::string::npos && !found; at = text.find(path, at + 1)) {
            size_t end = at + length;
            if (end != text.size() && text[end] != '\n' && !(text[end] == '\r' && end + 1 == text.size()) &&
                !(text[end] == '\r' && text[end + 1] == '\n'))
                continue;
            size_t start = text.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            if (std::strtol(text.c_str() + start, nullptr, 10) == n) found = true;
        }
        if (!found) std::abort();
    }
    return 0;
}
