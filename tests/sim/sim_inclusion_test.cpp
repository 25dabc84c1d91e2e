// Inclusion list: the image layout and CRC, the KMX-D transfer by sentences,
// the read-back answer and the filtering of the channels' traffic.
#include <gtest/gtest.h>

#include "sim/inclusion_image.h"
#include "tests/sim/sim_support.h"

using namespace simtest;

namespace {

// Builds inclusion images from per-channel selections and checks how a simulated unit stores,
// refuses, reads back, applies and reports them. A Selection goes through buildImage to become
// bytes, transfer sends those bytes as an erase, the used lines and a CRC, and readBack turns the
// unit's answer into bytes again for comparison. The order of the three steps matters, because the
// unit leaves lines or a CRC unanswered without an erase before them. The tests of filtering and
// of the state report skip the transfer and hand the image over with setInclusionImage. Table
// tests that need a unit make a new Bench for each case, so no stored list carries over.
Selection onlyGgaOnChannel0() {
    Selection s = selectNone();
    s[0].sentence[static_cast<size_t>(sentenceIndex("GGA"))] = true;
    return s;
}

// Gives the channels different kinds of selection in one image: nothing on 0, three names on 1,
// proprietary only on 2, every name but no proprietary on 3, one name on 4. Channel 3 is one flag
// short of "all", which is why the state report spells out its names.
Selection mixed() {
    Selection s = selectNone();
    for (const char *n : {"GGA", "RMC", "VTG"}) s[1].sentence[static_cast<size_t>(sentenceIndex(n))] = true;
    s[2].proprietary = true;
    s[3].sentence.fill(true);
    s[4].sentence[static_cast<size_t>(sentenceIndex("ZTG"))] = true;
    return s;
}

// The tool's side of a KMX-D transfer: erase, lines, CRC. Returns the
// replies in order.
std::vector<std::string> transfer(Bench &b, const ImageBytes &image, uint16_t crc) {
    std::vector<std::string> replies;
    replies.push_back(b.send("PQVRRCI,01"));
    // Lines after the last used one are not sent. The unit must take them as 0xFF after the erase,
    // or its image would differ from the one the CRC was computed over.
    int lines = usedImageLines(image);
    for (int n = 0; n < lines; ++n) {
        uint8_t head[2] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
        replies.push_back(b.send("PQVRRCI,02" + hexBytes(head, 2) + hexBytes(&image[static_cast<size_t>(n) * 16], 16)));
    }
    // Unlike the line number, the CRC goes high byte first, so 0x03F7 is sent as 03F7.
    uint8_t c[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc & 0xFF)};
    replies.push_back(b.send("PQVRRCI,03" + hexBytes(c, 2)));
    return replies;
}

// Reassembles an image from the read-back answer, checking every line's
// check byte and the summary's count.
ImageBytes readBack(Bench &b, int &linesSent) {
    ImageBytes image;
    // Lines the unit does not send stay 0xFF, the value of unused image bytes.
    image.fill(0xFF);
    std::vector<std::string> got = lines(b.send("PQVRRIL"));
    EXPECT_FALSE(got.empty());
    linesSent = 0;
    // The last line is the summary, so the loop stops one short of it. Writing i + 1 < size avoids
    // the unsigned wrap that size - 1 would give on an empty answer.
    for (size_t i = 0; i + 1 < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        std::string body = checkedBody(got[i]);
        auto f = splitFields(body);
        EXPECT_EQ(f.size(), 4u);
        // ASSERT macros need a void function, so this helper skips a malformed line by hand before
        // indexing its fields. The line is then not counted, and the summary's count no longer
        // agrees.
        if (f.size() != 4) continue;
        EXPECT_EQ(f[0], "PQVRIHI");
        uint32_t n = 0;
        EXPECT_TRUE(parseHexNumber(f[1], n));
        // Lines must come consecutively from 0, since the position i also decides where the bytes
        // are put.
        EXPECT_EQ(n, i);
        EXPECT_GE(f[2].size(), 13u);
        // The line's own check byte covers the body up to, but not including, the comma before it.
        // It comes on top of the sentence checksum that checkedBody has already tested.
        std::string covered = body.substr(0, body.rfind(','));
        EXPECT_EQ(f[3], format("%02X", nmeaChecksum(covered)));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(parseHexBytes(f[2], bytes));
        EXPECT_EQ(bytes.size(), 16u);
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(i) * 16);
        ++linesSent;
    }
    std::string summary = checkedBody(got.back());
    auto f = splitFields(summary);
    EXPECT_EQ(f.size(), 4u);
    if (f.size() == 4) {
        // A data field has at least 13 characters and the summary's third field at most 12, so the
        // length of that field tells the two kinds of line apart.
        EXPECT_LE(f[2].size(), 12u);
        // The count is in hexadecimal: 199 lines are reported as C7.
        EXPECT_EQ(f[3], format("%02X", linesSent));
    }
    return image;
}

}  // namespace

