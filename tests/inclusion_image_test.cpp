// The inclusion-list image the unit stores: its layout for the worked
// examples, the CRC, the download lines, and the read-back of an image line
// by line into the confirmed and edited lists.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/panels/PanelHandles.h"
#include "hardware/UIRHardware.h"
#include "settings/InclusionImage.h"
#include "settings/InclusionReadBack.h"
#include "settings/UIRInclusion.h"
#include "support/InclusionTestData.h"
#include "support/UiFixture.h"
#include "transfer/FlashFileHandler.h"

namespace {

// Checks the inclusion-list image in both directions: lists to image to download lines, and reply
// lines back to image and lists. Build turns a set of lists into an image whose pointer tables,
// names and CRC are compared at fixed offsets, and DecodeInclusionListImage must give the same
// lists back. The read-back tests then play the unit, turning an image into text lines and feeding
// them one at a time after a click on the Get button. The confirmed and edited lists may change
// only when the closing summary completes a sound image; after a fault both must stay as they
// were.
struct Lists {
    InclusionListData r[NO_INCL_CHANNELS];
};

Lists Nothing(void) {
    Lists l;
    // Clears the structure as a whole, so flags and counts all start at 0.
    std::memset(&l, 0, sizeof l);
    return l;
}

Lists Everything(void) {
    Lists l;
    for (InclusionListData &r : l.r) {
        // memset writes bytes, which gives flags of 1 because a flag takes one byte.
        std::memset(r.sentence, 1, sizeof r.sentence);
        std::memset(r.group, 1, sizeof r.group);
        // The counts must agree with the flags, because list slots that the image does not store
        // keep these values and are checked later.
        r.sentenceCount = NO_NMEA_SENTENCES;
        r.groupCount = NO_NMEA_GROUPS;
    }
    return l;
}

InclusionListImage Build(const Lists &l) {
    // The static buffer still holds the previous image when a new build starts. It is returned by
    // value, so each caller can alter its copy freely.
    static InclusionListImage image;
    BuildInclusionListImage(l.r, &image);
    return image;
}

// Table words are stored low byte first.
int Word(const InclusionListImage &img, int offset) { return img.bytes[offset] | img.bytes[offset + 1] << 8; }
// Unlike the table words, the CRC is stored high byte first.
int Crc(const InclusionListImage &img) { return img.bytes[INCL_CRC_OFFSET] << 8 | img.bytes[INCL_CRC_OFFSET + 1]; }

// The download list ends at the first line with count 0, or at the array limit if there is none.
int DownloadLineCount(void) {
    const DownloadLine *lines = GetInclusionListPtr();
    int n = 0;
    while (n < MAX_INCL_DOWNLOAD_LINES && lines[n].count != 0) ++n;
    return n;
}

TEST(InclusionImage, CrcIsXmodem) {
    const char *digits = "123456789";
    // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits.
    EXPECT_EQ(CalcInclusionCRC(reinterpret_cast<const uint8_t *>(digits), 9), 0x31C3);
    // Only the low eight bits of the data count.
    EXPECT_EQ(GetCRCpolydiv(0x131, 0x1234), GetCRCpolydiv(0x31, 0x1234));
    // The register starts at 0, so zero data leaves it at 0.
    EXPECT_EQ(GetCRCpolydiv(0, 0), 0);
}

TEST(InclusionImage, NothingPassed) {
    InclusionListImage img = Build(Nothing());
    for (int i = 0; i < INCL_CRC_OFFSET; ++i) {
        // Blank bytes are FF. The front of the image holds five tables of nine two-byte slots, at
        // 0, 18, 36, 54 and 72, and the first five slots of each are in use. With no names stored,
        // those slots hold FE or FD filler and, in the table at 72, zeros.
        int expected = 0xFF;
        if (i < 10 || (i >= 36 && i < 46)) expected = 0xFE;
        if ((i >= 18 && i < 28) || (i >= 54 && i < 64)) expected = 0xFD;
        if (i >= 72 && i < 82) expected = 0x00;
        ASSERT_EQ(img.bytes[i], expected) << i;
    }
    EXPECT_EQ(Crc(img), 0x0033);
    SaveInclusionListStructFiles(&img);
    // The last byte that is not FF is number 81, so six lines of 16 bytes reach far enough.
    EXPECT_EQ(DownloadLineCount(), 6);
}

TEST(InclusionImage, OnlyGgaOnChannel0) {
    Lists l = Nothing();
    l.r[0].sentence[SentenceIndex("GGA")] = 1;
    InclusionListImage img = Build(l);
    EXPECT_EQ(Word(img, 0), 0);
    EXPECT_EQ(Word(img, 18), 0);
    // The tables at 36 and 54 keep their filler, because GGA is not the "P" entry they index.
    EXPECT_EQ(Word(img, 36), 0xFEFE);
    EXPECT_EQ(Word(img, 54), 0xFDFD);
    EXPECT_EQ(Word(img, 72), 1);
    EXPECT_EQ(Word(img, 74), 0);
    // Name pointers start at 90. With one name the pointer takes bytes 90 and 91, so the text
    // begins at 92 (0x5C), its zero is at 95 and byte 96 is blank again.
    EXPECT_EQ(Word(img, 90), 0x5C);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img.bytes[92])), "GGA");
    EXPECT_EQ(img.bytes[96], 0xFF);
    EXPECT_EQ(Crc(img), 0x03F7);
}

