/*
 * Turns an NMEA 0183 line into named, readable fields. DecodeSentence splits the line in a local
 * buffer and then goes one of three ways: AIS payloads are joined into one row of bits and read at
 * fixed positions, a tag with a known layout is walked field by field against its table, and other
 * lines are listed by number. An AIS message that cannot be read falls back to the listing. Each
 * way ends in AddField, which copies the texts into the caller's DecodedSentence, so the result
 * does not point into the buffer.
 */
#include "link/NmeaDecode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How a field is read. LAT and LON take two fields (the value and its
// hemisphere); LETTER shows the letter with its meaning from the unit text
// ("T=true|M=magnetic").
enum FieldKind : uint8_t { TEXT, TIME, DATE, LAT, LON, LETTER };

// One row of a layout. A LAT or LON row uses up two fields of the line and the other kinds one, so
// rows and fields are not counted alike.
struct FieldLayout {
    const char *name;
    FieldKind kind;
    const char *unit;  // the unit shown, or LETTER's meanings
};

// Rows must stand in the order of the fields on the line, since ByLayout matches them by position
// alone.
struct SentenceLayout {
    const char *formatter;
    const char *title;
    const FieldLayout *fields;
    int count;
    // From field repeatFrom (0-based, after the tag) the last repeatSize
    // layouts repeat for as long as there are fields, numbered from 1 ("%d"
    // in their names).
    int repeatFrom = -1;
    // Must be above zero when repeatFrom is set, and the repeated rows must be the last ones:
    // ByLayout goes back to count - repeatSize, for GSV 7 - 4 = 3.
    int repeatSize = 0;
};

// Meaning reads lists like this one: key, '=', text, with '|' between entries, so a text must not
// hold a '|'. A letter that is not listed is shown without a meaning.
const char kStatus[] = "A=valid|V=not valid";
const char kMode[] =
    "A=autonomous|D=differential|E=estimated|F=float RTK|M=manual|N=not valid|P=precise|R=RTK|S=simulator";
const char kTrue[] = "T=true";
const char kMagnetic[] = "M=magnetic";
const char kTrueMag[] = "T=true|M=magnetic";
const char kEastWest[] = "E=east|W=west";
const char kLeftRight[] = "L=left|R=right";
const char kKnots[] = "N=knots";
const char kKmh[] = "K=km/h";
const char kMs[] = "M=m/s";
const char kNm[] = "N=nautical miles";

// Twelve rows cover fourteen fields, as latitude and longitude take their hemispheres too: time is
// field 1, latitude 2 and 3, longitude 4 and 5, fix quality 6.
const FieldLayout kGGA[] = {
    {"Time", TIME, "UTC"},
    {"Latitude", LAT, ""},
    {"Longitude", LON, ""},
    {"Fix quality", LETTER, "0=no fix|1=GPS|2=DGPS|3=PPS|4=RTK|5=float RTK|6=estimated|7=manual|8=simulator"},
    {"Satellites used", TEXT, ""},
    {"HDOP", TEXT, ""},
    {"Altitude", TEXT, "m"},
    {"Altitude unit", LETTER, "M=metres"},
    {"Geoid separation", TEXT, "m"},
    {"Separation unit", LETTER, "M=metres"},
    {"Age of differential data", TEXT, "s"},
    {"Differential station", TEXT, ""}};
const FieldLayout kGLL[] = {{"Latitude", LAT, ""},
                            {"Longitude", LON, ""},
                            {"Time", TIME, "UTC"},
                            {"Status", LETTER, kStatus},
                            {"Mode", LETTER, kMode}};
// A line that ends early leaves the last rows unused, so a sentence without the mode or the
// navigational status is read by this same table. The byte \xB0 is the degree sign in Latin-1.
const FieldLayout kRMC[] = {{"Time", TIME, "UTC"},
                            {"Status", LETTER, kStatus},
                            {"Latitude", LAT, ""},
                            {"Longitude", LON, ""},
                            {"Speed over ground", TEXT, "kn"},
                            {"Course over ground", TEXT, "\xB0 true"},
                            {"Date", DATE, ""},
                            {"Magnetic variation", TEXT, "\xB0"},
                            {"Variation direction", LETTER, kEastWest},
                            {"Mode", LETTER, kMode},
                            {"Navigational status", LETTER, "S=safe|C=caution|U=unsafe|V=not valid"}};
// The unit shown beside a value comes from its row, not from the line; the letter that follows on
// the line is shown as a field of its own.
const FieldLayout kVTG[] = {{"Course over ground", TEXT, "\xB0 true"},
                            {"Reference", LETTER, kTrue},
                            {"Course over ground", TEXT, "\xB0 magnetic"},
                            {"Reference", LETTER, kMagnetic},
                            {"Speed over ground", TEXT, "kn"},
                            {"Unit", LETTER, kKnots},
                            {"Speed over ground", TEXT, "km/h"},
                            {"Unit", LETTER, kKmh},
                            {"Mode", LETTER, kMode}};
