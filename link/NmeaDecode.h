// What a received sentence says, field by field: a table of the layouts of
// the common NMEA 0183 sentences (each field's name, unit and how to read
// it) and a reader of the AIS messages carried by "!AIVDM" and "!AIVDO".
// A sentence the table does not know is shown by field number. Nothing here
// runs on the receive path: the monitor decodes the one row a user selects.
//
// An empty field stays empty (shown as such), never read as zero; values
// are shown as the sentence wrote them, with the layout's unit beside them.
#pragma once

#include <cstddef>

enum {
    DECODED_NAME_LEN = 40,
    DECODED_VALUE_LEN = 84,
    DECODED_UNIT_LEN = 24,
    MAX_DECODED_FIELDS = 64,
    MAX_AIS_PARTS = 9,  // an AIS message spans at most nine sentences
};

struct DecodedField {
    char name[DECODED_NAME_LEN];
    char value[DECODED_VALUE_LEN];
    char unit[DECODED_UNIT_LEN];
};

enum DecodeResult {
    DECODE_LAYOUT = 0,      // read by a layout of the table (or as an AIS message)
    DECODE_BY_NUMBER = 1,   // no layout: the fields by number
    DECODE_INCOMPLETE = 2,  // an AIS message of which parts are missing: what they hold is not shown
    DECODE_NOT_SENTENCE = -1,
};

struct DecodedSentence {
    char title[80];  // "RMC: Recommended minimum navigation data"
    int fieldCount;
    DecodedField field[MAX_DECODED_FIELDS];
};

// A sentence (start character first, its line end and checksum optional).
// An AIS message that spans several sentences is given as all its parts in
// order (lines[0] the first); a single sentence as one line.
DecodeResult DecodeSentence(const char *const *lines, int lineCount, DecodedSentence *out);

// An AIS sentence's place in its message: parts in all, this part's number
// and the sequential message id (-1 when the field is empty). 0, or -1 when
// the line is not an AIS sentence.
int ReadAisFragment(const char *line, int *parts, int *part, int *messageId);

// The layouts' formatters, for the table's own tests: the count, and each one's.
int GetSentenceLayoutCount(void);
const char *GetSentenceLayoutFormatter(int index);