TEST(InclusionImage, AllFiveChannelsPassingEverything) {
    InclusionListImage img = Build(Everything());
    // 515 names: 5 x (102 + "P"); channel 4's "P" is the last.
    EXPECT_EQ(Word(img, 0 + 2 * 4), 4 * 103);
    EXPECT_EQ(Word(img, 54 + 2 * 4), 514);
    // The 515 pointers end at 90 + 1030 = 1120. Each channel then takes 102 names of four bytes
    // and "P" with two, 410 in all, so the text ends at 1120 + 2050 = 3170 and the last "P" starts
    // at 3168.
    EXPECT_EQ(Word(img, 90 + 2 * 514), 3168);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img.bytes[3168])), "P");
    EXPECT_EQ(img.bytes[3170], 0xFF);
    // Channels 5..8 are not stored.
    EXPECT_EQ(Word(img, 10), 0xFFFF);
    EXPECT_EQ(Word(img, 72 + 2 * 5), 0xFFFF);
    SaveInclusionListStructFiles(&img);
    // 3170 bytes fill 198 lines and two bytes of one more.
    EXPECT_EQ(DownloadLineCount(), 199);
}

TEST(InclusionImage, DownloadLinesCarryAddressAndChecksum) {
    Lists l = Nothing();
    l.r[0].sentence[SentenceIndex("GGA")] = 1;
    InclusionListImage img = Build(l);
    SaveInclusionListStructFiles(&img);
    const DownloadLine *lines = GetInclusionListPtr();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The count covers three address bytes, 16 data bytes and the checksum.
        EXPECT_EQ(lines[i].count, 20);
        EXPECT_EQ(lines[i].address, 0xFF8000 + 16 * i);
        EXPECT_EQ(std::memcmp(lines[i].data, &img.bytes[16 * i], 16), 0);
        // Count, address bytes and data are summed, and the checksum is the complement of the low
        // byte. The low address byte reaches only 0x50 in six lines, so nothing carries into the
        // 0x80.
        unsigned sum = 20 + 0xFF + 0x80 + static_cast<unsigned>(16 * i);
        for (int b = 0; b < 16; ++b) sum += img.bytes[16 * i + b];
        EXPECT_EQ(lines[i].checksum, 0xFF - (sum & 0xFF));
    }
    // Line 5 (bytes 80..95): pointer, "GGA" and its zero.
    EXPECT_EQ(lines[5].data[12], 'G');
    // The zero count marks the end of the list for whoever sends it.
    EXPECT_EQ(lines[6].count, 0);
}