const FieldLayout kZDA[] = {{"Time", TIME, "UTC"}, {"Day", TEXT, ""},         {"Month", TEXT, ""},
                            {"Year", TEXT, ""},    {"Zone hours", TEXT, "h"}, {"Zone minutes", TEXT, "min"}};
// The satellite slots are fixed places. Empty ones need their rows as well, or PDOP, HDOP and VDOP
// would be read from the wrong fields; they come out with a blank value.
const FieldLayout kGSA[] = {{"Selection", LETTER, "M=manual|A=automatic"},
                            {"Fix", LETTER, "1=no fix|2=2D|3=3D"},
                            {"Satellite 1", TEXT, "PRN"},
                            {"Satellite 2", TEXT, "PRN"},
                            {"Satellite 3", TEXT, "PRN"},
                            {"Satellite 4", TEXT, "PRN"},
                            {"Satellite 5", TEXT, "PRN"},
                            {"Satellite 6", TEXT, "PRN"},
                            {"Satellite 7", TEXT, "PRN"},
                            {"Satellite 8", TEXT, "PRN"},
                            {"Satellite 9", TEXT, "PRN"},
                            {"Satellite 10", TEXT, "PRN"},
                            {"Satellite 11", TEXT, "PRN"},
                            {"Satellite 12", TEXT, "PRN"},
                            {"PDOP", TEXT, ""},
                            {"HDOP", TEXT, ""},
                            {"VDOP", TEXT, ""},
                            {"System", TEXT, ""}};
// The first three rows are used once, the four with %d once for each satellite, so a line with two
// satellites has 3 + 2 * 4 = 11 fields after the tag.
const FieldLayout kGSV[] = {{"Sentences in all", TEXT, ""},           {"Sentence number", TEXT, ""},
                            {"Satellites in view", TEXT, ""},         {"Satellite %d PRN", TEXT, ""},
                            {"Satellite %d elevation", TEXT, "\xB0"}, {"Satellite %d azimuth", TEXT, "\xB0 true"},
                            {"Satellite %d SNR", TEXT, "dB-Hz"}};
const FieldLayout kHDG[] = {{"Heading", TEXT, "\xB0 magnetic sensor"},
                            {"Deviation", TEXT, "\xB0"},
                            {"Deviation direction", LETTER, kEastWest},
                            {"Variation", TEXT, "\xB0"},
                            {"Variation direction", LETTER, kEastWest}};
const FieldLayout kHDT[] = {{"Heading", TEXT, "\xB0 true"}, {"Reference", LETTER, kTrue}};
const FieldLayout kHDM[] = {{"Heading", TEXT, "\xB0 magnetic"}, {"Reference", LETTER, kMagnetic}};
const FieldLayout kROT[] = {{"Rate of turn", TEXT, "\xB0/min"}, {"Status", LETTER, kStatus}};
const FieldLayout kRSA[] = {{"Starboard rudder", TEXT, "\xB0"},
                            {"Status", LETTER, kStatus},
                            {"Port rudder", TEXT, "\xB0"},
                            {"Status", LETTER, kStatus}};
// The speed has no unit in its row because the next field names it.
const FieldLayout kMWV[] = {{"Wind angle", TEXT, "\xB0"},
                            {"Reference", LETTER, "R=relative|T=true"},
                            {"Wind speed", TEXT, ""},
                            {"Speed unit", LETTER, "K=km/h|M=m/s|N=knots|S=mph"},
                            {"Status", LETTER, kStatus}};
const FieldLayout kMWD[] = {
    {"Wind direction", TEXT, "\xB0 true"}, {"Reference", LETTER, kTrue}, {"Wind direction", TEXT, "\xB0 magnetic"},
    {"Reference", LETTER, kMagnetic},      {"Wind speed", TEXT, "kn"},   {"Unit", LETTER, kKnots},
    {"Wind speed", TEXT, "m/s"},           {"Unit", LETTER, kMs}};
const FieldLayout kVWR[] = {{"Wind angle", TEXT, "\xB0"}, {"Side", LETTER, kLeftRight}, {"Wind speed", TEXT, "kn"},
                            {"Unit", LETTER, kKnots},     {"Wind speed", TEXT, "m/s"},  {"Unit", LETTER, kMs},
                            {"Wind speed", TEXT, "km/h"}, {"Unit", LETTER, kKmh}};
// Serves DBS as well as DBT. The case of the letter counts in Meaning: f is feet, F is fathoms.
const FieldLayout kDBT[] = {{"Depth", TEXT, "ft"},        {"Unit", LETTER, "f=feet"}, {"Depth", TEXT, "m"},
                            {"Unit", LETTER, "M=metres"}, {"Depth", TEXT, "fathoms"}, {"Unit", LETTER, "F=fathoms"}};
const FieldLayout kDPT[] = {
    {"Depth below transducer", TEXT, "m"}, {"Transducer offset", TEXT, "m"}, {"Range scale", TEXT, "m"}};
// The string is split after \xB0 because a hex escape takes in every hex digit that follows, and C
// is one.
const FieldLayout kMTW[] = {{"Water temperature", TEXT,
                             "\xB0"
                             "C"},
                            {"Unit", LETTER, "C=Celsius"}};
