// Receive rings, sentence index, sentence splitting, transmit ring and framing.
#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "support/FreshState.h"
#include "support/Sentences.h"
#include "support/TestNames.h"

namespace {

// unsigned char keeps top-bit bytes positive. The result of PutRxByte() is dropped, so the
// overflow tests call it themselves.
void Feed(const std::string &bytes) {
    for (unsigned char c : bytes) PutRxByte(c);
}

// The slot's text from its start character up to its end of line.
std::string SlotText(int ring, int slot) {
    std::string text;
    // The limit ends the loop for a line that has no end.
    for (int offset = 0; offset < 1000; ++offset) {
        int c = GetRxByte(ring, slot, offset);
        if (c < 0 || c == '\r' || c == '\n') break;
        text += static_cast<char>(c);
    }
    return text;
}

// Walks ring 0 from tail to head, wrapping at NO_NMEA_POINTERS. A slot with a negative start no
// longer holds a sentence for dispatch but can still lie between the two, so it is skipped.
std::vector<std::string> HeldSentences(void) {
    std::vector<std::string> out;
    const SentenceRing *r = GetSentenceRing(0);
    for (int slot = r->tail; slot != r->head; slot = (slot + 1) % NO_NMEA_POINTERS)
        if (r->sentenceStart[slot] >= 0) out.push_back(SlotText(0, slot));
    return out;
}

class BufferTest : public FreshStateTest {};

// ---------------------------------------------------------------- Sentence index

struct IndexCase {
    const char *legend;
    std::string input;
    std::vector<std::string> sentences;  // held slots, oldest first, start character to end of line
    // 0 for a good split, -2 for a sentence that is held but refused
    std::vector<int> results;            // GetRxSentence of each held slot
    // counts bytes outside sentences too, but not those with the top bit set
    int stored;                          // bytes stored in ring 0
};

// The case by its legend: test names stay the same from build to build.
void PrintTo(const IndexCase &c, std::ostream *os) { *os << c.legend; }

// The cases stand on both sides of each limit: 24 fields against 25, counting tag and checksum,
// and 89 characters in a field against 90. A line can be held as a slot and still be refused by
// the split, so sentences and results are given separately.
std::vector<IndexCase> IndexCases(void) {
    const std::string gga = Checksummed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string vdm = Checksummed("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!');
    const std::string cd = Checksummed("CD");
    std::string fields23 = "T";  // tag and 22 data fields: the checksum is the 24th
    for (int i = 0; i < 22; ++i) fields23 += ",F";
    std::string fields24 = fields23 + ",F";  // the checksum would be a 25th field
    const std::string long89 = "P," + std::string(89, 'A');
    const std::string long90 = "P," + std::string(90, 'A');
    // Once the 0xB0 is skipped, the stored line must equal rmc. In the table, rmc.substr(9) is the
    // two checksum digits, as $GPRMC,1* takes up positions 0 to 8.
    std::string noise = "$GP";
    noise += '\xB0';
    noise += "RMC,1*";
    const std::string rmc = Checksummed("GPRMC,1"), s23 = Checksummed(fields23), s24 = Checksummed(fields24);
    const std::string s89 = Checksummed(long89), s90 = Checksummed(long90);
    // clang-format off
    return {
        {"CR LF pair makes one slot; the LF is stored",           gga + "\r\n",                   {gga},                      {0},    int(gga.size()) + 2},
        {"CR alone ends a sentence",                              cd + "\r",                      {cd},                       {0},    int(cd.size()) + 1},
        {"LF alone ends a sentence",                              cd + "\n",                      {cd},                       {0},    int(cd.size()) + 1},
        {"'!' starts an encapsulated sentence",                   vdm + "\r\n",                   {vdm},                      {0},    int(vdm.size()) + 2},
        {"line without a start character",                        "GPGGA,1*00\r\n",               {},                         {},     12},
        {"start character whose line never ends",                 "$GPGGA,1,2,3",                 {},                         {},     12},
        {"garbage before the start character",                    "x#~" + cd + "\r\n",            {cd},                       {0},    3 + int(cd.size()) + 2},
        {"start character inside a line",                         "$AB" + cd + "\r\n",            {cd},                       {0},    3 + int(cd.size()) + 2},
        {"two sentences back to back",                            cd + "\r\n" + gga + "\r\n",     {cd, gga},                  {0, 0}, int(cd.size() + gga.size()) + 4},
        {"top-bit byte is skipped, checksum computed without it", noise + rmc.substr(9) + "\r\n", {rmc},                      {0},    int(rmc.size()) + 2},
        {"lower-case checksum digits",                            "$GPXTE,A,A,0.67,L,N*6f\r\n",   {"$GPXTE,A,A,0.67,L,N*6f"}, {-2},   24},
        {"wrong checksum",                                        "$CD*00\r\n",                   {"$CD*00"},                 {-2},   8},
        {"no checksum",                                           "$GPGGA,1,2\r\n",               {"$GPGGA,1,2"},             {-2},   12},
        {"24 fields fit",                                         s23 + "\r\n",                   {s23},                      {0},    int(s23.size()) + 2},
        {"a 25th field is refused",                               s24 + "\r\n",                   {s24},                      {-2},   int(s24.size()) + 2},
        {"a field of 89 characters fits",                         s89 + "\r\n",                   {s89},                      {0},    int(s89.size()) + 2},
        {"a field of 90 characters is refused",                   s90 + "\r\n",                   {s90},                      {-2},   int(s90.size()) + 2},
    };
    // clang-format on
}

class SentenceIndex : public BufferTest, public ::testing::WithParamInterface<IndexCase> {};

// Checks the slots found, the bytes stored and the split of each slot. writeIndex equals byteCount
// only because these short inputs do not wrap the ring, and the i-th held sentence is in slot i
// only because the ring starts empty.
TEST_P(SentenceIndex, SlotsAndSplitResults) {
    const IndexCase &c = GetParam();
    Feed(c.input);
    EXPECT_EQ(HeldSentences(), c.sentences);
    const SentenceRing *r = GetSentenceRing(0);
    EXPECT_EQ(r->writeIndex, c.stored);
    EXPECT_EQ(r->byteCount, c.stored);
    for (size_t i = 0; i < c.sentences.size(); ++i) {
        SentenceFields f;
        EXPECT_EQ(GetRxSentence(0, static_cast<int>(i), &f), c.results[i]) << "slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SentenceIndex, ::testing::ValuesIn(IndexCases()), LegendName());

// An empty field between two commas stays as an empty string, so later fields keep their numbers.
// The checksum digits, without the '*', follow the last data field: tag, three data fields, then
// field 4.
TEST_F(BufferTest, FieldsHoldTagDataAndChecksum) {
    std::string s = Checksummed("PQVRICI,2,,x");
    Feed(s + "\r\n");
    SentenceFields f;
    ASSERT_EQ(GetRxSentence(0, 0, &f), 0);
    EXPECT_STREQ(f.field[0], "PQVRICI");
    EXPECT_STREQ(f.field[1], "2");
    EXPECT_STREQ(f.field[2], "");
    EXPECT_STREQ(f.field[3], "x");
    EXPECT_STREQ(f.field[4], s.substr(s.size() - 2).c_str());
}

// A sentence held as text splits as the same sentence in the ring does,
// with or without its line end.
TEST_F(BufferTest, TextSplitsAsTheRingDoes) {
    const struct {
        const char *legend;
        std::string sentence;  // without its line end
        int result;
    } cases[] = {
        {"good", Checksummed("PQVRIHP,2A,1,15,0102030400"), 0},
        {"empty fields", Checksummed("PQVRICI,2,,x"), 0},
        {"wrong checksum", "$PQVRIHP,2A,1*00", -2},
        {"no checksum", "$PQVRIHP,2A,1", -2},
        {"a field of 90 characters", Checksummed("PQVRIHI,00," + std::string(90, 'A')), -2},
        {"25 fields", Checksummed("PQVRIHP" + std::string(24, ',')), -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legend);
        FreshBuffers();
        Feed(c.sentence + "\r\n");
        // Zeroed because the comparison below covers all NO_SENTENCE_FIELDS, including those after
        // the sentence's last one.
        SentenceFields ring{}, text{}, ended{};
        ASSERT_EQ(GetRxSentence(0, 0, &ring), c.result);
        EXPECT_EQ(SplitSentenceText(c.sentence.c_str(), &text), c.result);
        EXPECT_EQ(SplitSentenceText((c.sentence + "\r\n").c_str(), &ended), c.result);
        if (c.result == 0) {
            for (int f = 0; f < NO_SENTENCE_FIELDS; ++f) {
                EXPECT_STREQ(text.field[f], ring.field[f]) << f;
                EXPECT_STREQ(ended.field[f], ring.field[f]) << f;
            }
        }
    }
    SentenceFields f;
    EXPECT_EQ(SplitSentenceText(nullptr, &f), -1);
}

// The canary lies behind the record and is filled with 0x5A, so a field too many or too long would
// change it. The inputs exceed the limits by number of fields (41 before the checksum), by length
// (300 characters) and by empty fields (3000 commas); each must be refused with -2.
TEST_F(BufferTest, SplittingNeverWritesOutsideTheRecord) {
    struct Guarded {
        SentenceFields fields;
        char canary[64];
    } g;
    std::memset(&g, 0x5A, sizeof g);
    std::string many = "T";
    for (int i = 0; i < 40; ++i) many += ",FIELD";
    const std::string cases[] = {Checksummed(many), Checksummed("P," + std::string(300, 'B')),
                                 "$" + std::string(3000, ',')};
    for (const std::string &s : cases) {
        SCOPED_TRACE(s.substr(0, 20));
        InitialiseBuffers();
        Feed(s + "\r\n");
        EXPECT_EQ(GetRxSentence(0, 0, &g.fields), -2);
        for (char c : g.canary) ASSERT_EQ(c, 0x5A);
    }
}

// PQVRISS,01 is exactly ten characters. The second sentence has only five after its '$', so its
// line end and the XYZ fed for this purpose make up the ten. A slot not yet filled and a ring or
// slot number out of range give null.
TEST_F(BufferTest, HeaderIsTenCharactersAfterTheStart) {
    Feed(Checksummed("PQVRISS,01,02") + "\r\n$AB*03\r\nXYZ");
    ASSERT_NE(GetRxSentenceHeader(0, 0), nullptr);
    EXPECT_STREQ(GetRxSentenceHeader(0, 0), "PQVRISS,01");
    // A short sentence's header runs on into what follows it in the ring.
    EXPECT_STREQ(GetRxSentenceHeader(0, 1), "AB*03\r\nXYZ");
    EXPECT_EQ(GetRxSentenceHeader(0, 2), nullptr);
    EXPECT_EQ(GetRxSentenceHeader(7, 0), nullptr);
    EXPECT_EQ(GetRxSentenceHeader(0, NO_NMEA_POINTERS), nullptr);
}

// Equal head and tail mean empty, so the ring holds one line fewer than it has slots. One more
// line returns -1 on its CR, wraps head to 0 and drops slot 0 by moving both tails to 1; the new
// line itself is kept. At six bytes each ($A*41 and CR), the lines run out of slots before bytes,
// which the asserts confirm.
TEST_F(BufferTest, The512thLineDropsTheOldest) {
    const std::string s = Checksummed("A") + "\r";
    for (int i = 0; i < NO_NMEA_POINTERS - 1; ++i) {
        for (size_t k = 0; k + 1 < s.size(); ++k) ASSERT_EQ(PutRxByte(s[k]), 0);
        ASSERT_EQ(PutRxByte('\r'), 0) << "sentence " << i;
    }
    const SentenceRing *r = GetSentenceRing(0);
    EXPECT_EQ(r->head, NO_NMEA_POINTERS - 1);
    EXPECT_EQ(r->tail, 0);
    for (size_t k = 0; k + 1 < s.size(); ++k) PutRxByte(s[k]);
    EXPECT_EQ(PutRxByte('\r'), -1);
    EXPECT_EQ(r->head, 0);
    EXPECT_EQ(r->tail, 1);
    EXPECT_EQ(r->viewTail, 1);
    EXPECT_EQ(r->sentenceStart[0], -1);
    EXPECT_EQ(r->viewStart[0], -1);
    EXPECT_EQ(HeldSentences().size(), size_t(NO_NMEA_POINTERS - 1));
}

// Here bytes run out before slots. The oldest sentence is dropped whole as soon as the writer
// reaches its start, and the second one stays readable.
TEST_F(BufferTest, ByteRingOverflowDropsTheOldestSentence) {
    const std::string s = Framed("GPRMC,1");
    Feed(s);
    Feed(Framed("GPRMC,2"));
    // The writer reaches slot 0's start (position 0) with the byte that
    // completes the ring.
    int fed = static_cast<int>(GetSentenceRing(0)->writeIndex);
    // 'x' is no start character, so the padding uses up bytes without adding slots. It stops one
    // byte short, so that the next one wraps writeIndex to 0.
    for (; fed < RX_RING_SIZE - 1; ++fed) ASSERT_EQ(PutRxByte('x'), 0) << fed;
    EXPECT_EQ(PutRxByte('x'), -1);
    const SentenceRing *r = GetSentenceRing(0);
    EXPECT_EQ(r->writeIndex, 0);
    EXPECT_EQ(r->sentenceStart[0], -1);
    EXPECT_EQ(r->tail, 1);
    EXPECT_EQ(r->viewTail, 1);
    EXPECT_EQ(SlotText(0, 1), Checksummed("GPRMC,2"));
}

// Dispatch uses sentenceStart and tail, the view viewStart and viewTail, and deleting touches only
// the first pair. The tail passes finished slots at the front only: deleting slot 1 leaves it at
// 0, and deleting slot 0 then takes it to 2. A deleted slot gives -1 for its bytes and its split.
TEST_F(BufferTest, DeleteFinishesForDispatchButKeepsTheView) {
    Feed(Framed("A") + Framed("B") + Framed("C"));
    const SentenceRing *r = GetSentenceRing(0);
    DeleteRxSentence(0, 1);  // not the tail: the tail stays
    EXPECT_EQ(r->tail, 0);
    DeleteRxSentence(0, 0);  // the tail: skips the finished slot 1 too
    EXPECT_EQ(r->tail, 2);
    EXPECT_EQ(r->viewTail, 0);
    EXPECT_GE(r->viewStart[0], 0);
    EXPECT_EQ(GetRxByte(0, 0, 0), -1);
    SentenceFields f;
    EXPECT_EQ(GetRxSentence(0, 0, &f), -1);
}

// The count runs from the start of the sentence in the dispatch slot to the last byte received.
// The junk counts neither alone nor once a sentence follows it, while the two bytes after the line
// end do count.
TEST_F(BufferTest, PendingBytesCountFromTheDispatchSlot) {
    EXPECT_EQ(GetRxNum(), 0);
    Feed("junk");
    EXPECT_EQ(GetRxNum(), 0);
    const std::string s = Framed("GPGLL,1");
    Feed(s);
    EXPECT_EQ(GetDispatchSlot(), 0);
    EXPECT_EQ(GetRxNum(), static_cast<int>(s.size()));
    Feed("ab");
    EXPECT_EQ(GetRxNum(), static_cast<int>(s.size()) + 2);
}

TEST_F(BufferTest, InitialiseEmptiesEverything) {
    Feed(Framed("A"));
    // An array with spare room, since PutFullTxString() adds the checksum to the text it is given.
    char body[16] = "PQVRRPC";
    PutFullTxString(body);
    InitialiseBuffers();
    for (int ring = 0; ring < NO_RX_RINGS; ++ring) {
        const SentenceRing *r = GetSentenceRing(ring);
        EXPECT_EQ(r->writeIndex, 0);
        EXPECT_EQ(r->head, 0);
        EXPECT_EQ(r->tail, 0);
        for (int i = 0; i < NO_NMEA_POINTERS; ++i) ASSERT_EQ(r->sentenceStart[i], -1);
    }
    EXPECT_EQ(GetTxNum(), 0);
    EXPECT_EQ(GetDispatchSlot(), 0);
    EXPECT_EQ(GetCurrentChannel(), NO_CHANNEL);
}

// A port or rate change in the middle of a sentence: the rest of the line
// after the reset belongs to no sentence, and the next one is whole.
TEST_F(BufferTest, ResetInsideASentenceForgetsIt) {
    Feed("$PQVRISS,0");
    InitialiseBuffers();
    Feed("1,3,A*00\r\n");
    const SentenceRing *r = GetSentenceRing(0);
    EXPECT_EQ(r->head, 0);
    EXPECT_EQ(r->sentenceStart[0], -1);
    Feed(Framed("GPGGA,1"));
    EXPECT_EQ(r->head, 1);
    // The ten leftover bytes lie at positions 0 to 9 without a slot, so the next sentence starts
    // at 10.
    EXPECT_EQ(r->sentenceStart[0], 10);
}

// ---------------------------------------------------------------- Transmit

std::string DrainTx(void) {
    std::string out;
    for (int b; (b = GetTxByte()) >= 0;) out += static_cast<char>(b);
    return out;
}

struct FrameCase {
    const char *body;
    const char *wire;
};

void PrintTo(const FrameCase &c, std::ostream *os) { *os << '"' << c.body << '"'; }

class Framing : public BufferTest, public ::testing::WithParamInterface<FrameCase> {};

// The substr leaves out the '$' and the line end: the caller's text gains the checksum only,
// PQVRRPC becoming PQVRRPC*44, while the ring gets all 13 bytes.
TEST_P(Framing, BufferedSendsTheSentenceAndRewritesTheText) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", GetParam().body);
    PutFullTxString(text);
    std::string wire = GetParam().wire;
    EXPECT_EQ(GetTxNum(), static_cast<int>(wire.size()));
    EXPECT_EQ(std::string(text), wire.substr(1, wire.size() - 3));
    EXPECT_EQ(DrainTx(), wire);
}

// The checksum is the exclusive or of the characters between '$' and '*', in two upper-case
// hexadecimal digits: for AK, 0x41 ^ 0x4B = 0x0A. An empty body leaves it at 00.
INSTANTIATE_TEST_SUITE_P(Cases, Framing,
                         ::testing::Values(FrameCase{"PQVRRPC", "$PQVRRPC*44\r\n"},
                                           FrameCase{"PQVRRRM", "$PQVRRRM*48\r\n"},
                                           FrameCase{"AK", "$AK*0A\r\n"},  // leading zero
                                           FrameCase{"", "$*00\r\n"},
                                           FrameCase{"PQVRRCT,0001E240", "$PQVRRCT,0001E240*1E\r\n"}));

// Ties Framed(), which other tests use for their expected text, to the same output as the literal
// cases above.
TEST_F(BufferTest, FramingChecksumsMatchTheIndependentOnes) {
    for (const char *body : {"PQVRRPC", "PQVRRRM", "PQVRRCT,0001E240"}) {
        SCOPED_TRACE(body);
        char text[64];
        std::snprintf(text, sizeof text, "%s", body);
        PutFullTxString(text);
        EXPECT_EQ(DrainTx(), Framed(body));
    }
}

// The ring holds TX_RING_SIZE - 1 bytes. After 505 there is room for six, so $PQVRR goes in and
// the rest of the sentence is lost. The -1 reports this, but the part already queued is not taken
// back. Draining makes room again.
TEST_F(BufferTest, FullRingKeepsTheFirstBytesAndDropsTheRest) {
    for (int i = 0; i < 505; ++i) ASSERT_EQ(PutTxByte('x'), 0);
    char text[16] = "PQVRRPC";
    EXPECT_EQ(PutFullTxString(text), -1);
    EXPECT_EQ(GetTxNum(), TX_RING_SIZE - 1);
    std::string out = DrainTx();
    EXPECT_EQ(out.substr(505), "$PQVRR");
    EXPECT_EQ(PutTxByte('y'), 0);
}

// txByteCount is not the fill level: it stays at 1 after the only byte has gone, and an empty read
// does not change it. 0xC8 has to come back as 200, since as a signed char it would be negative,
// like the -1 for empty.
TEST_F(BufferTest, EmptyRingGivesNothingAndCountsNothing) {
    EXPECT_EQ(GetTxByte(), -1);
    EXPECT_EQ(GetTxBuffer()->txByteCount, 0);
    PutTxByte(0xC8);
    EXPECT_EQ(GetTxByte(), 0xC8);  // a high byte is not mistaken for empty
    EXPECT_EQ(GetTxBuffer()->txByteCount, 1);
    EXPECT_EQ(GetTxByte(), -1);
    EXPECT_EQ(GetTxBuffer()->txByteCount, 1);
}

// Unlike PutFullTxString(), this adds no checksum. The text gains CR LF, for which its array needs
// room, and the '$' goes to the ring only.
TEST_F(BufferTest, PutTxStringAppendsLineEndInPlace) {
    char text[32] = "PQVRRCO,1234";
    EXPECT_EQ(PutTxString(text), 0);
    EXPECT_STREQ(text, "PQVRRCO,1234\r\n");
    EXPECT_EQ(DrainTx(), "$PQVRRCO,1234\r\n");
}

// When the checksum does not fit in the caller's array, the text stays as it was and the ring
// still gets the full framing.
TEST_F(BufferTest, BodyWithoutRoomForItsFramingStillGoesOutWhole) {
    char text[8] = "PQVRRPC";  // exactly full: no room for "*hh"
    PutFullTxString(text);
    EXPECT_STREQ(text, "PQVRRPC");
    EXPECT_EQ(DrainTx(), Framed("PQVRRPC"));
    // There is no terminating zero, so only the array's size can end the body, after four
    // characters.
    char unterminated[4] = {'A', 'B', 'C', 'D'};
    PutFullTxString(unterminated);
    EXPECT_EQ(DrainTx(), Framed("ABCD"));
}

// The drained bytes must equal this one sentence, so nothing else may be queued with it.
TEST_F(BufferTest, EndSessionQueuesTheEndOfSessionSentence) {
    EndSessionPortConfig();
    EXPECT_EQ(DrainTx(), Framed("PQVRRRM"));
}

}  // namespace
