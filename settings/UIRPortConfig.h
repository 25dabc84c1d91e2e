// Port configuration model, panel and transfer.
#pragma once

int GetPortConfigModified(void);
void CopyConfigData(int direction);
void InitConfigController(int useDefaults);
void CloseConfigController(void);
void TransmitSessionPortConfigData(void);
