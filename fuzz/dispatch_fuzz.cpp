// Arbitrary bytes through the receive ring and one dispatch pass per line:
// the channel indicator, the status, error, hardware-information and
// memory-test decoders, the channel store and the view. Run with ASan and
// UBSan (the fuzz preset). Besides crashes it checks that no input leaves
// the unit detected without a hardware-information sentence that decoded,
// and that the configuration replies ("PQVRIHP") leave only a whole
// configuration in range behind. An input whose first byte is odd has each
// of its lines framed here ('$', checksum, CR LF), so that the decoders
// behind the checksum test are reached as often as the dispatch itself.
// Each input starts from emptied buffers, no unit and the status decoder's
// last unit 0; the fake clock runs on from input to input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/UIRMain.h"
#include "app/panels/WindowTable.h"
#include "app/toolkit/Toolkit.h"
#include "app/toolkit/ToolkitTest.h"
#include "hardware/UIRHardware.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "settings/UIRModeIDConfig.h"
#include "settings/UIRPortConfig.h"

namespace {

// No panels are loaded: every write to a control then lands on no panel,
// which keeps the run fast and free of the windowing system.
bool Start(void) {
    ToolkitUseFakeClock(1000.0);
    ToolkitScriptPopups(true);
    RegisterQuaydeskModules();
    InitHardwareController();
    return true;
}

void Framed(const uint8_t *line, size_t n) {
    unsigned sum = 0;
    PutRxByte('$');
    for (size_t i = 0; i < n; ++i) {
        sum ^= line[i];
        PutRxByte(line[i]);
    }
    const char *hex = "0123456789ABCDEF";
    PutRxByte('*');
    PutRxByte(hex[(sum >> 4) & 0xF]);
    PutRxByte(hex[sum & 0xF]);
    PutRxByte('\r');
    PutRxByte('\n');
    ToolkitAdvanceClock(10);
    SeperateNMEAChannels();
}

void CheckConfiguration(const PortConfigData *c) {
    // Channel 0 follows this program's port, which has no rate while closed.
    for (int i = 0; i < NO_CONFIG_CHANNELS; ++i)
        if (c->priority[i] < 0 || c->priority[i] > 8 || c->baudCode[i] < (i == 0 ? -1 : 0) || c->baudCode[i] > 7)
            std::abort();
    if (c->pcodeEnable < 0 || c->pcodeEnable > 1 || c->duplicateDelete < 0 || c->duplicateDelete > 1 ||
        c->cloneMode < 0 || c->cloneMode > 1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Start();
    (void)started;
    // The status decoder's last unit outlives the buffers: a status line of
    // unit 0 sets it alike before every input, so that a finding reproduces
    // from its input alone.
    Framed(reinterpret_cast<const uint8_t *>("PQVRISS,0"), 9);
    InitialiseBuffers();
    ClearAllHardwareInfo();
    SetWindowVisible(WINDOW_ERROR, 0);
    if (size > 0 && (data[0] & 1) != 0) {
        size_t start = 1;
        for (size_t i = 1; i <= size; ++i)
            if (i == size || data[i] == '\n') {
                Framed(data + start, i - start);
                start = i + 1;
            }
        size = 0;
    }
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
    CheckConfiguration(GetConfirmedConfigData());
    CheckConfiguration(GetConfigureTempData());
    (void)GetModeIDText();
    for (int ring = 0; ring <= NO_NMEA_CHANNELS; ++ring) GetRxNmeaBoxAsString(ring, 60, 1);
    while (ToolkitModalDepth() > 0) RemovePopup(0);
    // The scripted pop-ups' record would otherwise grow with every input.
    ToolkitClearPopups();
    return 0;
}
