#include "settings/OutputLoad.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/panels/PanelHandles.h"
#include "app/panels/Panels.h"
#include "app/toolkit/Toolkit.h"
#include "hardware/ConnectionLog.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "hardware/UnitStatus.h"
#include "link/Comms.h"
#include "link/LinkEvents.h"
#include "link/SentenceStats.h"
#include "link/Timers.h"
#include "settings/InclusionImage.h"
#include "settings/SettingsDiff.h"
#include "settings/TransferJobs.h"
#include "settings/UIRInclusion.h"
#include "settings/UIRPortConfig.h"

namespace {

const char *const kOutputName[LOAD_OUTPUTS] = {"RS-232 output", "NMEA combined output"};
// The log names the combined output shortly, as the unit's own status does.
const char *const kOutputLogName[LOAD_OUTPUTS] = {"RS-232 output", "Combined output"};
const char *const kOutputShortName[LOAD_OUTPUTS] = {"RS-232 output", "combined output"};

constexpr int kOwnTag = 0;  // a cause of channel 0: the unit's own sentences
constexpr uint32_t kCheckAfterMs = 30000;
constexpr int kRxWindow = 10;  // seconds of port-0 byte counts averaged

int RateOfCode(int code) {
    if (code < 0 || code >= NO_BAUD_CODES) return 0;
    return _BaudRateValue[code] > 0 ? _BaudRateValue[code] : 0;
}

int Percent(double bytes, double capacity) {
    return capacity > 0.0 ? static_cast<int>(bytes * 100.0 / capacity + 0.5) : 0;
}

int SentenceNumber(const char *formatter) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (std::strncmp(SentenceNameTable[k], formatter, 3) == 0 && std::strlen(formatter) == 3) return k;
    return -1;
}

// Whether a channel's list passes a kind of sentence. A proprietary one
// passes with group 16; a formatter the table does not know cannot be
// dropped, so one that was measured passes.
bool Passes(const InclusionListData &list, const char *tag) {
    if (tag[0] == 'P') return list.group[16] != 0;
    if (std::strlen(tag) != 5) return true;
    int k = SentenceNumber(tag + 2);
    return k < 0 || list.sentence[k] != 0;
}

// Whether the list passes anything the other one drops: then sentences the
// link has never shown may start to arrive.
bool PassesMoreThan(const InclusionListData &list, const InclusionListData &under) {
    for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
        if (list.sentence[k] && !under.sentence[k]) return true;
    return list.group[16] && !under.group[16];
}

void AddCause(LoadCause *causes, int *count, int max, const LoadCause &c) {
    // Kept largest first; the smallest falls off a full table.
    int at = *count;
    while (at > 0 && causes[at - 1].bytesPerSec < c.bytesPerSec) --at;
    if (at >= max) return;
    int last = *count < max ? *count : max - 1;
    for (int i = last; i > at; --i) causes[i] = causes[i - 1];
    causes[at] = c;
    if (*count < max) ++*count;
}

void Put(char *text, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Put(char *text, size_t size, const char *format, ...) {
    size_t used = std::strlen(text);
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, size - used, format, args);
    va_end(args);
}

void CauseName(const LoadCause &c, char *text, size_t size) {
    if (c.channel == kOwnTag)
        std::snprintf(text, size, "the unit's own sentences");
    else if (c.tag[0] == 0)
        std::snprintf(text, size, "sentences NMEA Port %d does not pass today", c.channel);
    else
        std::snprintf(text, size, "%s from NMEA Port %d", c.tag, c.channel);
}

}  // namespace

const char *OutputLoadName(int output) { return output >= 0 && output < LOAD_OUTPUTS ? kOutputName[output] : ""; }

