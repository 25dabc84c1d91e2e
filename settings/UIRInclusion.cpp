#include "settings/UIRInclusion.h"
#include "settings/OutputLoad.h"

#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferHandler.h"
#include "link/LinkEvents.h"
#include "settings/InclusionImage.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsDiff.h"
#include "settings/TransferJobs.h"

namespace {

// One past the last sentence index, which is why the seen arrays have one element more than there
// are sentences.
enum { SEEN_PROPRIETARY = NO_NMEA_SENTENCES };

InclusionListImage image;

InclusionListData edited[NO_INCL_CHANNELS];     // what the page edits
InclusionListData confirmed[NO_INCL_CHANNELS];  // what the unit last reported or accepted
int selectedChannel;
int modified;
// 1 once the confirmed copy holds the list the unit identified last reported.
int unitRead;
// The settings file read at start-up holds a list that was never sent.
int unsentAtStart;
char selectorLabel[40];     // the page selector's own label, without the unsent mark
char proprietaryLabel[40];  // the proprietary box's own label, without the seen mark

// Sentences seen per input channel, index NO_NMEA_SENTENCES = proprietary.
uint32_t seenCount[NO_NMEA_CHANNELS + 1][NO_NMEA_SENTENCES + 1];
// The seen state each box shows, so a redraw only touches boxes that change.
int shownSeen[NO_NMEA_SENTENCES + 1];
// -1 means no marks have been drawn yet, which makes ShowSeenMarks write all labels.
int shownSeenChannel = -1;

// Relies on the panel numbering its sentence boxes consecutively in table order, and the group
// boxes likewise; AllGroupBoxCallback subtracts the base to get the group back.
int SentenceBox(int k) { return MAIN_SENTENCE_BOX + k; }
int GroupBox(int g) { return MAIN_GROUP_BOX + g; }

// Reduced to 0 or 1 so that the result can be compared directly with the record bytes and added up
// as a count.
int BoxValue(int control) {
    int v = 0;
    GetCtrlVal(_Main, control, &v);
    return v != 0 ? 1 : 0;
}

int ValidChannel(int channel) { return channel >= 0 && channel < NO_INCL_CHANNELS; }

void FillRecord(InclusionListData *record, uint8_t flag) {
    std::memset(record->sentence, flag, sizeof record->sentence);
    std::memset(record->group, flag, sizeof record->group);
    record->sentenceCount = flag ? NO_NMEA_SENTENCES : 0;
    record->groupCount = flag ? NO_NMEA_GROUPS : 0;
}

// ---- Unsent-edits mark on the page selector ----

bool EditsDiffer(void) {
    // Of the groups only the proprietary one is compared, because the others are editing shortcuts
    // whose effect already shows in the sentences.
    for (int c = 0; c < NO_INCL_CHANNELS; ++c) {
        if (std::memcmp(edited[c].sentence, confirmed[c].sentence, NO_NMEA_SENTENCES) != 0) return true;
        if (edited[c].group[PROPRIETARY_GROUP] != confirmed[c].group[PROPRIETARY_GROUP]) return true;
    }
    // Ticks not yet scanned count as edits of the shown channel.
    const InclusionListData &shown = confirmed[selectedChannel];
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (BoxValue(SentenceBox(k)) != shown.sentence[k]) return true;
    return BoxValue(GroupBox(PROPRIETARY_GROUP)) != shown.group[PROPRIETARY_GROUP];
}

// The Hardware frame says when the unit's list is not known yet.
void ShowUnitReadNote(void) {
    const char *note = "Hardware";
    if (unitRead == 0) {
        const HardwareInfo *info = GetHardwareInfo();
        note = info->productId != NO_PRODUCT && ProductRules(info->productId).inclusionRoute == INCLUSION_NONE
                   ? "Hardware: this unit keeps no inclusion list"
                   : "Hardware: the unit's list is not read yet";
    }
    SetCtrlAttribute(_Main, MAIN_INCL_HARDWARE_FRAME, ATTR_LABEL_TEXT, note);
}

// Each box whose tick differs from the unit's list for the shown channel is
// marked unsent, as the Port Config page marks its controls. Only the boxes
// whose mark changes are touched.
enum { ATTR_UNSENT_MARK = 630 };
int shownUnsent[NO_NMEA_SENTENCES + 1];
bool unsentShown = false;

void ShowUnsentBoxes(void) {
    const InclusionListData &unit = confirmed[selectedChannel];
    for (int k = 0; k <= NO_NMEA_SENTENCES; ++k) {
        int box = k < NO_NMEA_SENTENCES ? SentenceBox(k) : GroupBox(PROPRIETARY_GROUP);
        int held = k < NO_NMEA_SENTENCES ? unit.sentence[k] : unit.group[PROPRIETARY_GROUP];
        int unsent = BoxValue(box) != (held != 0 ? 1 : 0) ? 1 : 0;
        if (unsentShown && shownUnsent[k] == unsent) continue;
        shownUnsent[k] = unsent;
        SetCtrlAttribute(_Main, box, ATTR_UNSENT_MARK, unsent);
    }
    unsentShown = true;
}

void UpdateSelectorMark(void) {
    ShowUnitReadNote();
    ShowUnsentBoxes();
    RefreshOutputLoadDisplay();
    if (selectorLabel[0] == 0) return;
    char label[sizeof selectorLabel + 4];
    std::snprintf(label, sizeof label, EditsDiffer() ? "%s *" : "%s", selectorLabel);
    SetCtrlAttribute(_Main, MAIN_INCL_TAB, ATTR_LABEL_TEXT, label);
}

// ---- Seen marks next to the sentence boxes ----

void ShowSeenMarks(void) {
    // Channels that are not inputs use row 0. CountReceivedSentence refuses channel 0, so that row
    // stays zero and such a page shows no bullets.
    int ch = selectedChannel >= 1 && selectedChannel <= NO_NMEA_CHANNELS ? selectedChannel : 0;
    for (int k = 0; k <= NO_NMEA_SENTENCES; ++k) {
        int seen = seenCount[ch][k] != 0 ? 1 : 0;
        // Comparing with the drawn state instead of the channel keeps a channel change cheap: a
        // sentence seen on both the old and new channel keeps its label untouched.
        if (shownSeenChannel >= 0 && shownSeen[k] == seen) continue;
        shownSeen[k] = seen;
        char label[48];
        if (k == SEEN_PROPRIETARY) {
            std::snprintf(label, sizeof label, seen ? "%s \xB7" : "%s", proprietaryLabel);
            SetCtrlAttribute(_Main, GroupBox(PROPRIETARY_GROUP), ATTR_LABEL_TEXT, label);
            continue;
        }
        // A seen sentence carries a bullet after its name.
        std::snprintf(label, sizeof label, seen ? "%s \xB7" : "%s", SentenceNameTable[k]);
        SetCtrlAttribute(_Main, SentenceBox(k), ATTR_LABEL_TEXT, label);
    }
    // CountReceivedSentence compares against this channel, so a first sentence on an input that is
    // not shown causes no redraw.
    shownSeenChannel = ch;
}

void OnChannelSentence(int channel, int, const char *header) { CountReceivedSentence(channel, header); }

// The counts are of what arrived since the port was opened.
void OnBuffersEmptied(int, int, const char *) { ResetReceivedSentenceCounts(); }

void OnUnitForgotten(void) { MarkInclusionListUnread(); }
void OnUnitIdentified(int) { ShowUnitReadNote(); }

}  // namespace

