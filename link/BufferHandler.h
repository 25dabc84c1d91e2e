// Receive rings with their sentence index, transmit ring and framing.
#pragma once

int PutRxByte(int byte);
int GetTxByte(void);
void EndSessionPortConfig(void);
void SeperateNMEAChannels(void);