void PredictOutputLoad(const LoadFigures *f, const PortConfigData *config, const InclusionListData *lists,
                       OutputPrediction out[LOAD_OUTPUTS]) {
    std::memset(out, 0, sizeof(OutputPrediction) * LOAD_OUTPUTS);
    out[0].bitRate = RateOfCode(config->baudCode[0]);
    out[1].bitRate = RateOfCode(config->baudCode[1]);
    // Every passed input sentence goes to both outputs; the unit's own
    // sentences only to port 0, and only with the P-code on.
    LoadCause all[LOAD_KINDS + LOAD_INPUTS + 1];
    int n = 0;
    double measured[LOAD_INPUTS + 1] = {};
    double passed = 0.0, port0Only = 0.0;
    const int port0OnlyInput = f->input2AtFullRateToPort0Only && config->baudCode[2] == 6 ? 2 : 0;
    for (int i = 0; i < f->kinds; ++i) {
        const MeasuredKind &k = f->kind[i];
        if (k.channel < 1 || k.channel > LOAD_INPUTS) continue;
        measured[k.channel] += k.bytesPerSec;
        if (!Passes(lists[k.channel], k.tag)) continue;
        if (k.channel == port0OnlyInput) {
            port0Only += k.bytesPerSec;
            continue;
        }
        passed += k.bytesPerSec;
        LoadCause &c = all[n++];
        c.channel = k.channel;
        std::snprintf(c.tag, sizeof c.tag, "%s", k.tag);
        c.bytesPerSec = k.bytesPerSec;
    }
    double unknown = 0.0;
    for (int ch = 1; ch <= LOAD_INPUTS; ++ch) {
        if (!f->haveUnitRates || f->measuredUnder == nullptr) break;
        if (!PassesMoreThan(lists[ch], f->measuredUnder[ch])) continue;
        double hidden = f->unitInputRate[ch - 1] - measured[ch];
        if (hidden <= 0.5) continue;
        unknown += hidden;
        LoadCause &c = all[n++];
        c.channel = ch;
        c.tag[0] = 0;
        c.bytesPerSec = hidden;
    }
    // The unit sends its own sentences while this program talks to it,
    // whatever the stored P-code switch says (the session turns them on).
    const double own = f->ownBytesPerSec;
    for (int j = 0; j < LOAD_OUTPUTS; ++j) {
        OutputPrediction &p = out[j];
        p.capacity = p.bitRate / 10.0;
        p.low = passed + (j == 0 ? own + port0Only : 0.0);
        p.high = p.low + unknown;
        p.lowPct = Percent(p.low, p.capacity);
        p.highPct = Percent(p.high, p.capacity);
        for (int i = 0; i < n; ++i) AddCause(p.cause, &p.causes, LOAD_CAUSES, all[i]);
        if (j == 0 && own > 0.5) AddCause(p.cause, &p.causes, LOAD_CAUSES, LoadCause{kOwnTag, "PQVR", own});
        if (p.capacity <= 0.0 || p.high <= p.capacity) continue;
        for (int code = 0; code < NO_BAUD_CODES && p.fitRate == 0; ++code)
            if (RateOfCode(code) / 10.0 >= p.high && RateOfCode(code) > p.bitRate) p.fitRate = RateOfCode(code);
        // The measured sentences to drop, largest first, until it fits.
        LoadCause sorted[LOAD_KINDS];
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (all[i].tag[0] != 0) AddCause(sorted, &m, LOAD_KINDS, all[i]);
        double left = p.high;
        for (int i = 0; i < m && p.drops < LOAD_CAUSES && left > p.capacity; ++i) {
            p.drop[p.drops++] = sorted[i];
            left -= sorted[i].bytesPerSec;
        }
        if (left > p.capacity) p.drops = 0;  // dropping a few does not do it
    }
}

void FormatLoadPercent(const OutputPrediction *p, char *text, size_t size) {
    if (p->bitRate == 0)
        std::snprintf(text, size, "no rate");
    else if (p->highPct != p->lowPct)
        std::snprintf(text, size, "%d-%d %%", p->lowPct, p->highPct);
    else
        std::snprintf(text, size, "%d %%", p->lowPct);
}