void RegisterUIRInclusion(void) {
    REGISTER_CONTROL_CALLBACK(IncListChannelSelectCallback);
    REGISTER_CONTROL_CALLBACK(AllIndividualBoxCallback);
    REGISTER_CONTROL_CALLBACK(AllGroupBoxCallback);
    REGISTER_CONTROL_CALLBACK(InclListSetAllDataCallback);
    REGISTER_CONTROL_CALLBACK(InclListClearAllDataCallback);
    REGISTER_CONTROL_CALLBACK(IncListResetCallback);
    REGISTER_CONTROL_CALLBACK(IncListLearnTrafficCallback);
    REGISTER_CONTROL_CALLBACK(IncListSendHardwareCallback);
    AddLinkHandler(LINK_CHANNEL_SENTENCE, OnChannelSentence);
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
    AddUnitForgottenHandler(OnUnitForgotten);
    AddUnitIdentifiedHandler(OnUnitIdentified);
}

// ------------------------------------------------------------------ Model

void InitInclusionController(int useDefaults) {
    GetCtrlVal(_Main, MAIN_INCL_CHANNEL_RING, &selectedChannel);
    if (!ValidChannel(selectedChannel)) selectedChannel = 0;
    if (selectorLabel[0] == 0)
        GetCtrlAttribute(_Main, MAIN_INCL_TAB, ATTR_LABEL_TEXT, selectorLabel, sizeof selectorLabel);
    if (proprietaryLabel[0] == 0)
        GetCtrlAttribute(_Main, GroupBox(PROPRIETARY_GROUP), ATTR_LABEL_TEXT, proprietaryLabel,
                         sizeof proprietaryLabel);
    if (useDefaults != 0)
        for (InclusionListData &r : edited) FillRecord(&r, 1);
    shownSeenChannel = -1;
    unsentShown = false;
    // Edits that the settings file marks as unsent stay unsent.
    int kept = useDefaults == 0 && unsentAtStart ? 1 : 0;
    unsentAtStart = 0;
    unitRead = 0;
    CopyDisplayData(0);
    modified = kept;
    UpdateSelectorMark();
}