TEST(SimInclusionImage, EmptyListLayoutAndCrc) {
    ImageBytes image;
    ASSERT_TRUE(buildImage(selectNone(), image));
    // The last two bytes are left out of the pattern, and the CRC is checked separately below. The
    // tables start 18 bytes apart, at 0, 18, 36, 54 and 72, and each uses 10 bytes, two per
    // channel. An empty channel has FEFE as its first entry and FDFD as its last, so the range is
    // empty, and 0000 in the table at 72.
    for (size_t i = 0; i < kImageSize - 2; ++i) {
        uint8_t expected = 0xFF;
        if (i < 10 || (i >= 36 && i < 46)) expected = 0xFE;
        if ((i >= 18 && i < 28) || (i >= 54 && i < 64)) expected = 0xFD;
        if (i >= 72 && i < 82) expected = 0x00;
        ASSERT_EQ(image[i], expected) << "offset " << i;
    }
    EXPECT_EQ(storedImageCrc(image), 0x0033);
    EXPECT_EQ(usedImageLines(image), 6);
}

TEST(SimInclusionImage, KnownImagesFromTheirSelections) {
    struct Case {
        const char *name;
        Selection selection;
        uint16_t crc;  // 0 = not checked
        int lines;
    } cases[] = {
        {"GGA on channel 0", onlyGgaOnChannel0(), 0x03F7, 6},
        {"everything", selectAll(), 0, 199},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageBytes image;
        ASSERT_TRUE(buildImage(c.selection, image));
        if (c.crc) {
            EXPECT_EQ(storedImageCrc(image), c.crc);
        }
        // Holds for every row, including the one without a known CRC: the stored value must equal
        // one computed afresh.
        EXPECT_EQ(storedImageCrc(image), imageCrc(image));
        EXPECT_EQ(usedImageLines(image), c.lines);
        // Reading the image back must give the same selection, so the layout loses nothing.
        Selection back;
        ASSERT_TRUE(readImage(image, back));
        EXPECT_TRUE(back == c.selection);
    }
    ImageBytes gga;
    buildImage(onlyGgaOnChannel0(), gga);
    EXPECT_EQ(gga[0], 0x00);
    EXPECT_EQ(gga[18], 0x00);
    EXPECT_EQ(gga[72], 0x01);
    EXPECT_EQ(gga[90], 0x5C);
    EXPECT_EQ(gga[91], 0x00);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&gga[92])), "GGA");
    ImageBytes all;
    buildImage(selectAll(), all);
    EXPECT_EQ(all[3169], 0x00);  // the last name's terminator
    EXPECT_EQ(all[3170], 0xFF);
}

TEST(SimInclusionTransfer, StoresAnImageWhoseCrcChecks) {
    struct Case {
        const char *name;
        Selection selection;
    } cases[] = {{"none", selectNone()}, {"GGA", onlyGgaOnChannel0()}, {"mixed", mixed()}, {"all", selectAll()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        // Taken before the transfer, because the test checks that a stored list raises this
        // counter by exactly one, however many lines were sent.
        uint32_t programmed = b.unit.identity().counters[1];
        ImageBytes image;
        buildImage(c.selection, image);
        for (const auto &reply : transfer(b, image, storedImageCrc(image))) EXPECT_EQ(reply, "$PQVRACI*4E\r\n");
        EXPECT_TRUE(b.unit.inclusionImage() == image);
        EXPECT_EQ(b.unit.identity().counters[1], programmed + 1);
        int sent = 0;
        ImageBytes back = readBack(b, sent);
        EXPECT_EQ(sent, usedImageLines(image));
        // Only the lines sent are compared: the rest of the image, with its CRC at the end, is not
        // part of the answer.
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + sent * 16, image.begin()));
    }
}

