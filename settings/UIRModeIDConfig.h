// Operating mode of a KMX-D: combiner, autoswitch or the OEM mode.
#pragma once

struct SentenceFields;

enum { MODE_COMBINER = 0, MODE_AUTOSWITCH = 1, MODE_OEM = 2, MODE_INVALID = 3 };

int GetModeID(void);
void InvalidateModeID(void);
const char *GetModeIDText(void);
// Shows the mode button of the port-configuration page, with its label,
// only for a KMX-D from firmware 1.080 in combiner or autoswitch mode.
void ShowModeIDButton(void);
void ShowModeIDVisuals(void);
int ConvertModeIDToDisplay(const SentenceFields *fields);