void CloseInclusionController(void) {}

int GetInclusionModified(void) { return modified; }

// Sets the flag only. The star is worked out afresh from the two copies, so it can be absent while
// the flag is 1.
void SetInclusionModified(int flag) {
    modified = flag;
    UpdateSelectorMark();
}

// Hands out the live records. Writing through the pointer changes neither the boxes nor the
// modified flag; the caller has to see to both.
InclusionListData *GetIncListTempData(void) { return edited; }

const InclusionListData *GetIncListConfirmedData(void) { return confirmed; }

int GetIncListSelectedChannel(void) { return selectedChannel; }

// The boxes show a single channel, so the argument must be the shown one, or another channel's
// record receives its ticks. The modified flag is not touched: a caller that needs the change
// noticed must run CountSetSentenceTotal first.
void ScanInclusionListBoxes(int channel) {
    if (!ValidChannel(channel)) return;
    InclusionListData &r = edited[channel];
    int count = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
        r.sentence[k] = static_cast<uint8_t>(BoxValue(SentenceBox(k)));
        count += r.sentence[k];
    }
    r.sentenceCount = static_cast<uint8_t>(count);
    count = 0;
    for (int g = 0; g < NO_NMEA_GROUPS; ++g) {
        r.group[g] = static_cast<uint8_t>(BoxValue(GroupBox(g)));
        count += r.group[g];
    }
    r.groupCount = static_cast<uint8_t>(count);
}

void UpdateInclusionListDisplay(void) {
    const InclusionListData &r = edited[selectedChannel];
    // The boxes are set before the recount below, which then finds them equal to the record and
    // leaves modified alone.
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) SetCtrlVal(_Main, SentenceBox(k), static_cast<int>(r.sentence[k]));
    for (int g = 0; g < NO_NMEA_GROUPS; ++g) SetCtrlVal(_Main, GroupBox(g), static_cast<int>(r.group[g]));
    ShowSeenMarks();
    CountSetSentenceTotal(selectedChannel);
}

// Counts from the boxes, not the record, and notices an edit by the two disagreeing. It therefore
// works only while one side is still old: after a new tick but before the scan, or after a record
// change but before the redraw.
void CountSetSentenceTotal(int channel) {
    if (!ValidChannel(channel)) return;
    const InclusionListData &r = edited[channel];
    int count = 0;
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) {
        int v = BoxValue(SentenceBox(k));
        if (v != r.sentence[k]) modified = 1;
        count += v;
    }
    int v = BoxValue(GroupBox(PROPRIETARY_GROUP));
    if (v != r.group[PROPRIETARY_GROUP]) modified = 1;
    // The proprietary box counts as one: three sentences plus proprietary show 4. The other groups
    // add nothing, as their sentences are already counted.
    count += v;
    SetCtrlVal(_Main, MAIN_INCL_ACTIVE_LED, count != 0 ? 1 : 0);
    SetCtrlVal(_Main, MAIN_INCL_COUNT_DISPLAY, count);
    UpdateSelectorMark();
}

