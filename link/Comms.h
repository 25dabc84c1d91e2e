// The one serial port through which the program talks to the unit.
#pragma once

int InitialiseComms(void);
void CloseComms(void);
int GetPortNumber(int index);
int ReadCommsData(int index);
int WriteCommsData(int index, int byte);
