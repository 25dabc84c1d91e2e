// Inclusion list read-back: the request to the unit ("PQVRRIL") and its
// reply, the image line by line and then a summary line ("PQVRIHI"),
// checked line by line and decoded into the list the unit stores, which
// becomes the confirmed and the edited copy (settings/UIRInclusion).
#pragma once

struct SentenceFields;

// Registers the Get button's callback and the reply ("PQVRIHI") with the
// toolkit and the dispatch (start-up).
void RegisterInclusionReadBack(void);
// Start-up: no read-back under way.
void InitInclusionReadBack(void);
int IncListGetHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Every "PQVRIHI" sentence: 0 line taken or list decoded; -1 unexpected line
// number; -2 too many characters; -3 unit not programmed; -4 check byte
// wrong; -5 line count wrong; -6 image directory or pointers unusable.
int ConvertHardIncListToDisplay(const SentenceFields *fields);
// Read-backs that reached the unit's summary line (taken or refused; a
// refusal is logged) since start-up: a script's wait for the answer.
unsigned GetIncListReadBacksEnded(void);
// The read-back's position, for its tests.
int GetIncListExpectedLine(void);
int GetIncListReceivePosition(void);