void CopyDisplayData(int toDisplay) {
    // 0 takes the edits as confirmed; anything else discards the edits for the confirmed list.
    // Both cover all channels, not just the shown one.
    if (toDisplay == 0)
        std::memcpy(confirmed, edited, sizeof confirmed);
    else
        std::memcpy(edited, confirmed, sizeof edited);
    UpdateInclusionListDisplay();
    modified = 0;
    UpdateSelectorMark();
}

int IncListChannelSelectCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Must come before the ring is read: the boxes still show the old channel, and the redraw
    // below overwrites them.
    ScanInclusionListBoxes(selectedChannel);
    int channel = 0;
    GetCtrlVal(_Main, MAIN_INCL_CHANNEL_RING, &channel);
    // An unusable ring value keeps the previous channel, whose record is then simply redrawn.
    if (ValidChannel(channel)) selectedChannel = channel;
    UpdateInclusionListDisplay();
    return 0;
}

int AllIndividualBoxCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Runs before the scan on purpose. With the record at 0 and the box now at 1 the difference
    // sets modified; after a scan both would be 1 and the edit would go unnoticed.
    CountSetSentenceTotal(selectedChannel);
    // Every tick reaches the record at once: a save, a group change or a
    // send never works from an older copy.
    ScanInclusionListBoxes(selectedChannel);
    UpdateSelectorMark();
    return 0;
}

int AllGroupBoxCallback(int, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int g = control - MAIN_GROUP_BOX;
    if (g < 0 || g >= NO_NMEA_GROUPS) return 0;
    uint8_t v = static_cast<uint8_t>(BoxValue(control));
    InclusionListData &r = edited[selectedChannel];
    // Single ticks made before the group box are taken first, so the group
    // changes only its own sentences.
    uint8_t before = r.group[g];
    ScanInclusionListBoxes(selectedChannel);
    // The scan has just stored the clicked box's new value, so the old one is put back. Otherwise
    // the test below would compare the value with itself and a proprietary change would never be
    // marked.
    r.group[g] = before;
    // The proprietary box is the one group the unit stores; its box and
    // record agree once set, so the change is marked here.
    if (g == PROPRIETARY_GROUP && r.group[g] != v) modified = 1;
    r.group[g] = v;
    // A sentence may belong to two groups and follows the box clicked last, so clearing one group
    // also clears what it shares with another.
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (SentenceGroupTable[k][0] == g || SentenceGroupTable[k][1] == g) r.sentence[k] = v;
    // Speed and log also carries RMC, whose table entry names position fix
    // and GNSS detail.
    if (g == 5) r.sentence[RMC_SENTENCE] = v;
    // Called between changing the record and redrawing, while the sentence boxes still hold the
    // old ticks; that difference is what sets modified. Redrawing first would hide it.
    CountSetSentenceTotal(selectedChannel);
    UpdateInclusionListDisplay();
    return 0;
}

namespace {
// Follows the same order as a group click: record first, then the comparison with the old boxes,
// then the redraw. Setting a channel that is already full therefore does not mark an edit.
void SetShownChannel(uint8_t flag) {
    InclusionListData &r = edited[selectedChannel];
    std::memset(r.sentence, flag, sizeof r.sentence);
    std::memset(r.group, flag, sizeof r.group);
    CountSetSentenceTotal(selectedChannel);
    UpdateInclusionListDisplay();
}
}  // namespace

int InclListSetAllDataCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetShownChannel(1);
    return 0;
}

int InclListClearAllDataCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetShownChannel(0);
    return 0;
}

int IncListResetCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Clears all channels, unlike the clear button, which empties just the shown one.
    for (InclusionListData &r : edited) FillRecord(&r, 0);
    UpdateInclusionListDisplay();
    // Set directly, because the redraw has already made boxes and record agree, and the comparison
    // would in any case see only the shown channel.
    modified = 1;
    UpdateSelectorMark();
    return 0;
}

// ------------------------------------------------------- Seen on the inputs