void FormatOutputAdvice(int output, const OutputPrediction *p, char *text, size_t size) {
    text[0] = 0;
    if (p->bitRate == 0) {
        Put(text, size, "The rate of this output is not known.");
        return;
    }
    const bool over = p->highPct > LOAD_RED_PCT;
    if (over)
        Put(text, size, "%s: sentences will be lost. ",
            p->lowPct > LOAD_RED_PCT ? "It will overflow" : "It may overflow");
    else if (p->highPct > LOAD_AMBER_PCT)
        Put(text, size, "Nearly full. ");
    // Room for the way out beside an output that overflows.
    const int shown = over && p->causes > 1 ? 1 : p->causes;
    for (int i = 0; i < shown; ++i) {
        char name[80];
        CauseName(p->cause[i], name, sizeof name);
        const bool unmeasured = p->cause[i].channel != kOwnTag && p->cause[i].tag[0] == 0;
        int pct = Percent(p->cause[i].bytesPerSec, p->capacity);
        // The first begins a sentence, after "Nearly full. " or the overflow.
        if (i == 0 && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        if (i == 0)
            Put(text, size, "%s: %s%d %% of the %s at %d bit/s", name, unmeasured ? "up to " : "", pct,
                kOutputShortName[output], p->bitRate);
        else
            Put(text, size, "; %s: %s%d %%", name, unmeasured ? "up to " : "", pct);
    }
    if (p->causes == 0) Put(text, size, "No sentence measured on the inputs passes to it");
    Put(text, size, ".");
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (!over) return;
    Put(text, size, " To fit: ");
    for (int i = 0; i < p->drops; ++i)
        Put(text, size, "%s%s (Port %d)", i == 0 ? "drop " : (i + 1 == p->drops ? " and " : ", "), p->drop[i].tag,
            p->drop[i].channel);
    if (p->fitRate != 0)
        Put(text, size, "%sset %s to %d bit/s", p->drops > 0 ? ", or " : "",
            output == 0 ? "Port 0/RS232/USB" : "NMEA Port 1", p->fitRate);
    else if (p->drops == 0)
        Put(text, size, "pass fewer sentences");
    Put(text, size, ".");
}

int OutputLoadColor(const OutputPrediction *p) {
    // Tints, so that the figure on the bar stays readable.
    if (p->highPct > LOAD_RED_PCT) return 0xEF8A80;
    if (p->highPct > LOAD_AMBER_PCT) return 0xFFC766;
    return 0x9CD3A0;
}

// ---------------------------------------------------------------- live

namespace {

LoadFigures figures;
int rxBytes[kRxWindow];
// When the first data sentence of any input came since the port opened:
// the statistics count their rates from the opening, and a unit sends its
// inputs' data only once its channel indicators are on.
uint32_t firstDataMs;
int haveFirstData;
int rxSeconds;
int rxNext;
// The input rates the unit reported, sampled once a second over the same
// window as the port-0 byte counts: one status report counts a 4 Hz
// talker three, four or five times in its second.
double unitInputRates[kRxWindow][LOAD_INPUTS];
int unitSeconds;
int unitNext;

// The prediction of the last send, checked against the unit's report.
enum CheckStep { CHECK_NONE, CHECK_JOB_RUNNING, CHECK_WAITING };
CheckStep checkStep = CHECK_NONE;
uint32_t checkStamp;
OutputPrediction sentPrediction[LOAD_OUTPUTS];
PortConfigData sentConfig;
InclusionListData sentLists[NO_CONFIG_CHANNELS];
int sentInclusion;  // 1: the lists were sent, 0: the port configuration
int outputReports;
double outputRateSum[LOAD_OUTPUTS];

void SampleUnitInputRates(void) {
    uint32_t age = 0;
    if (!GetLastStatusAge(&age) || age >= 5000) return;
    SystemStatusInfo *status = nullptr;
    GetKMXSystemStatus(&status);
    for (int ch = 1; ch <= LOAD_INPUTS; ++ch) unitInputRates[unitNext][ch - 1] = status->inputRate[ch];
    unitNext = (unitNext + 1) % kRxWindow;
    if (unitSeconds < kRxWindow) ++unitSeconds;
}

double MeanUnitInputRate(int ch) {
    int n = unitSeconds < kRxWindow ? unitSeconds : kRxWindow;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += unitInputRates[i][ch - 1];
    return n == 0 ? 0.0 : sum / n;
}

double MeanRxBytes(void) {
    if (rxSeconds == 0) return 0.0;
    int n = rxSeconds < kRxWindow ? rxSeconds : kRxWindow;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += rxBytes[i];
    return sum / n;
}

void ShowOn(int barFirst, int textFirst, const OutputPrediction *p) {
    for (int j = 0; j < LOAD_OUTPUTS; ++j) {
        char percent[40], advice[LOAD_TEXT_SIZE];
        FormatLoadPercent(&p[j], percent, sizeof percent);
        FormatOutputAdvice(j, &p[j], advice, sizeof advice);
        SetCtrlVal(_Main, barFirst + j, p[j].highPct);
        SetCtrlAttribute(_Main, barFirst + j, ATTR_LABEL_TEXT, percent);
        SetCtrlAttribute(_Main, barFirst + j, ATTR_ON_COLOR, OutputLoadColor(&p[j]));
        SetCtrlVal(_Main, textFirst + j, advice);
        SetCtrlAttribute(_Main, textFirst + j, ATTR_TEXT_COLOR, p[j].highPct > LOAD_RED_PCT ? VAL_RED : VAL_BLACK);
    }
}

void CheckAgainstUnit(void) {
    const uint32_t now = GetMilliseconds();
    if (checkStep == CHECK_JOB_RUNNING) {
        if (FlashControllerActive()) return;
        // A send the unit did not take is not compared.
        const PortConfigData *unit = GetConfirmedConfigData();
        bool taken = sentInclusion ? std::memcmp(GetIncListConfirmedData(), sentLists, sizeof sentLists) == 0
                                   : std::memcmp(unit->baudCode, sentConfig.baudCode, sizeof unit->baudCode) == 0;
        if (!taken) {
            checkStep = CHECK_NONE;
            return;
        }
        checkStep = CHECK_WAITING;
        checkStamp = now;
        outputReports = 0;
        outputRateSum[0] = outputRateSum[1] = 0.0;
        return;
    }
    if (checkStep != CHECK_WAITING) return;
    uint32_t age = 0;
    // The unit's report of the last seconds before the check.
    if (CalcTimeDifference(checkStamp) > kCheckAfterMs - 10000 && GetLastStatusAge(&age) && age < 2000) {
        SystemStatusInfo *status = nullptr;
        GetKMXSystemStatus(&status);
        for (int j = 0; j < LOAD_OUTPUTS; ++j) outputRateSum[j] += status->outputRate[j];
        ++outputReports;
    }
    if (CalcTimeDifference(checkStamp) < kCheckAfterMs) return;
    checkStep = CHECK_NONE;
    if (outputReports == 0) {
        AddToConnStatusBox(" Output load not checked: no status from the unit");
        return;
    }
    for (int j = 0; j < LOAD_OUTPUTS; ++j) {
        const OutputPrediction &p = sentPrediction[j];
        if (p.capacity <= 0.0) continue;
        int reported = Percent(outputRateSum[j] / outputReports, p.capacity);
        char predicted[40], line[160];
        FormatLoadPercent(&p, predicted, sizeof predicted);
        std::snprintf(line, sizeof line, " %s: predicted %s, the unit reports %d %%", kOutputLogName[j], predicted,
                      reported);
        AddToConnStatusBox(line);
    }
}

void OnByteCounts(int rx, int, const char *) {
    rxBytes[rxNext] = rx;
    rxNext = (rxNext + 1) % kRxWindow;
    if (rxSeconds < kRxWindow) ++rxSeconds;
    SampleUnitInputRates();
    CheckAgainstUnit();
    RefreshOutputLoadDisplay();
}

void OnBuffersEmptied(int, int, const char *) {
    rxSeconds = rxNext = 0;
    unitSeconds = unitNext = 0;
    haveFirstData = 0;
}

void OnChannelSentence(int, int, const char *) {
    if (haveFirstData) return;
    haveFirstData = 1;
    firstDataMs = GetSessionMilliseconds();
}

// The statistics' rates are over the seconds since the port opened (at
// most their window); the inputs' data began later. The factor that
// turns the one into rates over the time the data has been coming.
double RateCorrection(uint32_t nowMs) {
    if (!haveFirstData) return 1.0;
    const uint32_t second = nowMs / 1000u * 1000u;
    const uint32_t window = STATS_WINDOW_S * 1000u;
    uint32_t sinceOpen = second - GetSentenceStatsStart(), sinceData = second - firstDataMs;
    if (sinceOpen > 0x7FFFFFFFu || sinceData > 0x7FFFFFFFu) return 1.0;
    if (sinceOpen > window) sinceOpen = window;
    if (sinceData > window) sinceData = window;
    if (sinceData < 1000u || sinceData >= sinceOpen) return 1.0;
    return static_cast<double>(sinceOpen) / sinceData;
}

}  // namespace

void RegisterOutputLoad(void) {
    AddLinkHandler(LINK_BYTE_COUNTS, OnByteCounts);
    AddLinkHandler(LINK_BUFFERS_EMPTIED, OnBuffersEmptied);
    AddLinkHandler(LINK_CHANNEL_SENTENCE, OnChannelSentence);
}

void GatherLoadFigures(LoadFigures *f) {
    std::memset(f, 0, sizeof *f);
    const uint32_t now = GetSessionMilliseconds();
    const double correction = RateCorrection(now);
    double data = 0.0;
    for (int ch = 1; ch <= LOAD_INPUTS; ++ch) {
        const ChannelStats *stats = GetChannelStats(ch);
        for (int r = 0; stats != nullptr && r < stats->rows && f->kinds < LOAD_KINDS; ++r) {
            const SentenceStatRow &row = stats->row[r];
            double bytes = SentenceRate(row, now) * correction * MeanSentenceLength(row);
            if (bytes <= 0.0) continue;
            MeasuredKind &k = f->kind[f->kinds++];
            k.channel = ch;
            std::snprintf(k.tag, sizeof k.tag, "%s", row.tag);
            k.bytesPerSec = bytes;
            data += bytes;
        }
    }
    uint32_t age = 0;
    if (GetLastStatusAge(&age) && age < 5000 && unitSeconds > 0) {
        f->haveUnitRates = 1;
        for (int ch = 1; ch <= LOAD_INPUTS; ++ch) f->unitInputRate[ch - 1] = MeanUnitInputRate(ch);
    }
    f->ownBytesPerSec = std::max(0.0, MeanRxBytes() - data);
    f->measuredUnder = GetIncListConfirmedData();
    f->input2AtFullRateToPort0Only = ProductRules(GetHardwareInfo()->productId).baudRules == BAUD_KMXB;
}

void RefreshOutputLoadDisplay(void) {
    if (_Main <= 0) return;
    GatherLoadFigures(&figures);
    OutputPrediction p[LOAD_OUTPUTS];
    PredictOutputLoad(&figures, GetConfigureTempData(), GetIncListTempData(), p);
    // Only the page shown is drawn: a hidden page is built when first
    // used, and it is drawn afresh when it is shown.
    int shown = 0;
    GetCtrlAttribute(_Main, MAIN_INCL_FRAME, ATTR_VISIBLE, &shown);
    if (shown) ShowOn(MAIN_INCL_LOAD_BAR_0, MAIN_INCL_LOAD_TEXT_0, p);
    shown = 0;
    GetCtrlAttribute(_Main, MAIN_PORTCFG_FRAME, ATTR_VISIBLE, &shown);
    if (shown) ShowOn(MAIN_PORTCFG_LOAD_BAR_0, MAIN_PORTCFG_LOAD_TEXT_0, p);
}

void AddOutputLoadLines(SettingsDiff *diff) {
    GatherLoadFigures(&figures);
    OutputPrediction before[LOAD_OUTPUTS], after[LOAD_OUTPUTS];
    PredictOutputLoad(&figures, GetConfirmedConfigData(), GetIncListConfirmedData(), before);
    PredictOutputLoad(&figures, GetConfigureTempData(), GetIncListTempData(), after);
    for (int j = 0; j < LOAD_OUTPUTS && diff->count < DIFF_MAX_LINES; ++j) {
        if (after[j].bitRate == 0) continue;
        char from[40], to[40];
        FormatLoadPercent(&before[j], from, sizeof from);
        FormatLoadPercent(&after[j], to, sizeof to);
        std::snprintf(diff->line[diff->count++], DIFF_LINE_SIZE, "%s: %s \u2192 %s%s", kOutputName[j], from, to,
                      after[j].highPct > LOAD_RED_PCT ? ", will overflow" : "");
    }
}

int ConfirmOutputOverflow(const char *title) {
    GatherLoadFigures(&figures);
    OutputPrediction before[LOAD_OUTPUTS], after[LOAD_OUTPUTS];
    PredictOutputLoad(&figures, GetConfirmedConfigData(), GetIncListConfirmedData(), before);
    PredictOutputLoad(&figures, GetConfigureTempData(), GetIncListTempData(), after);
    char text[LOAD_OUTPUTS * (LOAD_TEXT_SIZE + 80) + 120] = "";
    for (int j = 0; j < LOAD_OUTPUTS; ++j) {
        // Asked when the send makes the output overflow, or overflow more;
        // not for an overflow the send leaves as it was.
        if (after[j].highPct <= LOAD_RED_PCT || after[j].highPct <= before[j].highPct) continue;
        char percent[40], advice[LOAD_TEXT_SIZE];
        FormatLoadPercent(&after[j], percent, sizeof percent);
        FormatOutputAdvice(j, &after[j], advice, sizeof advice);
        Put(text, sizeof text, "The %s will carry %s of its %d bit/s: sentences will be lost.\n%s\n\n", kOutputName[j],
            percent, after[j].bitRate, advice);
    }
    if (text[0] == 0) return 1;
    Put(text, sizeof text, "Send anyway?");
    return ConfirmPopup(title, text) == 1 ? 1 : 0;
}

void NoteSettingsSent(int inclusionList) {
    sentInclusion = inclusionList;
    GatherLoadFigures(&figures);
    PredictOutputLoad(&figures, GetConfigureTempData(), GetIncListTempData(), sentPrediction);
    sentConfig = *GetConfigureTempData();
    std::memcpy(sentLists, GetIncListTempData(), sizeof sentLists);
    checkStep = CHECK_JOB_RUNNING;
}
