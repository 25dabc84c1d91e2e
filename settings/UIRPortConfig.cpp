#include "settings/UIRPortConfig.h"

#include "hardware/UIRHardware.h"
#include "link/Comms.h"

// The port configuration is not edited yet; only its modified flag exists.
namespace {
int modified;
}

int GetPortConfigModified(void) { return modified; }
void SetPortConfigModified(int flag) { modified = flag; }
// Copies between the edited and confirmed copies: with no edits kept yet,
// the byte rates follow the edited copy and the modified flag is cleared.
void CopyConfigData(int direction) {
    (void)direction;
    SetBytePerSecs();
    modified = 0;
}
void InitConfigController(int) { modified = 0; }
void CloseConfigController(void) {}
void TransmitSessionPortConfigData(void) {}

namespace {
// The edited copy, holding the defaults until a page edits it.
PortConfigData edited = {
    {1, 2, 3, 4, 0, 5, 6, 7, 8}, {5, 2, 2, 2, 2, 2, 2, 2, 2}, {3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0};
}  // namespace

PortConfigData *GetConfigureTempData(void) { return &edited; }

// Channel 0 follows the rate this program's port runs at.
void SyncDisplayToBaudRate(void) {
    int code = GetPortBaudCode(0);
    if (edited.baudCode[0] == code) return;
    edited.baudCode[0] = code;
    CopyConfigData(0);
}

// The unit's configuration reply is ignored until the page that shows it exists.
int ConvertHardConfigToDisplay(const SentenceFields *) { return 0; }