const FieldLayout kVHW[] = {{"Heading", TEXT, "\xB0 true"},        {"Reference", LETTER, kTrue},
                            {"Heading", TEXT, "\xB0 magnetic"},    {"Reference", LETTER, kMagnetic},
                            {"Speed through water", TEXT, "kn"},   {"Unit", LETTER, kKnots},
                            {"Speed through water", TEXT, "km/h"}, {"Unit", LETTER, kKmh}};
const FieldLayout kVLW[] = {{"Total distance through water", TEXT, "nm"},
                            {"Unit", LETTER, kNm},
                            {"Distance since reset", TEXT, "nm"},
                            {"Unit", LETTER, kNm},
                            {"Total distance over ground", TEXT, "nm"},
                            {"Unit", LETTER, kNm},
                            {"Trip over ground", TEXT, "nm"},
                            {"Unit", LETTER, kNm}};
// All four rows repeat, so field 5 opens transducer 2.
const FieldLayout kXDR[] = {{"Transducer %d type", LETTER,
                             "A=angle|C=temperature|D=displacement|F=frequency|G=generic|H=humidity|I=current|"
                             "N=force|P=pressure|R=flow|S=switch|T=tachometer|U=voltage|V=volume"},
                            {"Transducer %d value", TEXT, ""},
                            {"Transducer %d unit", TEXT, ""},
                            {"Transducer %d name", TEXT, ""}};
const FieldLayout kRPM[] = {{"Source", LETTER, "S=shaft|E=engine"},
                            {"Number", TEXT, ""},
                            {"Speed", TEXT, "rpm"},
                            {"Propeller pitch", TEXT, "%"},
                            {"Status", LETTER, kStatus}};
// The two status fields explain V differently from kStatus and from each other, so each has its
// own list.
const FieldLayout kAPB[] = {{"Status", LETTER, "A=valid|V=Loran-C blink or SNR warning"},
                            {"Status", LETTER, "A=valid|V=Loran-C cycle lock warning"},
                            {"Cross-track error", TEXT, ""},
                            {"Steer to", LETTER, kLeftRight},
                            {"Cross-track unit", LETTER, kNm},
                            {"Arrival circle entered", LETTER, "A=yes|V=no"},
                            {"Perpendicular passed", LETTER, "A=yes|V=no"},
                            {"Bearing origin to destination", TEXT, "\xB0"},
                            {"Reference", LETTER, kTrueMag},
                            {"Destination waypoint", TEXT, ""},
                            {"Bearing to destination", TEXT, "\xB0"},
                            {"Reference", LETTER, kTrueMag},
                            {"Heading to steer", TEXT, "\xB0"},
                            {"Reference", LETTER, kTrueMag},
                            {"Mode", LETTER, kMode}};
const FieldLayout kRMB[] = {{"Status", LETTER, kStatus},
                            {"Cross-track error", TEXT, "nm"},
                            {"Steer to", LETTER, kLeftRight},
                            {"Origin waypoint", TEXT, ""},
                            {"Destination waypoint", TEXT, ""},
                            {"Destination latitude", LAT, ""},
                            {"Destination longitude", LON, ""},
                            {"Range to destination", TEXT, "nm"},
                            {"Bearing to destination", TEXT, "\xB0 true"},
                            {"Closing velocity", TEXT, "kn"},
                            {"Arrival", LETTER, "A=arrived|V=not arrived"},
                            {"Mode", LETTER, kMode}};
const FieldLayout kXTE[] = {{"Status", LETTER, "A=valid|V=Loran-C blink or SNR warning"},
                            {"Status", LETTER, "A=valid|V=Loran-C cycle lock warning"},
                            {"Cross-track error", TEXT, ""},
                            {"Steer to", LETTER, kLeftRight},
                            {"Unit", LETTER, kNm},
                            {"Mode", LETTER, kMode}};
const FieldLayout kBWC[] = {{"Time", TIME, "UTC"},
                            {"Waypoint latitude", LAT, ""},
                            {"Waypoint longitude", LON, ""},
                            {"Bearing", TEXT, "\xB0 true"},
                            {"Reference", LETTER, kTrue},
                            {"Bearing", TEXT, "\xB0 magnetic"},
                            {"Reference", LETTER, kMagnetic},
                            {"Distance", TEXT, "nm"},
                            {"Unit", LETTER, kNm},
                            {"Waypoint", TEXT, ""},
                            {"Mode", LETTER, kMode}};
const FieldLayout kWPL[] = {{"Latitude", LAT, ""}, {"Longitude", LON, ""}, {"Waypoint", TEXT, ""}};
const FieldLayout kTXT[] = {
    {"Sentences in all", TEXT, ""}, {"Sentence number", TEXT, ""}, {"Text identifier", TEXT, ""}, {"Text", TEXT, ""}};

// The argument must be the array itself, as sizeof of a pointer would give a wrong count. The
// macro leaves repeatFrom at -1, so these layouts do not repeat.
#define LAYOUT(f, title, fields) \
    { f, title, fields, static_cast<int>(sizeof fields / sizeof fields[0]) }
