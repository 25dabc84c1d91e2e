// Unit detection, connection-status log and monitoring panels.
#pragma once

int GetHardwareDetection(void);
void InitHardwareController(void);
