// What the unit's two outputs will carry under the edited settings, before
// they are sent: port 0 (RS-232/USB) and the NMEA combined output, which
// runs at NMEA port 1's rate. Each input's sentences are measured on the
// link (rate times mean length, from link/SentenceStats); what the unit
// filters out today never reaches the link, so it is bounded by what the
// unit reports for that input (its input rate minus what passes), and a
// prediction that depends on it is a range. Shown as a bar per output on
// the Inclusion List and Port Config pages, in the list of changes before
// a send, and compared with the unit's own report 30 s after one.
#pragma once

#include <cstddef>

struct PortConfigData;
struct InclusionListData;
struct SettingsDiff;

enum {
    LOAD_OUTPUTS = 2,  // 0: port 0 (RS-232/USB), 1: the NMEA combined output
    LOAD_INPUTS = 4,   // NMEA inputs 1..4
    LOAD_KINDS = 4 * 48,
    LOAD_CAUSES = 3,
    LOAD_TAG_LEN = 10,
    LOAD_TEXT_SIZE = 400,
    LOAD_AMBER_PCT = 80,
    LOAD_RED_PCT = 100,
};

// One kind of sentence as measured on one input.
struct MeasuredKind {
    int channel;                 // 1..4
    char tag[LOAD_TAG_LEN + 1];  // its address field, "AIVDM"
    double bytesPerSec;
};

// What a prediction is computed from.
struct LoadFigures {
    int kinds;
    MeasuredKind kind[LOAD_KINDS];
    int haveUnitRates;                  // 1 when the unit has reported its input rates
    double unitInputRate[LOAD_INPUTS];  // bytes/s the unit reports for inputs 1..4
    double ownBytesPerSec;              // the unit's own sentences on port 0 (channel indicators, status)
    // The lists the measurement was made under (what the unit passes
    // today, records 0..8); null: every measured kind passes, nothing is
    // known of the rest.
    const InclusionListData *measuredUnder;
    // A KMX-B passes NMEA input 2 to port 0 only while input 2 runs at
    // 57600 bit/s (its product rules).
    int input2AtFullRateToPort0Only;
};

struct LoadCause {
    int channel;                 // 1..4
    char tag[LOAD_TAG_LEN + 1];  // "AIVDM"; "" for the input's unmeasured sentences
    double bytesPerSec;          // its share (for unmeasured ones, the most it can be)
};

struct OutputPrediction {
    int bitRate;       // of the output; 0 when it has none
    double capacity;   // bytes/s: bit rate / 10
    double low, high;  // bytes/s the output will carry
    int lowPct, highPct;
    int causes;
    LoadCause cause[LOAD_CAUSES];
    // Above 100 %: the slowest rate of the baud table that carries the
    // high figure (0: none does), and the kinds whose loss brings it under
    // (largest first).
    int fitRate;
    int drops;
    LoadCause drop[LOAD_CAUSES];
};

// The output's name as the pages and the list of changes give it.
const char *OutputLoadName(int output);

// Pure: the prediction for one configuration and one set of lists
// (records 0..8), from the figures.
void PredictOutputLoad(const LoadFigures *figures, const PortConfigData *config, const InclusionListData *lists,
                       OutputPrediction out[LOAD_OUTPUTS]);
// "64 %", or "64-71 %" for a range.
void FormatLoadPercent(const OutputPrediction *p, char *text, size_t size);
// The page's words for one output: its load, "will overflow: sentences
// will be lost" above 100 %, the largest causes and a way out.
void FormatOutputAdvice(int output, const OutputPrediction *p, char *text, size_t size);
// The bar's colour for a prediction: green, amber above 80 %, red above 100 %.
int OutputLoadColor(const OutputPrediction *p);

// ---- Live: the figures of this run ----

// Registers the once-a-second refresh with the link (start-up).
void RegisterOutputLoad(void);
// The figures as the link and the unit give them now.
void GatherLoadFigures(LoadFigures *figures);
// Redraws the bars of both pages from the edited settings (after an edit).
void RefreshOutputLoadDisplay(void);
// Adds a line per output ("NMEA combined output: 64 % → 138 %, will
// overflow") for a send from the confirmed to the edited settings.
void AddOutputLoadLines(SettingsDiff *diff);
// 1 when the send may go on: it makes no output overflow (or overflow
// more than it does now), or the user says to send anyway after being
// asked once more, the output named.
int ConfirmOutputOverflow(const char *title);
// A send was asked for (1: of the inclusion lists, 0: of the port
// configuration): 30 s after its job has ended with the unit holding what
// was sent, the prediction is compared with the unit's report in the
// connection log.
void NoteSettingsSent(int inclusionList);