// DecodeSentence searches from the top and takes the first match, so a second row with the same
// formatter would never be reached. Repeating layouts are written out: count, repeatFrom,
// repeatSize.
const SentenceLayout kLayouts[] = {
    LAYOUT("GGA", "Global positioning system fix data", kGGA),
    LAYOUT("GLL", "Geographic position", kGLL),
    LAYOUT("RMC", "Recommended minimum navigation data", kRMC),
    LAYOUT("VTG", "Course and speed over ground", kVTG),
    LAYOUT("ZDA", "Time and date", kZDA),
    LAYOUT("GSA", "Satellites used and dilution of precision", kGSA),
    {"GSV", "Satellites in view", kGSV, 7, 3, 4},
    LAYOUT("HDG", "Heading, deviation and variation", kHDG),
    LAYOUT("HDT", "Heading, true", kHDT),
    LAYOUT("HDM", "Heading, magnetic", kHDM),
    LAYOUT("ROT", "Rate of turn", kROT),
    LAYOUT("RSA", "Rudder angle", kRSA),
    LAYOUT("MWV", "Wind speed and angle", kMWV),
    LAYOUT("MWD", "Wind direction and speed", kMWD),
    LAYOUT("VWR", "Relative wind speed and angle", kVWR),
    LAYOUT("DBT", "Depth below transducer", kDBT),
    LAYOUT("DPT", "Depth", kDPT),
    LAYOUT("DBS", "Depth below surface", kDBT),
    LAYOUT("MTW", "Water temperature", kMTW),
    LAYOUT("VHW", "Water speed and heading", kVHW),
    LAYOUT("VLW", "Distance travelled", kVLW),
    {"XDR", "Transducer measurements", kXDR, 4, 0, 4},
    LAYOUT("RPM", "Revolutions", kRPM),
    LAYOUT("APB", "Autopilot sentence B", kAPB),
    LAYOUT("RMB", "Recommended minimum navigation to a waypoint", kRMB),
    LAYOUT("XTE", "Cross-track error", kXTE),
    LAYOUT("BWC", "Bearing and distance to waypoint, great circle", kBWC),
    LAYOUT("WPL", "Waypoint location", kWPL),
    LAYOUT("TXT", "Text", kTXT),
};
#undef LAYOUT

// Size of the pointer arrays given to SplitFields. At 90 fields the splitting stops, and the last
// field keeps the rest of the line, commas included.
enum { kMaxFields = 90 };

// The line's fields after its start character, the checksum left off: each
// a terminated text in buffer. The count, or -1 when it is no sentence.
int SplitFields(const char *line, char *buffer, size_t size, char **fields) {
    if (line == nullptr || (line[0] != '$' && line[0] != '!')) return -1;
    size_t n = 0;
    // One byte is kept back for the terminator, so a line too long for the buffer is cut, not
    // refused: 200 bytes hold 199 characters.
    for (const char *p = line + 1; *p && *p != '\r' && *p != '\n' && n + 1 < size; ++p) buffer[n++] = *p;
    buffer[n] = 0;
    // The search runs from the end, so a star earlier in the text stays in its field when a
    // checksum follows.
    char *star = std::strrchr(buffer, '*');
    if (star) *star = 0;
    int count = 0;
    char *p = buffer;
    // The pointers lead into buffer and are good only while it is unchanged. "$HEHDT,274.5,T"
    // gives "HEHDT", "274.5" and "T", count 3. Two commas together give an empty field, which
    // keeps the later ones in their places.
    fields[count++] = p;
    for (; *p && count < kMaxFields; ++p)
        if (*p == ',') {
            *p = 0;
            fields[count++] = p + 1;
        }
    return fields[0][0] ? count : -1;
}

// When the table is full the field is dropped and null returned. The callers here ignore that, so
// a very long sentence just loses its last fields. Texts longer than their arrays are cut by
// snprintf.
DecodedField *AddField(DecodedSentence *out, const char *name, const char *value, const char *unit) {
    if (out->fieldCount == MAX_DECODED_FIELDS) return nullptr;
    DecodedField &f = out->field[out->fieldCount++];
    std::snprintf(f.name, sizeof f.name, "%s", name);
    std::snprintf(f.value, sizeof f.value, "%s", value);
    std::snprintf(f.unit, sizeof f.unit, "%s", unit);
    return &f;
}

// LETTER: the letter and its meaning, "T (true)".
void Meaning(const char *letter, const char *meanings, char *out, size_t size) {
    // An empty letter skips the loop and gives an empty text.
    size_t n = std::strlen(letter);
    const char *p = meanings;
    while (n > 0 && *p) {
        const char *eq = std::strchr(p, '=');
        if (!eq) break;
        const char *end = std::strchr(eq, '|');
        if (!end) end = eq + std::strlen(eq);
        // Length and characters must both agree, so "TT" is not taken for "T".
        if (static_cast<size_t>(eq - p) == n && std::strncmp(p, letter, n) == 0) {
            std::snprintf(out, size, "%s (%.*s)", letter, static_cast<int>(end - eq - 1), eq + 1);
            return;
        }
        p = *end ? end + 1 : end;
    }
    std::snprintf(out, size, "%s", letter);
}

