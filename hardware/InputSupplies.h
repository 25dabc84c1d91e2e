// Who supplies what: the quantities the inputs' sentences carry (position,
// heading, speed and course, depth, wind, time, AIS), from the sentence
// statistics (link/SentenceStats). Warns when two inputs supply the same
// quantity, when one input repeats another sentence for sentence (a loop,
// or one talker wired to two inputs), and when a sentence that came
// regularly stops: silent for three of its own intervals, and at least
// 3 s, it is told in the connection log and the status bar until it
// returns.
#pragma once

#include <cstddef>
#include <cstdint>

enum Quantity {
    QUANTITY_POSITION,
    QUANTITY_HEADING,
    QUANTITY_SPEED_COURSE,
    QUANTITY_DEPTH,
    QUANTITY_WIND,
    QUANTITY_TIME,
    QUANTITY_AIS,
    QUANTITY_OTHER,
    NO_QUANTITIES
};

enum {
    SUPPLY_SILENT_MIN_MS = 3000,
    SUPPLY_SILENT_INTERVALS = 3,
    SUPPLY_REGULAR_COUNT = 3,  // arrivals before a sentence counts as regular
    SUPPLY_TEXT_SIZE = 200,
};

const char *QuantityName(int quantity);  // "Heading"
// The quantities a formatter ("HDT") carries, as bits (1 << Quantity); a
// proprietary or unknown one carries QUANTITY_OTHER.
unsigned FormatterQuantities(const char *formatter);

// Pure: the milliseconds after which a sentence with this typical interval
// counts as silent.
uint32_t SilentAfterMs(uint32_t intervalMs);

// The channel indicators and sentences as they arrive: a sentence of an
// input (1..4), its address field and a hash of its whole text.
void NoteInputSentence(int channel, const char *header, uint32_t hash, uint32_t nowMs);

// Registers the once-a-second watch with the link (start-up).
void RegisterInputSupplies(void);
// Empties what was learnt (the port opened afresh).
void ResetInputSupplies(void);
// Once a second: silences, their returns, duplicate sources and loops;
// each change goes to the connection log once.
void WatchInputSupplies(uint32_t nowMs);
// The status bar's note ("NMEA Port 2: HDG silent for 9 s"), or null.
const char *GetSupplyAlarm(void);
// The warnings now, one per line ("Heading from NMEA Port 1 (HDG) and NMEA
// Port 3 (HDT)"): the count written.
int GetSupplyWarnings(char lines[][SUPPLY_TEXT_SIZE], int max);
// Whether a kind of sentence of an input is silent now.
int IsSupplySilent(int channel, const char *tag);