void CountReceivedSentence(int channel, const char *header) {
    if (channel < 1 || channel > NO_NMEA_CHANNELS || header == nullptr) return;
    // "ttFFF,": a two-letter talker and the formatter; "P...": proprietary.
    // The unit's own sentences are not traffic of its inputs.
    if (header[0] == 'P') {
        // The unit's own sentences fail the first test and so never reach the increment. The old
        // count is tested, so only the first proprietary sentence on the shown channel redraws the
        // marks.
        if (std::strncmp(header, "PQVR", 4) != 0 && seenCount[channel][SEEN_PROPRIETARY]++ == 0 &&
            channel == shownSeenChannel)
            ShowSeenMarks();
        return;
    }
    // With fewer than two characters there is no talker to skip, and reading on would pass the
    // terminator.
    if (header[0] == 0 || header[1] == 0) return;
    // Each character is read only if those before it were not the terminator, so a short header is
    // not overrun. "IIDBT," gives "DBT", and "II" gives an empty name that the search does not
    // count.
    char formatter[4] = {header[2], header[2] ? header[3] : '\0', header[2] && header[3] ? header[4] : '\0', 0};
    // A binary search, so SentenceNameTable must stay in strcmp order; a name added out of place
    // could be missed. A formatter that is not in the table is dropped uncounted.
    int lo = 0, hi = NO_NMEA_SENTENCES - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = std::strcmp(SentenceNameTable[mid], formatter);
        if (cmp == 0) {
            if (seenCount[channel][mid]++ == 0 && channel == shownSeenChannel) ShowSeenMarks();
            return;
        }
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
}

// Clears the counts and not the labels: bullets already drawn stay until ShowSeenMarks runs again,
// at a redraw or at the next first sentence on the shown channel.
void ResetReceivedSentenceCounts(void) { std::memset(seenCount, 0, sizeof seenCount); }

// An index of NO_NMEA_SENTENCES is valid and gives the proprietary count; arguments out of range
// give 0.
uint32_t GetReceivedSentenceCount(int channel, int k) {
    if (channel < 1 || channel > NO_NMEA_CHANNELS || k < 0 || k > NO_NMEA_SENTENCES) return 0;
    return seenCount[channel][k];
}

int IncListLearnTrafficCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int ch = selectedChannel;
    // Only the input channels carry the instruments' traffic.
    if (ch < 1 || ch > NO_NMEA_CHANNELS) return 0;
    InclusionListData &r = edited[ch];
    // Replaces the ticks instead of adding to them: a sentence ticked by hand but not seen on this
    // input is cleared.
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k) r.sentence[k] = seenCount[ch][k] != 0 ? 1 : 0;
    // A group box stands for its sentences only when all of them are ticked.
    for (int g = 0; g < PROPRIETARY_GROUP; ++g) {
        // The second flag is for a group without sentences: its "all" would stay 1 and tick the
        // box for nothing.
        int all = 1, any = 0;
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
            if (SentenceGroupTable[k][0] == g || SentenceGroupTable[k][1] == g) {
                any = 1;
                all = all && r.sentence[k];
            }
        r.group[g] = static_cast<uint8_t>(any && all);
    }
    r.group[PROPRIETARY_GROUP] = seenCount[ch][SEEN_PROPRIETARY] != 0 ? 1 : 0;
    CountSetSentenceTotal(ch);
    UpdateInclusionListDisplay();
    return 0;
}

// ------------------------------------------------- The unit's list, the send

int TakeUnitInclusionList(const InclusionListImage *unitImage, int replaceEdits) {
    // Decoded aside: an unusable image leaves the confirmed copy whole.
    static InclusionListData unit[NO_INCL_CHANNELS];
    std::memcpy(unit, confirmed, sizeof unit);
    if (DecodeInclusionListImage(unitImage, unit) != 0) return -1;
    std::memcpy(confirmed, unit, sizeof confirmed);
    unitRead = 1;
    if (modified == 0 || replaceEdits) {
        CopyDisplayData(1);
        return 0;
    }
    // The edits stay, marked unsent where the unit holds another list.
    UpdateInclusionListDisplay();
    UpdateSelectorMark();
    return 0;
}

int InclusionListReadFromUnit(void) { return unitRead; }