// Stops at the first character that is no digit, the terminator included, so a text shorter than n
// gives false.
bool Digits(const char *s, int n) {
    for (int i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "123519.00" as "12:35:19.00"; anything else as written.
void Time(const char *v, char *out, size_t size) {
    if (std::strlen(v) >= 6 && Digits(v, 6))
        std::snprintf(out, size, "%.2s:%.2s:%s", v, v + 2, v + 4);
    else
        std::snprintf(out, size, "%s", v);
}

// "230394" as "1994-03-23": a two-digit year from 80 on is of the 1900s.
void Date(const char *v, char *out, size_t size) {
    if (std::strlen(v) == 6 && Digits(v, 6)) {
        // The line has day, month, year: in "230394" v + 4 is the year 94, v + 2 the month and v
        // the day. "010224" becomes 2024-02-01.
        int yy = (v[4] - '0') * 10 + (v[5] - '0');
        std::snprintf(out, size, "%d-%.2s-%.2s", yy >= 80 ? 1900 + yy : 2000 + yy, v + 2, v);
    } else {
        std::snprintf(out, size, "%s", v);
    }
}

// "4807.038" and "N" as "48\xB0 07.038' N"; degrees are the digits before
// the minutes' two.
void Angle(const char *v, const char *hemisphere, char *out, size_t size) {
    const char *dot = std::strchr(v, '.');
    // Counting back from the dot suits both widths: "4807.038" has 4 digits before it, 2 of them
    // degrees; "01131.000" has 5, 3 of them degrees.
    size_t whole = dot ? static_cast<size_t>(dot - v) : std::strlen(v);
    // With fewer than three digits none would be left for the degrees, so the value stays as
    // received.
    if (whole < 3 || !Digits(v, static_cast<int>(whole))) {
        std::snprintf(out, size, "%s %s", v, hemisphere);
        return;
    }
    size_t deg = whole - 2;
    std::snprintf(out, size, "%.*s\xB0 %s' %s", static_cast<int>(deg), v, v + deg, hemisphere);
}

// Only a pattern with %d is used as a format, and it must hold no other conversion; the rest are
// copied as plain text.
void Named(const char *pattern, int number, char *out, size_t size) {
    if (std::strstr(pattern, "%d"))
        std::snprintf(out, size, pattern, number);  // NOLINT: the layouts' own patterns
    else
        std::snprintf(out, size, "%s", pattern);
}

// Walks two positions side by side: at in the line's fields, i in the layout's rows. The walk ends
// when the fields run out, even amid a group, or when a layout without a repeat is used up.
void ByLayout(const SentenceLayout &l, char **fields, int count, DecodedSentence *out) {
    int at = 1;  // fields[0] is the tag
    int group = 1;
    for (int i = 0; at < count;) {
        if (i == l.count) {
            if (l.repeatFrom < 0) break;
            // For GSV, i goes from 7 back to 3 and group becomes 2, so fields[8] is named
            // "Satellite 2 PRN".
            i = l.count - l.repeatSize;
            ++group;
        }
        const FieldLayout &f = l.fields[i];
        char name[DECODED_NAME_LEN], value[DECODED_VALUE_LEN];
        Named(f.name, group, name, sizeof name);
        const char *v = fields[at];
        switch (f.kind) {
            case TIME: Time(v, value, sizeof value); break;
            case DATE: Date(v, value, sizeof value); break;
            case LAT:
            case LON: {
                // A line cut off after the value has no hemisphere field; the empty text stands in
                // for it.
                const char *h = at + 1 < count ? fields[at + 1] : "";
                if (*v)
                    Angle(v, h, value, sizeof value);
                else
                    value[0] = 0;
                // Steps over the hemisphere, even after a blank value, to keep later rows on their
                // own fields. At the end of the line at can pass count by one, so the loops must
                // test with < and not with !=.
                ++at;
                break;
            }
            case LETTER: Meaning(v, f.unit, value, sizeof value); break;
            default: std::snprintf(value, sizeof value, "%s", v); break;
        }
        // A LETTER row's unit text is its list of meanings, which must not be shown as a unit.
        AddField(out, name, value, f.kind == LETTER ? "" : f.unit);
        ++at;
        ++i;
    }
    // Fields past the layout (a later edition's) are shown by number.
    for (; at < count; ++at) {
        char name[DECODED_NAME_LEN];
        std::snprintf(name, sizeof name, "Field %d", at);
        AddField(out, name, fields[at], "");
    }
}

// ---------------------------------------------------------------- AIS

struct Bits {
    // One bit to a byte, so a field at any position is read by plain indexing. The room is for
    // MAX_AIS_PARTS payloads of 84 characters, six bits each.
    uint8_t bit[MAX_AIS_PARTS * 84 * 6];
    int count;
};

// Appends a payload's six-bit characters, less its fill bits.
bool AddPayload(Bits &b, const char *payload, int fill) {
    // Marks this part's first bit, so that fill bits are never taken from the part before.
    int start = b.count;
    for (const char *p = payload; *p; ++p) {
        // '1' is 49 and gives 1; 'w' is 119 and gives 71, less 8 is 63, the highest value. 'x'
        // would give 64 and is refused.
        int v = *p - 48;
        if (v > 40) v -= 8;
        if (v < 0 || v > 63) return false;
        for (int k = 5; k >= 0; --k) {
            // A payload too big for the array is refused, and DecodeAis then gives up the whole
            // message.
            if (b.count == static_cast<int>(sizeof b.bit)) return false;
            b.bit[b.count++] = static_cast<uint8_t>((v >> k) & 1);
        }
    }
    if (fill > 0 && fill <= 5 && b.count - start >= fill) b.count -= fill;
    return true;
}

// Unsigned and Signed index without a check of their own, so this has to be asked before them.
bool Has(const Bits &b, int from, int width) { return from + width <= b.count; }

// The first bit is the highest. A width above 32 would lose its leading bits.
uint32_t Unsigned(const Bits &b, int from, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 1) | b.bit[from + i];
    return v;
}

int32_t Signed(const Bits &b, int from, int width) {
    uint32_t v = Unsigned(b, from, width);
    // Two's complement: a set first bit fills all bits above the width. The four bits 1110 give
    // 14, which becomes 0xFFFFFFFE, that is -2. The width must stay below 32, as a shift by 32 is
    // undefined.
    if (b.bit[from]) v |= ~uint32_t{0} << width;
    return static_cast<int32_t>(v);
}

// Six-bit text: '@' ends it, trailing blanks left off.
void SixBitText(const Bits &b, int from, int chars, char *out, size_t size) {
    size_t n = 0;
    // The end of the message or of out also ends the text, so a short message gives a shorter
    // text.
    for (int i = 0; i < chars && Has(b, from + 6 * i, 6) && n + 1 < size; ++i) {
        uint32_t v = Unsigned(b, from + 6 * i, 6);
        if (v == 0) break;
        // 1 to 31 stand for 'A' to '_', so 64 is added; 32 to 63 are the same as in ASCII, so 48
        // is '0'.
        out[n++] = static_cast<char>(v < 32 ? v + 64 : v);
    }
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = 0;
}

// fmt must hold one conversion for a double. Whole numbers come as doubles too, so they take
// "%.0f" and not "%d".
void AddNumber(DecodedSentence *out, const char *name, const char *fmt, double v, const char *unit) {
    char value[DECODED_VALUE_LEN];
    std::snprintf(value, sizeof value, fmt, v);
    AddField(out, name, value, unit);
}

// A position as degrees and minutes; 181 and 91 mean not available.
void AddPosition(DecodedSentence *out, const Bits &b, int lonAt, int latAt) {
    if (!Has(b, latAt, 27) || !Has(b, lonAt, 28)) return;
    // Raw values count ten-thousandths of a minute, 600000 to a degree: 28870380 is 48.1173
    // degrees, shown as 48 degrees 07.038' N.
    double lon = Signed(b, lonAt, 28) / 600000.0;
    double lat = Signed(b, latAt, 27) / 600000.0;
    char value[DECODED_VALUE_LEN];
    auto put = [&](const char *name, double deg, double none, char plus, char minus) {
        // The exact comparison holds because 181 * 600000 and 91 * 600000 divide back without a
        // rounding error.
        if (deg == none) {
            AddField(out, name, "not available", "");
            return;
        }
        double a = deg < 0 ? -deg : deg;
        int d = static_cast<int>(a);
        std::snprintf(value, sizeof value, "%d\xB0 %06.3f' %c", d, (a - d) * 60.0, deg < 0 ? minus : plus);
        AddField(out, name, value, "");
    };
    put("Latitude", lat, 91.0, 'N', 'S');
    put("Longitude", lon, 181.0, 'E', 'W');
}

void AddCourseSpeed(DecodedSentence *out, const Bits &b, int sogAt, int cogAt, int headingAt) {
    // The heading lies last in both layouts used here, so room for it means room for speed and
    // course too. A caller with another order would need its own test.
    if (!Has(b, headingAt, 9)) return;
    // Speed and course come in tenths: 123 is 12.3 kn. The codes 1023, 3600 and 511 mean no value
    // and must be caught before the scaling.
    uint32_t sog = Unsigned(b, sogAt, 10), cog = Unsigned(b, cogAt, 12), hdg = Unsigned(b, headingAt, 9);
    if (sog == 1023)
        AddField(out, "Speed over ground", "not available", "");
    else
        AddNumber(out, "Speed over ground", "%.1f", sog / 10.0, "kn");
    if (cog == 3600)
        AddField(out, "Course over ground", "not available", "");
    else
        AddNumber(out, "Course over ground", "%.1f", cog / 10.0, "\xB0 true");
    if (hdg == 511)
        AddField(out, "True heading", "not available", "");
    else
        AddNumber(out, "True heading", "%.0f", hdg, "\xB0");
}

const char *AisTypeName(uint32_t type) {
    switch (type) {
        case 1:
        case 2:
        case 3: return "Position report, class A";
        case 4: return "Base station report";
        case 5: return "Static and voyage data";
        case 18: return "Position report, class B";
        case 19: return "Extended position report, class B";
        case 21: return "Aid to navigation report";
        case 24: return "Static data, class B";
        default: return "AIS message";
    }
}

// One text for each value of the four-bit status, so an index from Unsigned is always in range;
// the table must keep its sixteen entries.
const char *const kNavStatus[16] = {"under way using engine",
                                    "at anchor",
                                    "not under command",
                                    "restricted manoeuvrability",
                                    "constrained by draught",
                                    "moored",
                                    "aground",
                                    "engaged in fishing",
                                    "under way sailing",
                                    "reserved",
                                    "reserved",
                                    "towing astern",
                                    "pushing ahead or towing alongside",
                                    "reserved",
                                    "AIS-SART active",
                                    "not defined"};

// Takes the parts of one message in order. DECODE_BY_NUMBER means the payload could not be used,
// DECODE_INCOMPLETE that only type, MMSI and part count are given. A type without a case below
// gets just those fields as well, but with DECODE_LAYOUT.
DecodeResult DecodeAis(const char *const *lines, int lineCount, DecodedSentence *out) {
    // Static, so all calls share it: the count must be zeroed first, and two calls must not
    // overlap.
    static Bits bits;
    bits.count = 0;
    char buffer[200];
    char *f[kMaxFields];
    int parts = 1;
    char talker[8] = "";
    bool incomplete = false;
    for (int i = 0; i < lineCount; ++i) {
        int n = SplitFields(lines[i], buffer, sizeof buffer, f);
        // Seven fields are the tag, part count, part number, message id, channel, payload and fill
        // bits.
        if (n < 7) return DECODE_BY_NUMBER;
        if (i == 0) {
            parts = std::atoi(f[1]);
            // Copied because splitting the next line overwrites buffer. The whole tag is kept, so
            // talker[4] is the last letter of AIVDM or AIVDO.
            std::snprintf(talker, sizeof talker, "%.5s", f[0]);
        }
        // Part numbers must keep step with the lines. Bits joined across a gap would put every
        // later field at the wrong position.
        if (std::atoi(f[2]) != i + 1) {
            incomplete = true;
            break;
        }
        if (!AddPayload(bits, f[5], std::atoi(f[6]))) return DECODE_BY_NUMBER;
    }
    if (lineCount < parts) incomplete = true;
    // The type takes bits 0 to 5 and the MMSI bits 8 to 37, so a message needs 38 bits before it
    // can be named.
    if (!Has(bits, 0, 38)) return DECODE_BY_NUMBER;
    const Bits &b = bits;
    uint32_t type = Unsigned(b, 0, 6);
    std::snprintf(out->title, sizeof out->title, "%s: %s%s", talker, AisTypeName(type),
                  talker[4] == 'O' ? " (own vessel)" : "");
    AddNumber(out, "Message type", "%.0f", type, "");
    char mmsi[16];
    // Leading zeros belong to the number: 2442000 is shown as 002442000.
    std::snprintf(mmsi, sizeof mmsi, "%09u", Unsigned(b, 8, 30));
    AddField(out, "MMSI", mmsi, "");
    char partsText[32];
    std::snprintf(partsText, sizeof partsText, "%d of %d", lineCount < parts ? lineCount : parts, parts);
    AddField(out, "Sentences", partsText, "");
    if (incomplete) return DECODE_INCOMPLETE;
    char text[64];
    switch (type) {
        case 1:
        case 2:
        case 3:
            if (Has(b, 38, 4)) AddField(out, "Navigational status", kNavStatus[Unsigned(b, 38, 4)], "");
            // Longitude comes first in the message: 28 bits from 61, then latitude's 27 from 89,
            // ending where the course starts at 116.
            AddPosition(out, b, 61, 89);
            AddCourseSpeed(out, b, 50, 116, 128);
            break;
        case 18:
        case 19:
            AddPosition(out, b, 57, 85);
            AddCourseSpeed(out, b, 46, 112, 124);
            if (type == 19 && Has(b, 143, 120)) {
                SixBitText(b, 143, 20, text, sizeof text);
                AddField(out, "Name", text, "");
            }
            break;
        case 4:
            // A width of 0 asks just whether bits 0 to 77 are there; the seconds, last in the
            // time, end at 72 + 6 = 78.
            if (Has(b, 78, 0)) {
                char when[40];
                std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", Unsigned(b, 38, 14),
                              Unsigned(b, 52, 4), Unsigned(b, 56, 5), Unsigned(b, 61, 5), Unsigned(b, 66, 6),
                              Unsigned(b, 72, 6));
                AddField(out, "Time", when, "UTC");
            }
            AddPosition(out, b, 79, 107);
            break;
        case 5:
            // The call sign ends at bit 112, so this test covers the IMO number in bits 40 to 69
            // too.
            if (Has(b, 70, 42)) {
                AddNumber(out, "IMO number", "%.0f", Unsigned(b, 40, 30), "");
                SixBitText(b, 70, 7, text, sizeof text);
                AddField(out, "Call sign", text, "");
            }
            if (Has(b, 112, 120)) {
                SixBitText(b, 112, 20, text, sizeof text);
                AddField(out, "Name", text, "");
            }
            if (Has(b, 232, 8)) AddNumber(out, "Ship type", "%.0f", Unsigned(b, 232, 8), "");
            // Tenths of a metre: 85 is 8.5 m.
            if (Has(b, 294, 8)) AddNumber(out, "Draught", "%.1f", Unsigned(b, 294, 8) / 10.0, "m");
            if (Has(b, 302, 120)) {
                SixBitText(b, 302, 20, text, sizeof text);
                AddField(out, "Destination", text, "");
            }
            break;
        case 21:
            if (Has(b, 43, 120)) {
                SixBitText(b, 43, 20, text, sizeof text);
                AddField(out, "Name", text, "");
            }
            AddPosition(out, b, 164, 192);
            break;
        case 24:
            if (Has(b, 38, 2)) {
                // The two parts carry different fields in the same bits, so the part must be known
                // before anything from bit 40 on is read.
                uint32_t part = Unsigned(b, 38, 2);
                AddField(out, "Part", part == 0 ? "A" : part == 1 ? "B" : "?", "");
                if (part == 0 && Has(b, 40, 120)) {
                    SixBitText(b, 40, 20, text, sizeof text);
                    AddField(out, "Name", text, "");
                } else if (part == 1 && Has(b, 90, 42)) {
                    AddNumber(out, "Ship type", "%.0f", Unsigned(b, 40, 8), "");
                    SixBitText(b, 90, 7, text, sizeof text);
                    AddField(out, "Call sign", text, "");
                }
            }
            break;
        default: break;
    }
    return DECODE_LAYOUT;
}

