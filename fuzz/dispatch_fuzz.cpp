// Arbitrary bytes through the receive ring and one dispatch pass per line:
// the channel indicator, the status, error, hardware-information and
// memory-test decoders, the channel store and the view. Run with ASan and
// UBSan (the fuzz preset). Besides crashes it checks that no input leaves
// the unit detected without a hardware-information sentence that decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Toolkit.h"
#include "app/ToolkitTest.h"
#include "app/UIRMain.h"
#include "hardware/UIRHardware.h"
#include "link/BufferHandler.h"
#include "ui/WindowLibrary.h"

namespace {

// No panels are loaded: every write to a control then lands on no panel,
// which keeps the run fast and free of the windowing system.
bool Start(void) {
    ToolkitUseFakeClock(1000.0);
    ToolkitScriptPopups(true);
    InitHardwareController();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    InitialiseBuffers();
    ClearAllHardwareInfo();
    SetWindowVisible(WINDOW_ERROR, 0);
    for (size_t i = 0; i < size; ++i) {
        PutRxByte(data[i]);
        if (data[i] == '\n' || data[i] == '\r') {
            ToolkitAdvanceClock(10);
            SeperateNMEAChannels();
        }
    }
    SeperateNMEAChannels();
    // Detection needs an "S" sentence of a known product and sub-type.
    if (GetHardwareDetection() == 1 && GetHardwareInfo()->productId == NO_PRODUCT) std::abort();
    for (int ring = 0; ring <= NO_NMEA_CHANNELS; ++ring) GetRxNmeaBoxAsString(ring, 60, 1);
    while (ToolkitModalDepth() > 0) RemovePopup(0);
    return 0;
}