Lists RandomLists(std::mt19937 &rng) {
    Lists l = Nothing();
    for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
        // Sparse passes about one sentence in eight and dense about one in two.
        int mode = static_cast<int>(rng() % 4);  // none, sparse, dense, everything
        for (int k = 0; k < NO_NMEA_SENTENCES; ++k)
            l.r[c].sentence[k] = mode == 3 ? 1 : mode == 0 ? 0 : (rng() % (mode == 1 ? 8 : 2)) == 0;
        // Every sentence passed brings the proprietary flag back with it.
        l.r[c].group[PROPRIETARY_GROUP] = mode == 3 ? 1 : rng() % 2;
    }
    return l;
}

TEST(InclusionImage, RoundTripImageListImage) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        // The seed alone fixes the lists, so a failing case can be repeated from the number in the
        // trace.
        std::mt19937 rng(seed);
        Lists l = RandomLists(rng);
        InclusionListImage first = Build(l);
        Lists decoded = Nothing();
        ASSERT_EQ(DecodeInclusionListImage(&first, decoded.r), 0);
        for (int c = 0; c < NO_IMAGE_CHANNELS; ++c) {
            // Only sentence flags and the proprietary flag are compared, because decoding also
            // fills in the counts and the other group flags, which RandomLists leaves at 0.
            ASSERT_EQ(std::memcmp(decoded.r[c].sentence, l.r[c].sentence, NO_NMEA_SENTENCES), 0) << c;
            ASSERT_EQ(decoded.r[c].group[PROPRIETARY_GROUP], l.r[c].group[PROPRIETARY_GROUP]) << c;
        }
        // The decoded lists carry those extra group flags, and they must not alter the image.
        InclusionListImage second = Build(decoded);
        ASSERT_EQ(std::memcmp(first.bytes, second.bytes, sizeof first.bytes), 0);
    }
}

