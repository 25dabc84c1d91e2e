// Arbitrary bytes as a serial device delivers them, read byte by byte with
// the line status asked before each byte, as the port manager does: the
// serial layer's watch for a line at the wrong rate (its sentence framing,
// checksum and time rules). The first byte sets how far the fake clock moves
// per byte read. Besides crashes it checks that the status reports nothing
// but the conditions the layer knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/UIRMain.h"
#include "app/toolkit/ToolkitTest.h"
#include "link/RS232.h"
#include "support/MemorySerial.h"

namespace {

bool Start(void) {
    ToolkitUseFakeClock(1000.0);
    RegisterQuaydeskModules();
    UseMemorySerial();
    MemorySerialAddPort(1);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    if (size == 0) return 0;
    double stepMs = data[0] % 64;
    if (OpenComConfig(1, "", 38400, 0, 8, 1, 512, 512) != 0) std::abort();
    MemorySerialInject(1, std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    const int known = COMSTAT_INPUT_LOST | COMSTAT_PARITY | COMSTAT_OVERRUN | COMSTAT_FRAMING | COMSTAT_BREAK;
    for (size_t i = 1; i < size; ++i) {
        int status = GetComStat(1);
        if (status < 0 || (status & ~known) != 0) std::abort();
        if (ComRdByte(1) < 0) std::abort();
        ToolkitAdvanceClock(stepMs);
    }
    CloseCom(1);
    return 0;
}
