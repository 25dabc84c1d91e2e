// What the sentence monitor shows of a selected sentence: one row per
// sentence type of the layout table, the AIS messages single and in parts,
// and the lines that are no sentence or that the table does not know. The
// expected fields are those of the published sentence layouts and of the
// worked examples of the AIS message formats, written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "link/NmeaDecode.h"
#include "support/Sentences.h"

namespace {

// One expected row of the decoded sentence. The test finds the row by name and value together and
// then compares the unit, so name and value must be spelled exactly as the decoder writes them.
struct Want {
    const char *name;
    // The text as shown, not as sent: 4807.038 with N becomes 48\xB0 07.038' N, and 230394 becomes
    // 1994-03-23. A time too short to split stays as it came, so 1235 is expected back as 1235. An
    // empty field still has its row, with an empty value and its usual unit, as the GGA row's age
    // of differential data shows with "s".
    const char *value;
    // An empty string is not the same as nullptr here: it demands that the decoder gives no unit.
    const char *unit;  // nullptr: not checked
};

// One call of the decoder and what must come out of it. Both the decoding test and the coverage
// test read these rows, so removing the last row of a formatter that the layout table knows makes
// the coverage test fail.
struct DecodeCase {
    // At least one line is required, because both tests read lines[0]. Two lines stand for the
    // parts of one AIS message, in order: the static and voyage data with both parts gives
    // DECODE_LAYOUT and "2 of 2", its first part alone DECODE_INCOMPLETE and "1 of 2".
    std::vector<std::string> lines;
    // A formatter the table knows is not enough for DECODE_LAYOUT: AIVDM with an empty payload
    // falls back to DECODE_BY_NUMBER. A lacking checksum does not prevent it, as "$HEHDT,274.07,T"
    // shows, but a line without its start character is DECODE_NOT_SENTENCE.
    DecodeResult result;
    const char *title;  // the start of the title
    // Counts the rows shown, which can differ from the fields sent. A hemisphere letter is joined
    // to its coordinate, so the 14 fields of the GGA row give 12 rows. Fields beyond the layout
    // are kept by number: the long HDT line has 2 known fields and 40 more, hence 42 rows. A line
    // cut short gives just the rows it has, 1 for "$GPGGA,1235".
    int fields;         // -1: not checked
    // A selection of the rows, in free order, since the search starts at the first field again for
    // each entry. An empty list leaves the checks of result, title and count.
    std::vector<Want> want;
};

// Returns the field with this name after skipping nth earlier ones of the same name, or nullptr
// when there are not that many. The pointer leads into d and lives no longer than d.
const DecodedField *Find(const DecodedSentence &d, const char *name, int nth = 0) {
    // The name is compared first, so nth is counted down on fields of that name alone. With nth 1
    // the first match lowers it to 0 and the second one is returned.
    for (int i = 0; i < d.fieldCount; ++i)
        if (std::strcmp(d.field[i].name, name) == 0 && nth-- == 0) return &d.field[i];
    return nullptr;
}

// Takes the sentence without start character and checksum. Rows about a line lacking either are
// written as plain strings instead, since this helper would supply them.
std::string L(const char *body) { return Checksummed(body); }
// The same for AIS sentences, which begin with '!' instead of '$'.
std::string A(const char *body) { return Checksummed(body, '!'); }

// The table is built on the first call and then shared by the tests, so a row must not depend on
// which test runs first.
const std::vector<DecodeCase> &Cases() {
    // A \xB0 must not be followed directly by a hexadecimal digit in the same literal, because the
    // escape takes in as many such digits as follow. That is why the water temperature's unit is
    // written as two adjacent literals, "\xB0" and "C"; joined, the C would become part of the
    // escape.
    static const std::vector<DecodeCase> cases = {
        {{L("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
         DECODE_LAYOUT,
         "GPGGA: Global positioning",
         12,
         {{"Time", "12:35:19", "UTC"},
          {"Latitude", "48\xB0 07.038' N", ""},
          {"Longitude", "011\xB0 31.000' E", ""},
          {"Fix quality", "1 (GPS)", ""},
          {"Satellites used", "08", ""},
          {"HDOP", "0.9", ""},
          {"Altitude", "545.4", "m"},
          {"Geoid separation", "46.9", "m"},
          {"Age of differential data", "", "s"},
          {"Differential station", "", ""}}},
        {{L("GPGLL,4916.45,N,12311.12,W,225444,A,A")},
         DECODE_LAYOUT,
         "GPGLL",
         5,
         {{"Latitude", "49\xB0 16.45' N", nullptr},
          {"Longitude", "123\xB0 11.12' W", nullptr},
          {"Time", "22:54:44", nullptr},
          {"Status", "A (valid)", nullptr},
          {"Mode", "A (autonomous)", nullptr}}},
        {{L("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")},
         DECODE_LAYOUT,
         "GPRMC: Recommended minimum",
         9,
         {{"Status", "A (valid)", ""},
          {"Speed over ground", "022.4", "kn"},
          {"Course over ground", "084.4", "\xB0 true"},
          {"Date", "1994-03-23", ""},
          {"Magnetic variation", "003.1", "\xB0"},
          {"Variation direction", "W (west)", ""}}},
        {{L("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A")},
         DECODE_LAYOUT,
         "GPVTG",
         9,
         {{"Course over ground", "054.7", "\xB0 true"}, {"Speed over ground", "010.2", "km/h"}}},
        {{L("GPZDA,201530.00,04,07,2002,00,00")},
         DECODE_LAYOUT,
         "GPZDA",
         6,
         {{"Time", "20:15:30.00", "UTC"}, {"Day", "04", ""}, {"Month", "07", ""}, {"Year", "2002", ""}}},
        {{L("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")},
         DECODE_LAYOUT,
         "GPGSA",
         17,
         {{"Fix", "3 (3D)", ""},
          {"Satellite 1", "04", "PRN"},
          {"Satellite 3", "", "PRN"},
          {"PDOP", "2.5", ""},
          {"HDOP", "1.3", ""},
          {"VDOP", "2.1", ""}}},
        {{L("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")},
         DECODE_LAYOUT,
         "GPGSV",
         19,
         {{"Sentences in all", "2", ""},
          {"Satellites in view", "08", ""},
          {"Satellite 1 PRN", "01", ""},
          {"Satellite 1 azimuth", "083", "\xB0 true"},
          {"Satellite 4 PRN", "14", ""},
          {"Satellite 4 SNR", "45", "dB-Hz"}}},
        {{L("HCHDG,98.3,0.0,E,12.6,W")},
         DECODE_LAYOUT,
         "HCHDG",
         5,
         {{"Heading", "98.3", "\xB0 magnetic sensor"}, {"Variation direction", "W (west)", ""}}},
        {{L("HEHDT,274.07,T")}, DECODE_LAYOUT, "HEHDT", 2, {{"Heading", "274.07", "\xB0 true"}}},
        {{L("HCHDM,238.5,M")}, DECODE_LAYOUT, "HCHDM", 2, {{"Heading", "238.5", "\xB0 magnetic"}}},
        {{L("TIROT,-3.5,A")}, DECODE_LAYOUT, "TIROT", 2, {{"Rate of turn", "-3.5", "\xB0/min"}}},
        {{L("IIRSA,10.5,A,,V")},
         DECODE_LAYOUT,
         "IIRSA",
         4,
         {{"Starboard rudder", "10.5", "\xB0"}, {"Port rudder", "", "\xB0"}}},
        {{L("WIMWV,214.8,R,10.1,N,A")},
         DECODE_LAYOUT,
         "WIMWV: Wind speed and angle",
         5,
         {{"Wind angle", "214.8", "\xB0"},
          {"Reference", "R (relative)", ""},
          {"Wind speed", "10.1", ""},
          {"Speed unit", "N (knots)", ""}}},
        {{L("WIMWD,270.0,T,265.5,M,12.4,N,6.4,M")},
         DECODE_LAYOUT,
         "WIMWD",
         8,
         {{"Wind direction", "270.0", "\xB0 true"}, {"Wind speed", "6.4", nullptr}}},
        {{L("IIVWR,148.,L,02.4,N,01.2,M,04.4,K")},
         DECODE_LAYOUT,
         "IIVWR",
         8,
         {{"Wind angle", "148.", "\xB0"}, {"Side", "L (left)", ""}}},
        {{L("SDDBT,12.3,f,3.7,M,2.0,F")}, DECODE_LAYOUT, "SDDBT: Depth below transducer", 6, {{"Depth", "12.3", "ft"}}},
        {{L("SDDPT,3.6,0.5,100")},
         DECODE_LAYOUT,
         "SDDPT",
         3,
         {{"Depth below transducer", "3.6", "m"}, {"Transducer offset", "0.5", "m"}}},
        {{L("SDDBS,13.0,f,4.0,M,2.1,F")}, DECODE_LAYOUT, "SDDBS: Depth below surface", 6, {}},
        {{L("YXMTW,17.5,C")},
         DECODE_LAYOUT,
         "YXMTW",
         2,
         {{"Water temperature", "17.5",
           "\xB0"
           "C"}}},
        {{L("VWVHW,,T,,M,6.2,N,11.5,K")},
         DECODE_LAYOUT,
         "VWVHW",
         8,
         {{"Heading", "", "\xB0 true"}, {"Speed through water", "6.2", "kn"}}},
        {{L("VWVLW,1234.5,N,12.3,N")},
         DECODE_LAYOUT,
         "VWVLW",
         4,
         {{"Total distance through water", "1234.5", "nm"}, {"Distance since reset", "12.3", "nm"}}},
        {{L("IIXDR,C,19.5,C,AIRTEMP,P,1.013,B,BARO")},
         DECODE_LAYOUT,
         "IIXDR",
         8,
         {{"Transducer 1 type", "C (temperature)", ""},
          {"Transducer 1 value", "19.5", ""},
          {"Transducer 2 type", "P (pressure)", ""},
          {"Transducer 2 name", "BARO", ""}}},
        {{L("ERRPM,E,1,2418.2,10.5,A")},
         DECODE_LAYOUT,
         "ERRPM",
         5,
         {{"Source", "E (engine)", ""}, {"Speed", "2418.2", "rpm"}, {"Propeller pitch", "10.5", "%"}}},
        {{L("GPAPB,A,A,0.10,R,N,V,V,011,M,DEST,011,M,011,M")},
         DECODE_LAYOUT,
         "GPAPB",
         14,
         {{"Cross-track error", "0.10", ""}, {"Steer to", "R (right)", ""}, {"Destination waypoint", "DEST", ""}}},
        {{L("GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V")},
         DECODE_LAYOUT,
         "GPRMB",
         11,
         {{"Cross-track error", "0.66", "nm"},
          {"Origin waypoint", "003", ""},
          {"Destination latitude", "49\xB0 17.24' N", ""},
          {"Range to destination", "001.3", "nm"},
          {"Arrival", "V (not arrived)", ""}}},
        {{L("GPXTE,A,A,0.67,L,N")}, DECODE_LAYOUT, "GPXTE", 5, {{"Cross-track error", "0.67", ""}}},
        {{L("GPBWC,220516,5130.02,N,00046.34,W,213.8,T,218.0,M,0004.6,N,EGLM")},
         DECODE_LAYOUT,
         "GPBWC",
         10,
         {{"Time", "22:05:16", "UTC"},
          {"Waypoint longitude", "000\xB0 46.34' W", ""},
          {"Distance", "0004.6", "nm"},
          {"Waypoint", "EGLM", ""}}},
        {{L("GPWPL,4917.16,N,12310.64,W,003")}, DECODE_LAYOUT, "GPWPL", 3, {{"Waypoint", "003", ""}}},
        {{L("GPTXT,01,01,02,ANTSTATUS=OK")}, DECODE_LAYOUT, "GPTXT: Text", 4, {{"Text", "ANTSTATUS=OK", ""}}},
        // AIS: a class A position report, as the message format's worked example.
        {{A("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0")},
         DECODE_LAYOUT,
         "AIVDM: Position report, class A",
         -1,
         {{"Message type", "1", ""},
          {"MMSI", "477553000", ""},
          {"Navigational status", "moored", ""},
          {"Latitude", "47\xB0 34.970' N", ""},
          {"Longitude", "122\xB0 20.750' W", ""},
          {"Speed over ground", "0.0", "kn"},
          {"Course over ground", "51.0", "\xB0 true"},
          {"True heading", "181", "\xB0"}}},
        // Static and voyage data in two parts.
        {{A("AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0"),
          A("AIVDM,2,2,1,A,88888888880,2")},
         DECODE_LAYOUT,
         "AIVDM: Static and voyage data",
         -1,
         {{"Message type", "5", ""},
          {"MMSI", "351759000", ""},
          {"Sentences", "2 of 2", ""},
          {"IMO number", "9134270", ""},
          {"Call sign", "3FOF8", ""},
          {"Name", "EVER DIADEM", ""},
          {"Ship type", "70", ""},
          {"Draught", "12.2", "m"},
          {"Destination", "NEW YORK", ""}}},
        // Its first part alone: what is known so far, no name.
        {{A("AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0")},
         DECODE_INCOMPLETE,
         "AIVDM: Static and voyage data",
         3,
         {{"MMSI", "351759000", ""}, {"Sentences", "1 of 2", ""}}},
        // A class B position report.
        {{A("AIVDM,1,1,,A,B6CdCm0t3`tba35f@V9faHi7kP06,0")},
         DECODE_LAYOUT,
         "AIVDM: Position report, class B",
         -1,
         {{"MMSI", "423302100", ""}, {"Speed over ground", "1.4", "kn"}, {"Course over ground", "177.0", nullptr}}},
        // The own vessel's report.
        {{A("AIVDO,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,0")},
         DECODE_LAYOUT,
         "AIVDO: Position report, class A (own vessel)",
         -1,
         {{"MMSI", "477553000", ""}}},
        // Not in the table: by number. Proprietary, no checksum, malformed.
        {{L("GPXYZ,1,,3")},
         DECODE_BY_NUMBER,
         "GPXYZ: fields by number",
         3,
         {{"Field 1", "1", ""}, {"Field 2", "", ""}, {"Field 3", "3", ""}}},
        {{L("PGRME,15.0,M,45.0,M,25.0,M")}, DECODE_BY_NUMBER, "PGRME", 6, {{"Field 1", "15.0", ""}}},
        {{"$HEHDT,274.07,T"}, DECODE_LAYOUT, "HEHDT", 2, {{"Heading", "274.07", nullptr}}},
        {{"$GPGGA,1235"}, DECODE_LAYOUT, "GPGGA", 1, {{"Time", "1235", nullptr}}},
        {{A("AIVDM,1,1,,B,,0")}, DECODE_BY_NUMBER, "AIVDM: fields by number", 6, {}},
        {{"GPGGA,123519"}, DECODE_NOT_SENTENCE, "", 0, {}},
        {{"$"}, DECODE_NOT_SENTENCE, "", 0, {}},
        // A line past any sentence's length, with more fields than a layout.
        {{L("HEHDT,274.07,T,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,"
            "32,33,34,35,36,37,38,39,40")},
         DECODE_LAYOUT,
         "HEHDT",
         42,
         {{"Heading", "274.07", nullptr}, {"Field 42", "40", ""}}},
    };
    return cases;
}

// Failures carry the case's first line and the wanted field's name through the traces, as the rows
// have no legend of their own.
TEST(SentenceDecodeTest, EachSentenceOfTheTable) {
    for (const DecodeCase &c : Cases()) {
        SCOPED_TRACE(c.lines[0]);
        std::vector<const char *> lines;
        // The pointers refer to strings of the static table, so they stay valid during the call; a
        // copy of the case made inside this loop would not give that.
        for (const std::string &l : c.lines) lines.push_back(l.c_str());
        DecodedSentence d;
        EXPECT_EQ(DecodeSentence(lines.data(), static_cast<int>(lines.size()), &d), c.result);
        // Only as much of the title is compared as the row gives: "GPGLL" leaves the description
        // after it open, and the empty title of the lines that are no sentence compares nothing.
        // The whole title is printed on a failure.
        EXPECT_EQ(std::string(d.title).substr(0, std::strlen(c.title)), c.title) << d.title;
        if (c.fields >= 0) {
            EXPECT_EQ(d.fieldCount, c.fields);
        }
        std::set<std::string> seen;
        for (const Want &w : c.want) {
            SCOPED_TRACE(w.name);
            // A name that comes twice (VTG's two courses) is looked for in order.
            int nth = 0;
            // Steps through the fields of this name until the value fits. For VTG's speed of 010.2
            // the first speed, 005.5, does not fit, so nth becomes 1; the second does, and the
            // loop ends with nth still 1.
            for (int i = 0;; ++i) {
                const DecodedField *f = Find(d, w.name, i);
                if (f == nullptr || w.value == nullptr || f->value == std::string(w.value)) break;
                nth = i + 1;
            }
            // When no value fitted, nth equals the number of fields with this name and the search
            // yields nullptr. A wrong value is therefore reported by the next line as a field not
            // found, not as a difference of texts.
            const DecodedField *f = Find(d, w.name, nth);
            // An ASSERT, since the pointer is used below. It leaves the whole test, so the cases
            // after a failing one are not run.
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(std::string(f->value), w.value);
            if (w.unit) {
                EXPECT_EQ(std::string(f->unit), w.unit);
            }
        }
    }
}

// Every formatter of the table is covered by a case above, and none twice.
TEST(SentenceDecodeTest, TableHasEachFormatterOnceAndACase) {
    // Formatters known to the table on one side, those met in the cases on the other. The
    // comparison goes one way: a case such as GPXYZ, whose formatter is not in the table, is no
    // failure.
    std::set<std::string> formatters, covered;
    // The formatter is the three characters after the start character and the two-letter talker:
    // "$GPGGA,..." gives GGA. The length check keeps out the "$" row, on which substr(3, 3) would
    // throw.
    for (const DecodeCase &c : Cases())
        if (c.lines[0].size() > 6) covered.insert(c.lines[0].substr(3, 3));
    for (int i = 0; i < GetSentenceLayoutCount(); ++i) {
        std::string f = GetSentenceLayoutFormatter(i);
        // insert reports false in second when the formatter was already there, which is how a
        // double entry in the table is noticed.
        EXPECT_TRUE(formatters.insert(f).second) << f;
        EXPECT_TRUE(covered.count(f)) << f;
    }
    // The index just past the last layout must be answered with an empty text.
    EXPECT_EQ(GetSentenceLayoutFormatter(GetSentenceLayoutCount()), std::string());
}

// Reading the part numbers of an AIS line without decoding its payload: how many parts, which one
// this is, and the id that ties the parts together.
TEST(SentenceDecodeTest, AisFragments) {
    struct {
        std::string line;
        // A result of 0 means an AIS part was read, -1 that the line is refused, either as another
        // kind of sentence or because its numbers disagree, as in part 2 of 1. An empty id field
        // is read as -1, which the AIVDO row expects.
        int result, parts, part, id;
    } rows[] = {
        {A("AIVDM,2,1,3,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0"), 0, 2, 1, 3},
        {A("AIVDM,2,2,3,A,88888888880,2"), 0, 2, 2, 3},
        {A("AIVDO,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,0"), 0, 1, 1, -1},
        {L("GPGGA,1,2,3,4,5,6"), -1, 0, 0, 0},
        {A("AIVDM,1,2,,A,1,0"), -1, 1, 2, -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line);
        // Zero differs from each number the accepted rows expect, so an output left unwritten is
        // noticed, including the -1 for an empty id.
        int parts = 0, part = 0, id = 0;
        EXPECT_EQ(ReadAisFragment(r.line.c_str(), &parts, &part, &id), r.result);
        // For a refused line the outputs are not compared, so the numbers in those rows have no
        // effect.
        if (r.result == 0) {
            EXPECT_EQ(parts, r.parts);
            EXPECT_EQ(part, r.part);
            EXPECT_EQ(id, r.id);
        }
    }
}

}  // namespace