TEST(InclusionImage, DecodingSetsGroupsSkipsUnknownNamesAndKeepsSlots5To8) {
    Lists l = Nothing();
    for (const char *n : {"GGA", "STN", "TLB", "VTG"}) l.r[1].sentence[SentenceIndex(n)] = 1;
    std::memset(l.r[2].sentence, 1, NO_NMEA_SENTENCES);  // all, without "P"
    InclusionListImage img = Build(l);
    // Channel 1's "TLB" becomes "STX", a name between STN and TLB.
    int ptr = Word(img, 90 + 2 * 2);
    ASSERT_EQ(std::string(reinterpret_cast<const char *>(&img.bytes[ptr])), "TLB");
    // Three bytes are replaced and the zero after them stays, so the entry is still a proper
    // string.
    std::memcpy(&img.bytes[ptr], "STX", 3);
    // Starting from full lists exposes any flag that decoding fails to clear in the stored
    // channels.
    Lists decoded = Everything();
    ASSERT_EQ(DecodeInclusionListImage(&img, decoded.r), 0);
    const InclusionListData &r1 = decoded.r[1];
    // The unknown name is left out of the count, and VTG after it is still read.
    EXPECT_EQ(r1.sentenceCount, 3);
    EXPECT_EQ(r1.sentence[SentenceIndex("GGA")] + r1.sentence[SentenceIndex("STN")] + r1.sentence[SentenceIndex("VTG")],
              3);
    EXPECT_EQ(r1.sentence[SentenceIndex("TLB")], 0);
    // GGA: group 0; VTG: groups 3 and 5; STN none.
    std::vector<int> groups(r1.group, r1.group + NO_NMEA_GROUPS);
    EXPECT_EQ(groups, (std::vector<int>{1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(decoded.r[2].group[PROPRIETARY_GROUP], 1);
    EXPECT_EQ(decoded.r[2].sentenceCount, 102);
    EXPECT_EQ(decoded.r[0].sentenceCount, 0);
    EXPECT_EQ(decoded.r[5].sentence[0], 1);  // not stored, not touched
}

TEST(InclusionImage, PointerOutsideTheImageLeavesTheListsAlone) {
    Lists l = Nothing();
    l.r[0].sentence[SentenceIndex("GGA")] = 1;
    l.r[3].sentence[SentenceIndex("DPT")] = 1;
    InclusionListImage img = Build(l);
    // Entry 1 is DPT, and its high byte is the second of the pair. 0x20xx is 8192 or more.
    img.bytes[90 + 2 * 1 + 1] = 0x20;  // DPT's pointer to 0x20xx
    Lists decoded = Everything();
    EXPECT_EQ(DecodeInclusionListImage(&img, decoded.r), -1);
    Lists untouched = Everything();
    // GGA comes before the bad pointer and could be decoded, so comparing the whole structure
    // shows that no partial result was stored.
    EXPECT_EQ(std::memcmp(&decoded, &untouched, sizeof decoded), 0);
}

// ---------------------------------------------------------------- read-back

// The unit's reply lines for an image: 16 bytes a line up to the first blank
// line, then the summary.
std::vector<std::string> ReplyLines(const InclusionListImage &img) {
    std::vector<std::string> out;
    int lines = 0;
    // At most 511 lines, which is 8176 bytes, are sent.
    while (lines < 511) {
        bool blank = true;
        for (int b = 0; b < 16; ++b) blank = blank && img.bytes[16 * lines + b] == 0xFF;
        if (blank) break;
        char head[32];
        std::snprintf(head, sizeof head, "PQVRIHI,%02X,", lines);
        std::string body = head;
        for (int b = 0; b < 16; ++b) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", img.bytes[16 * lines + b]);
            body += hex;
        }
        // The check is the exclusive-or of every character from the leading P to the last data
        // digit, without the comma before the check itself.
        unsigned x = 0;
        for (unsigned char c : body) x ^= c;
        char check[8];
        std::snprintf(check, sizeof check, ",%02X", x);
        out.push_back(body + check);
        ++lines;
    }
    char summary[64];
    // Byte count and line count are hexadecimal: seven lines give "70,1234,07".
    std::snprintf(summary, sizeof summary, "PQVRIHI,%X,%u,%02X", lines * 16, 1234u, lines);
    out.push_back(summary);
    return out;
}

// A line whose bytes are changed after the check byte was computed.
std::string WithCheck(std::string line, int check) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", check);
    // Keeps the text up to and including the last comma and puts the given check in place of the
    // old one.
    return line.substr(0, line.rfind(',') + 1) + text;
}

std::string LogText(void) {
    std::string text;
    // Higher indexes are older lines, so counting down gives the order in which they were written.
    // Lines of a single space are unused and left out.
    for (int i = LogLines() - 1; i >= 0; --i)
        if (LogLine(i) != " ") text += LogLine(i) + "\n";
    return text;
}

class ReadBackTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        AttachUnit(10, 1085);
        ResetConnectionStatusCallback(0, 0, EVENT_COMMIT, nullptr, 0, 0);
        // The tool's lists: everything passed, confirmed.
        Lists l = Nothing();
        // The unit's list differs from the tool's on purpose, so a test can tell whether the
        // tool's lists were replaced.
        for (const char *n : {"GGA", "RMC"}) l.r[1].sentence[SentenceIndex(n)] = 1;
        l.r[2].group[PROPRIETARY_GROUP] = 1;
        l.r[4].sentence[SentenceIndex("ZTG")] = 1;
        unit = Build(l);
        std::memcpy(GetIncListTempData(), Everything().r, sizeof(Lists));
        CopyDisplayData(0);
        // The click comes last because it opens the transfer that the fed lines belong to.
        ASSERT_EQ(UserClick(_Main, MAIN_INCL_GET_BUTTON), 0);
    }
    std::vector<int> Feed(const std::vector<std::string> &lines) {
        std::vector<int> results;
        for (const std::string &line : lines) {
            // One result is kept per line, so a test can see at which line a fault is noticed.
            SentenceFields f = Fields(line);
            results.push_back(ConvertHardIncListToDisplay(&f));
        }
        return results;
    }
    static bool ListsAre(const Lists &l) {
        return std::memcmp(GetIncListConfirmedData(), l.r, sizeof l) == 0 &&
               std::memcmp(GetIncListTempData(), l.r, sizeof l) == 0;
    }
    InclusionListImage unit;
};