TEST(SimInclusionTransfer, RefusesAWrongCrcAndKeepsTheStoredList) {
    struct Case {
        const char *name;
        int corruptLine;  // -1: corrupt the CRC itself
    } cases[] = {{"wrong CRC", -1}, {"line 0 changed", 0}, {"line 3 changed", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        ImageBytes before = b.unit.inclusionImage();
        ImageBytes image;
        buildImage(mixed(), image);
        // The CRC is taken before a line is changed, so it still describes the unchanged image.
        uint16_t crc = storedImageCrc(image);
        // Row 0 changes offset 5, inside a table entry, and row 3 changes offset 53, in the unused
        // end of a table. The second shows that the CRC also covers bytes no channel uses.
        if (c.corruptLine < 0)
            crc ^= 0x0100;
        else
            image[static_cast<size_t>(c.corruptLine) * 16 + 5] ^= 0x20;
        std::vector<std::string> replies = transfer(b, image, crc);
        EXPECT_EQ(replies.back(), "") << "the validation is not acknowledged";
        // The erase and the lines came first, yet the stored list is intact: the transfer must not
        // touch it until the CRC has been accepted.
        EXPECT_TRUE(b.unit.inclusionImage() == before);
    }
}

// Each row breaks one rule: the order of steps, 16 bytes to a line, the highest line number, the
// known steps, or the form of the erase. The CRC sent before an erase is 0033, the right one for
// an empty list, so its value is no reason to refuse it.
TEST(SimInclusionTransfer, RefusesMalformedOrOutOfOrderCommands) {
    struct Case {
        const char *name;
        bool eraseFirst;
        const char *body;
    } cases[] = {
        {"line before erase", false, "PQVRRCI,0200000102030405060708090A0B0C0D0E0F10"},
        {"crc before erase", false, "PQVRRCI,030033"},
        {"short line", true, "PQVRRCI,0200000102030405060708090A0B0C0D0E0F"},
        {"line 511", true, "PQVRRCI,02FF010102030405060708090A0B0C0D0E0F10"},
        {"unknown step", true, "PQVRRCI,04"},
        {"erase with data", true, "PQVRRCI,0100"},
        {"odd digits", true, "PQVRRCI,010"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        if (c.eraseFirst) {
            EXPECT_EQ(b.send("PQVRRCI,01"), "$PQVRACI*4E\r\n");
        }
        // A refusal is silence. The unit sends no negative answer, so the tool can only notice
        // that the acknowledgement is missing.
        EXPECT_EQ(b.send(c.body), "");
    }
}

TEST(SimInclusionTransfer, OnlyKmxDFrom1070TakesTheListBySentences) {
    struct Case {
        int product;
        uint32_t firmware;
        bool acknowledged;
    } cases[] = {{10, 1085, true}, {10, 1070, true}, {10, 1069, false},
                 {13, 1085, true}, {0, 115, false},  {3, 312, false}};
    for (const auto &c : cases) {
        // Product and firmware in one number: 10 with 1069 shows as 101069.
        SCOPED_TRACE(c.product * 10000 + c.firmware);
        UnitOptions o = quiet(c.product);
        // Replaces the firmware that quiet took from the product's default identity. Rows 1070 and
        // 1069 sit on either side of the limit for product 10.
        o.identity.firmware = c.firmware;
        Bench b(o);
        EXPECT_EQ(b.send("PQVRRCI,01"), c.acknowledged ? "$PQVRACI*4E\r\n" : "");
    }
}

TEST(SimInclusionReadBack, FactoryImageAndUnprogrammedUnit) {
    {
        Bench b;
        ImageBytes factory;
        buildImage(selectAll(), factory);
        int sent = 0;
        ImageBytes back = readBack(b, sent);
        EXPECT_EQ(sent, 199);
        // 199 lines are 3184 bytes, enough to take in the last name's terminator at 3169.
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + 199 * 16, factory.begin()));
    }
    {
        UnitOptions o = quiet();
        o.blankInclusionList = true;
        Bench b(o);
        std::vector<std::string> got = lines(b.send("PQVRRIL"));
        // A blank list still gives one data line before the summary, not an empty answer.
        ASSERT_EQ(got.size(), 2u);
        // 43 characters are the name, the line number and 32 data digits. The line's check byte
        // after them is left out.
        EXPECT_EQ(checkedBody(got[0]).substr(0, 43), "PQVRIHI,00,FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        EXPECT_EQ(splitFields(checkedBody(got[1])).back(), "01");
    }
}

// Reading back is open to more units than writing: product 0 answers here, but with firmware 115
// it leaves the erase unanswered.
TEST(SimInclusionReadBack, AnsweredByUnitsWithAList) {
    struct Case {
        int product;
        bool answers;
    } cases[] = {{0, true}, {10, true}, {13, true}, {3, false}, {4, false}, {6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        Bench b(quiet(c.product));
        EXPECT_EQ(b.send("PQVRRIL").empty(), !c.answers);
    }
}

TEST(SimInclusionFilter, ChannelsPassOnlyWhatTheStoredListAllows) {
    UnitOptions o = quiet();
    o.traffic = true;
    o.config.pcodeEnable = 1;
    Bench b(o);
    ImageBytes image;
    buildImage(mixed(), image);  // channel 1: GGA, RMC, VTG; 2: proprietary only; 3: all; 4: ZTG
    b.unit.setInclusionImage(image);
    std::string out = b.advance(5000);
    int channel = 0;
    int perChannel[5] = {};
    for (const auto &l : lines(out)) {
        if (l.rfind("$PQVRICI,", 0) == 0) {
            // The unit announces a channel once and the sentences after it belong to that channel,
            // so the number has to be remembered. The prefix is 9 characters long, which puts the
            // digit at index 9.
            channel = l[9] - '0';
            continue;
        }
        // The unit's own sentences do not come from a channel and are not subject to the list.
        if (l.rfind("$PQVR", 0) == 0) continue;
        SCOPED_TRACE(l);
        // Traffic before the first announcement would leave channel at 0 and fail here.
        ASSERT_GE(channel, 1);
        // Skips "$" and the two-letter talker: "$GPGGA" gives "GGA".
        std::string fmt = l.substr(3, 3);
        ++perChannel[channel];
        if (channel == 1) {
            EXPECT_TRUE(fmt == "GGA" || fmt == "RMC" || fmt == "VTG");
        }
        // The simulated traffic has nothing that the lists of channels 2 and 4 let through, so a
        // single line from either is a failure.
        EXPECT_NE(channel, 2);
        EXPECT_NE(channel, 4);
    }
    // Without these two checks a unit that sent nothing at all would pass.
    EXPECT_GT(perChannel[1], 0);
    EXPECT_GT(perChannel[3], 0);
}

TEST(SimInclusionTransfer, RefusesAnImageWhoseDirectoryDoesNotHold) {
    struct Case {
        const char *name;
        size_t offset;  // byte set to 0x7F before the CRC is computed
    } cases[] = {{"a name pointer beyond the image", 90 + 1},
                 {"channel 1's last name before its first", 18 + 2},
                 {"an any-passed entry that is neither 0 nor 1", 72 + 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        ImageBytes before = b.unit.inclusionImage();
        ImageBytes image;
        buildImage(mixed(), image);
        image[c.offset] = 0x7F;
        // Computed after the change, so the CRC matches the bytes sent and only a check of the
        // directory itself can refuse the image. storedImageCrc would return the value from before
        // the change.
        uint16_t crc = imageCrc(image);
        std::vector<std::string> replies = transfer(b, image, crc);
        EXPECT_EQ(replies.back(), "") << "the validation is not acknowledged";
        EXPECT_TRUE(b.unit.inclusionImage() == before);
    }
}

TEST(SimInclusionState, ReportsWhatTheStoredListPasses) {
    struct Case {
        const char *name;
        Selection selection;
        const char *expected;
    } cases[] = {{"factory", selectAll(), "incl0=all incl1=all incl2=all incl3=all incl4=all"},
                 {"none", selectNone(), "incl0=none incl1=none incl2=none incl3=none incl4=none"},
                 {"GGA", onlyGgaOnChannel0(), "incl0=GGA incl1=none incl2=none incl3=none incl4=none"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        ImageBytes image;
        buildImage(c.selection, image);
        b.unit.setInclusionImage(image);
        std::string state = b.unit.describe();
        EXPECT_NE(state.find(format("inclusion-crc=%04X", storedImageCrc(image))), std::string::npos) << state;
        EXPECT_NE(state.find(c.expected), std::string::npos) << state;
    }
    Bench b;
    ImageBytes image;
    buildImage(mixed(), image);
    b.unit.setInclusionImage(image);
    std::string state = b.unit.describe();
    // Names are joined with "+", P stands for proprietary sentences, and channel 3 is listed name
    // by name because it lacks them.
    EXPECT_NE(state.find(" incl0=none incl1=GGA+RMC+VTG incl2=P incl3=AAM+ABK+"), std::string::npos) << state;
    EXPECT_NE(state.find("+ZFO+ZTG incl4=ZTG"), std::string::npos) << state;
    // An all-0xFF image has no valid directory, so one "incl=invalid" replaces the channel
    // entries.
    image.fill(0xFF);
    b.unit.setInclusionImage(image);
    EXPECT_NE(b.unit.describe().find("incl=invalid"), std::string::npos);
}
