// Inclusion list: for each input channel, which NMEA sentence types the unit
// passes on. Held as an edited and a confirmed copy and shown one channel at
// a time on the main panel's "Inclusion List" page, from where it is sent.
// The image the unit stores is settings/InclusionImage; the read-back from
// the unit is settings/InclusionReadBack.
#pragma once

#include <cstdint>

#include "settings/InclusionImage.h"

// Registers the module's callbacks and handlers with the modules below
// (start-up): the sentences seen on the inputs are counted.
void RegisterUIRInclusion(void);

// ---- Model and page ----
void InitInclusionController(int useDefaults);
void CloseInclusionController(void);
int GetInclusionModified(void);
void SetInclusionModified(int flag);
InclusionListData *GetIncListTempData(void);  // record 0 of the edited copy; records follow
const InclusionListData *GetIncListConfirmedData(void);
int GetIncListSelectedChannel(void);
void ScanInclusionListBoxes(int channel);
void UpdateInclusionListDisplay(void);
void CountSetSentenceTotal(int channel);
// 0: edited -> confirmed; anything else: confirmed -> edited (cancels edits).
void CopyDisplayData(int toDisplay);

int IncListChannelSelectCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AllIndividualBoxCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AllGroupBoxCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int InclListSetAllDataCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int InclListClearAllDataCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int IncListResetCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- Sentences seen per input channel since the port was opened ----
// Called for every data sentence stored in an input channel's ring, with the
// ten header characters after the start character.
void CountReceivedSentence(int channel, const char *header);
void ResetReceivedSentenceCounts(void);
// Times sentence k (0..101) or, for k = NO_NMEA_SENTENCES, a proprietary
// sentence arrived on the channel (1..4); 0 for other channels.
uint32_t GetReceivedSentenceCount(int channel, int k);
// Ticks exactly what the shown channel has received; an edit like any other.
int IncListLearnTrafficCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// ---- The unit's list and the send ----
// The unit reported its list: the image is decoded into the confirmed copy.
// replaceEdits 1, or no unsent edits: the page then shows it; else the edits
// stay, marked unsent. -1 when the image is unusable (nothing changed).
int TakeUnitInclusionList(const InclusionListImage *image, int replaceEdits);
// 1 once the unit identified last has reported its list (or a read-back
// after a send has): the confirmed copy is then the unit's.
int InclusionListReadFromUnit(void);
// The unit is gone or identified afresh: its list is to be read again.
void MarkInclusionListUnread(void);
// The settings file names its lists as never sent: they are unsent edits,
// and stay so through the start-up's InitInclusionController.
void MarkInclusionUnsentAtStart(void);
// The unit holds a list other than the edited one: its channels 0..4 become
// the confirmed copy, the edits stay and are marked unsent.
void TakeUnitListKeepingEdits(const InclusionListData *unit);
// The confirmed copy of all NO_INCL_CHANNELS slots set to lists as they
// were kept elsewhere (a support capsule's unit settings); readFromUnit says
// whether they were the unit's report. The edits and the modified flag
// stay; each box that differs is marked.
void SetConfirmedInclusionLists(const InclusionListData *lists, int readFromUnit);
// Built from the edited copy into the module's image.
InclusionListImage *GenerateInclusionListStruct(void);
// 1: the attached unit stores a list (its product has an inclusion route
// and its firmware reaches the product table's threshold).
int InclusionListCompatible(void);
// Tells the user the unit's list is not compatible (needs newer firmware).
void InclusionListNotCompatiblePopup(void);
int IncListSendHardwareCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