TEST_F(ReadBackTest, ACompleteImageBecomesBothLists) {
    std::vector<std::string> lines = ReplyLines(unit);
    // Four names need pointers at 90 to 97 and 14 bytes of text from 98, ending at 112. That is
    // exactly seven lines, and the summary makes eight.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(Feed(lines), std::vector<int>(8, 0));
    const InclusionListData *r = GetIncListConfirmedData();
    EXPECT_EQ(r[1].sentenceCount, 2);
    EXPECT_EQ(r[1].sentence[SentenceIndex("RMC")], 1);
    EXPECT_EQ(r[1].group[12], 1);
    EXPECT_EQ(r[2].groupCount, 1);
    EXPECT_EQ(r[0].sentenceCount + r[0].groupCount, 0);
    // The unit's image holds just the name ZTG; groups 7 and 9 are set from it while decoding.
    EXPECT_EQ(r[4].sentence[SentenceIndex("ZTG")] + r[4].group[7] + r[4].group[9], 3);
    EXPECT_EQ(r[5].sentenceCount, 102);  // the slots the unit does not store keep theirs
    EXPECT_EQ(std::memcmp(GetIncListTempData(), r, sizeof(Lists)), 0);
    // Edited and confirmed lists are now equal, so nothing counts as modified.
    EXPECT_EQ(GetInclusionModified(), 0);
    EXPECT_EQ(CtrlAttr(_Main, MAIN_INCL_GET_BUTTON, ATTR_DIMMED), 0);
    EXPECT_EQ(LogText(), "");
    // The shown channel 1 shows the unit's list.
    EXPECT_EQ(CtrlInt(_Main, MAIN_INCL_COUNT_DISPLAY), 2);
}

struct ReadBackCase {
    const char *legend;
    // Changes the unit's lines (data lines then summary) before they are fed.
    std::function<void(std::vector<std::string> &)> damage;
    std::vector<int> results;
    std::string log;
};

// GoogleTest finds this by argument-dependent lookup and prints the legend instead of the raw
// bytes of the case.
void PrintTo(const ReadBackCase &c, std::ostream *os) { *os << c.legend; }

// WithParamInterface adds GetParam to a fixture that already has its own base class.
class ReadBackFaultTest : public ReadBackTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBackFaultTest, LeavesBothListsAsTheyWere) {
    const ReadBackCase &c = GetParam();
    std::vector<std::string> lines = ReplyLines(unit);
    c.damage(lines);
    Lists before = Everything();
    // SetUp made both lists equal, so one snapshot serves to check the two of them.
    std::memcpy(before.r, GetIncListConfirmedData(), sizeof before);
    EXPECT_EQ(Feed(lines), c.results);
    EXPECT_TRUE(ListsAre(before));
    EXPECT_EQ(LogText(), c.log);
    // The next request reads the unit's list whole.
    ASSERT_EQ(UserClick(_Main, MAIN_INCL_GET_BUTTON), 0);
    EXPECT_EQ(Feed(ReplyLines(unit)), std::vector<int>(8, 0));
    EXPECT_EQ(GetIncListConfirmedData()[1].sentenceCount, 2);
}

