#include "settings/UIRPortConfig.h"

// No port configuration is edited yet, so nothing is ever modified.
int GetPortConfigModified(void) { return 0; }
void CopyConfigData(int) {}
void InitConfigController(int) {}
void CloseConfigController(void) {}
void TransmitSessionPortConfigData(void) {}
