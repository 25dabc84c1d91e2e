// Operating mode of a KMX-D: combiner, autoswitch or the OEM mode.
#pragma once

struct SentenceFields;

enum { MODE_COMBINER = 0, MODE_AUTOSWITCH = 1, MODE_OEM = 2, MODE_INVALID = 3 };

int GetModeID(void);
void InvalidateModeID(void);
const char *GetModeIDText(void);
void ShowModeIDVisuals(void);
int ConvertModeIDToDisplay(const SentenceFields *fields);