const char *kMissing = " Inclusion List transfer - Missing line or corruption\n";
const char *kCount = " Inclusion List transfer - Line count error\n";

INSTANTIATE_TEST_SUITE_P(
    Inclusion, ReadBackFaultTest,
    ::testing::
        Values(
            ReadBackCase{"a line missing",
                         [](std::vector<std::string> &l) { l.erase(l.begin() + 4); },
                         {0, 0, 0, 0, -1, -1, -5},
                         std::string(kMissing) + kCount},
            ReadBackCase{"a wrong check byte half way",
                         [](std::vector<std::string> &l) { l[3] = WithCheck(l[3], 0x00); },
                         {0, 0, 0, -4, -1, -1, -1, -5},
                         std::string(" Inclusion List transfer - Checksum error\n") + kMissing + kCount},
            ReadBackCase{"a blank line with a right check byte",
                         [](std::vector<std::string> &l) {
                             std::string body = "PQVRIHI,00," + std::string(32, 'F');
                             unsigned x = 0;
                             for (unsigned char ch : body) x ^= ch;
                             // The check is made right for the blank data, so the line gets past
                             // the checksum test and is refused for being blank, with -3 and not
                             // -4.
                             l[0] = WithCheck(body + ",00", static_cast<int>(x));
                         },
                         {-3, -1, -1, -1, -1, -1, -1, -5},
                         std::string(" Inclusion List transfer - Hardware not "
                                     "programmed with Inclusion List\n") +
                             kMissing + kCount},
            ReadBackCase{"an odd number of digits",
                         [](std::vector<std::string> &l) { l[2].erase(20, 1); },
                         {0, 0, -2, -1, -1, -1, -1, -5},
                         std::string(" Inclusion List transfer - Missing/corrupted character\n") + kMissing + kCount},
            ReadBackCase{"a summary with the wrong count",
                         [](std::vector<std::string> &l) { l.back() = "PQVRIHI,70,1234,08"; },
                         {0, 0, 0, 0, 0, 0, 0, -5},
                         kCount},
            ReadBackCase{
                "a pointer outside the image",
                [](std::vector<std::string> &l) {
                    // Line 5 holds pointer entries 0..; the first pointer's
                    // high byte becomes FF.
                    std::string &line = l[5];
                    line.replace(11 + 2 * 11, 2, "FF");
                    unsigned x = 0;
                    std::string body = line.substr(0, line.rfind(','));
                    for (unsigned char ch : body) x ^= ch;
                    // With the check renewed, every data line is accepted and the fault shows up
                    // only when the summary starts the decoding, as -6.
                    line = WithCheck(line, static_cast<int>(x));
                },
                {0, 0, 0, 0, 0, 0, 0, -6},
                " Inclusion List transfer - Corrupted list directory\n"}),
    [](const ::testing::TestParamInfo<ReadBackCase> &info) {
        std::string name;
        // Test names may hold only letters, digits and underscores. The cast is needed because
        // isalnum is undefined for negative char values.
        for (const char *p = info.param.legend; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(ReadBackTest, TheImageLimitHolds) {
    // 35 bytes a line: the 234th line would pass byte 8192.
    std::vector<std::string> lines;
    for (int n = 0; n < 235; ++n) {
        char head[32];
        std::snprintf(head, sizeof head, "PQVRIHI,%02X,", n);
        std::string body = std::string(head) + std::string(70, '1');
        unsigned x = 0;
        for (unsigned char c : body) x ^= c;
        lines.push_back(WithCheck(body + ",00", static_cast<int>(x)));
    }
    std::vector<int> results = Feed(lines);
    EXPECT_EQ(results[233], 0);
    EXPECT_EQ(GetIncListReceivePosition(), 234 * 35);
    EXPECT_EQ(results[234], -2);
    // The refused line must not move the receive position, so nothing of it is counted.
    EXPECT_EQ(GetIncListReceivePosition(), 234 * 35);
}

}  // namespace