// The length is tested first, so tag + 2 lies within the text.
bool IsAis(const char *tag) {
    return std::strlen(tag) == 5 && (std::strcmp(tag + 2, "VDM") == 0 || std::strcmp(tag + 2, "VDO") == 0);
}

}  // namespace

DecodeResult DecodeSentence(const char *const *lines, int lineCount, DecodedSentence *out) {
    // Cleared before the first return, so even DECODE_NOT_SENTENCE leaves an empty title and no
    // fields.
    out->title[0] = 0;
    out->fieldCount = 0;
    if (lines == nullptr || lineCount <= 0) return DECODE_NOT_SENTENCE;
    char buffer[200];
    char *f[kMaxFields];
    int count = SplitFields(lines[0], buffer, sizeof buffer, f);
    if (count < 0) return DECODE_NOT_SENTENCE;
    if (lines[0][0] == '!' && IsAis(f[0])) {
        DecodeResult r = DecodeAis(lines, lineCount, out);
        if (r != DECODE_BY_NUMBER) return r;
        // No layout is named VDM or VDO, so the line now goes on to the listing by number.
        out->fieldCount = 0;
        count = SplitFields(lines[0], buffer, sizeof buffer, f);
    }
    // A proprietary tag ("PGRME") has no talker: it is looked up whole.
    const char *formatter = f[0][0] == 'P' || std::strlen(f[0]) < 5 ? f[0] : f[0] + 2;
    // "GPGGA" is looked up as "GGA", so one layout serves every talker. Only the first line is
    // used here; the others matter to AIS alone.
    for (const SentenceLayout &l : kLayouts)
        if (std::strcmp(l.formatter, formatter) == 0) {
            std::snprintf(out->title, sizeof out->title, "%s: %s", f[0], l.title);
            ByLayout(l, f, count, out);
            return DECODE_LAYOUT;
        }
    std::snprintf(out->title, sizeof out->title, "%s: fields by number", f[0]);
    // Starts at 1 because f[0] is the tag, already in the title. The numbers agree with those
    // ByLayout gives to fields past a layout.
    for (int i = 1; i < count; ++i) {
        char name[DECODED_NAME_LEN];
        std::snprintf(name, sizeof name, "Field %d", i);
        AddField(out, name, f[i], "");
    }
    return DECODE_BY_NUMBER;
}

// Gives a fragment's part count, part number and message id without reading the payload; a blank
// id becomes -1. The outputs are written before the last test, so they count only when 0 is
// returned.
int ReadAisFragment(const char *line, int *parts, int *part, int *messageId) {
    char buffer[200];
    char *f[kMaxFields];
    int n = SplitFields(line, buffer, sizeof buffer, f);
    // n is tested first: a null line gives -1 from SplitFields, and line[0] is then not read.
    if (n < 7 || line[0] != '!' || !IsAis(f[0])) return -1;
    *parts = std::atoi(f[1]);
    *part = std::atoi(f[2]);
    *messageId = f[3][0] ? std::atoi(f[3]) : -1;
    // atoi gives 0 for a blank field, which is refused here, as is part 3 of 2.
    return *parts >= 1 && *part >= 1 && *part <= *parts ? 0 : -1;
}

int GetSentenceLayoutCount(void) { return static_cast<int>(sizeof kLayouts / sizeof kLayouts[0]); }

// Valid indexes run from 0 to the count less 1; others give an empty text, never null.
const char *GetSentenceLayoutFormatter(int index) {
    return index >= 0 && index < GetSentenceLayoutCount() ? kLayouts[index].formatter : "";
}