void MarkInclusionUnsentAtStart(void) {
    unsentAtStart = 1;
    modified = 1;
}

void MarkInclusionListUnread(void) {
    unitRead = 0;
    ShowUnitReadNote();
}

void TakeUnitListKeepingEdits(const InclusionListData *unit) {
    unitRead = 1;
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) confirmed[c] = unit[c];
    SetInclusionModified(1);
    UpdateInclusionListDisplay();
}

void SetConfirmedInclusionLists(const InclusionListData *lists, int readFromUnit) {
    std::memcpy(confirmed, lists, sizeof confirmed);
    unitRead = readFromUnit ? 1 : 0;
    const int kept = modified;
    UpdateInclusionListDisplay();
    modified = kept;
    UpdateSelectorMark();
}

InclusionListImage *GenerateInclusionListStruct(void) {
    // Built from the records, not the boxes, so ticks must have been scanned first. The image is
    // shared: the next call rewrites what an earlier returned pointer shows.
    BuildInclusionListImage(edited, &image);
    return &image;
}

namespace {

int UnitTakesInclusionList(const HardwareInfo *info) {
    // Both are needed: a product that takes the list by some route, and firmware no older than
    // that product's row asks for.
    const ProductRow &product = ProductRules(info->productId);
    return product.inclusionRoute != INCLUSION_NONE && info->firmwareVersionNumber >= product.inclusionFirmware;
}
}  // namespace

int InclusionListCompatible(void) { return UnitTakesInclusionList(GetHardwareInfo()); }

void InclusionListNotCompatiblePopup(void) { MessagePopup(InclusionRefusal().title, InclusionRefusal().text); }

// A list with a flag other than 0 or 1 is never sent: the user is told.
static bool InclusionRefusedBeforeSend(void) {
    char why[CHECK_WHY_SIZE];
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c)
        if (CheckInclusionRecord(&edited[c], 0, why, sizeof why) != 0) {
            char text[CHECK_WHY_SIZE + 80];
            std::snprintf(text, sizeof text, "The Inclusion List is not sent: channel %d: %s.", c, why);
            MessagePopup("Inclusion List not sent", text);
            return true;
        }
    return false;
}

int IncListSendHardwareCallback(int, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ScanInclusionListBoxes(selectedChannel);
    const char *title = "Inclusion List transfer to hardware";
    // A list that breaks the rules is never sent, whatever else holds.
    if (InclusionRefusedBeforeSend()) return 0;
    if (RefuseSendWithoutPort(title)) return 0;
    const HardwareInfo *unit = GetHardwareInfo();
    // A KMX-B that an aborted job left in its bootloader sends no status and
    // is forgotten; a job starts in that bootloader, so a retry goes to it.
    const HardwareInfo *last = GetLastIdentifiedHardwareInfo();
    if (unit->productId == NO_PRODUCT && ProductRules(last->productId).inclusionRoute == INCLUSION_BOOTLOADER)
        unit = last;
    if (!UnitTakesInclusionList(unit)) {
        InclusionListNotCompatiblePopup();
        return 0;
    }
    const InclusionRoute route = ProductRules(unit->productId).inclusionRoute;
    if (route == INCLUSION_BOOTLOADER && RefuseWithoutProgrammingOverlay()) return 0;
    // One question: what the send changes (Send or Cancel), or, when it
    // changes nothing, whether to send anyway.
    static SettingsDiff diff;
    DiffInclusionList(confirmed, edited, DIFF_UNICODE, &diff);
    // The outputs' load before and after goes with the changes.
    if (unitRead != 0 && diff.count > 0) AddOutputLoadLines(&diff);
    const int asked = AskBeforeSend(title, "Inclusion List",
                                    "The unit's Inclusion List has not been read yet ('Get from hardware' reads it): "
                                    "what this send changes is not known.",
                                    unitRead, &diff);
    if (asked == 0) return 0;
    if (asked == 2) SetInclusionModified(1);
    if (ConfirmOutputOverflow(title) != 1) return 0;
    NoteSettingsSent(1);
    if (route == INCLUSION_SENTENCES) SaveInclusionListStructFiles(GenerateInclusionListStruct());
    StartTransferJob(TRANSFER_INCLUSION_LIST);
    return 0;
}
