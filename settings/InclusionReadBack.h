// Inclusion list read-back: the request to the unit ("PQVRRIL") and its
// reply, the image line by line and then a summary line ("PQVRIHI"),
// checked line by line and decoded into the list the unit stores, which
// becomes the confirmed and the edited copy (settings/UIRInclusion).
#pragma once

struct SentenceFields;
struct InclusionListImage;

// Registers the Get button's callback and the reply ("PQVRIHI") with the
// toolkit and the dispatch (start-up).
void RegisterInclusionReadBack(void);
// Start-up: no read-back under way.
void InitInclusionReadBack(void);
// Queues the request for the unit's list ("PQVRRIL"), its read-back
// starting afresh. replaceEdits 1: the list takes the place of the edits;
// 0: unsent edits stay, marked unsent.
void RequestUnitInclusionList(int replaceEdits);
int IncListGetHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Every "PQVRIHI" sentence: 0 line taken or list decoded; -1 unexpected line
// number; -2 too many characters; -3 unit not programmed; -4 check byte
// wrong; -5 line count wrong; -6 image directory or pointers unusable.
int ConvertHardIncListToDisplay(const SentenceFields *fields);
// A read-back inside a send job, to check what the unit holds: starts a
// transfer afresh, then takes each "PQVRIHI" sentence with the same checks:
// 0 line taken, 1 the image complete (copied into *image, nothing else
// changed), negative as ConvertHardIncListToDisplay.
void BeginInclusionImageReadBack(void);
int TakeInclusionImageLine(const SentenceFields *fields, InclusionListImage *image);
// Read-backs that reached the unit's summary line (taken or refused; a
// refusal is logged) since start-up: a script's wait for the answer.
unsigned GetIncListReadBacksEnded(void);
// The read-back's position, for its tests.
int GetIncListExpectedLine(void);
int GetIncListReceivePosition(void);
