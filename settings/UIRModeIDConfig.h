// Operating mode of a KMX-D: combiner, autoswitch or the OEM mode.
#pragma once

struct SentenceFields;

enum { MODE_COMBINER = 0, MODE_AUTOSWITCH = 1, MODE_OEM = 2, MODE_INVALID = 3 };

// Registers the module's callbacks, handlers and mode reply ("PQVRIHN") with
// the modules below (start-up): a forgotten unit leaves no mode behind.
void RegisterUIRModeIDConfig(void);
// The main panel's page shown (2: port configuration, where the mode button
// is), as the page module tells it at start-up; none: no page shown.
void SetActivePageQuery(int (*query)(void));
int GetModeID(void);
void InvalidateModeID(void);
const char *GetModeIDText(void);
// Shows the mode button of the port-configuration page, with its label,
// only for a unit whose firmware reaches its product's mode threshold (a
// KMX-D), in combiner or autoswitch mode.
void ShowModeIDButton(void);
void ShowModeIDVisuals(void);
// The mode the unit reported when asked after a change.
void SetModeIDFromUnit(int mode);
// Decodes the unit's mode reply; always 0.
int ConvertModeIDToDisplay(const SentenceFields *fields);
int PortConfigSendModeIDCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Sends the change of mode and waits up to 2000 ms for the acknowledgement:
// 1 acknowledged, else the result of WaitForText.
int TransmitModeIDChange(void);
