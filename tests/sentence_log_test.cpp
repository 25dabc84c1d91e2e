// The sentence monitor's record and its view: what the capture takes from
// the dispatch (channel, checksum, the unit's own sentences, lines too
// long), the filters alone and combined, a pause that loses nothing, and
// the record's fixed size, against scripted traffic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/SentenceLog.h"
#include "support/FreshState.h"
#include "support/Sentences.h"

namespace {

class SentenceLogTest : public FreshStateTest {
  protected:
    void SetUp() override {
        FreshStateTest::SetUp();
        ClearSentenceLog();
        view_ = new SentenceView{};
    }
    void TearDown() override { delete view_; }
    void Log(int channel, const std::string &line) {
        LogSentence(channel, line.c_str(), static_cast<int>(line.size()), 1000);
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (int i = 0; i < view_->count; ++i) out.push_back(GetSentenceViewRow(view_, i)->text);
        return out;
    }
    SentenceView *view_ = nullptr;
};

SentenceFilter Filter(int channel, const char *talker, const char *sentence, const char *text, int own = 0) {
    SentenceFilter f{};
    f.channel = channel;
    std::snprintf(f.talker, sizeof f.talker, "%s", talker);
    std::snprintf(f.sentence, sizeof f.sentence, "%s", sentence);
    std::snprintf(f.text, sizeof f.text, "%s", text);
    f.showOwn = own;
    return f;
}

// Through the dispatch: each line as the port delivers it, with the
// channel its indicator set.
TEST_F(SentenceLogTest, CapturesEverySentenceTheDispatchTakes) {
    RegisterSentenceLog();
    std::string longBody = "GPTXT,01,01,02," + std::string(150, 'X');
    std::string stream = Framed("GPGGA,1") + Framed("PQVRICI,2") + Framed("HEHDT,274.07,T") + "$WIMWV,214.8,R\r\n" +
                         "$SDDBT,12.3,f*00\r\n" + Framed("PQVRICI,4") +
                         Checksummed("AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0", '!') + "\r\n" + Framed(longBody);
    for (unsigned char b : stream) PutRxByte(b);
    SeperateNMEAChannels();
    ResetSentenceView(view_, Filter(0, "", "", "", 1));
    ASSERT_EQ(view_->count, 8);
    struct {
        int channel, check, own;
        const char *start;
    } want[] = {
        {0, LOG_CHECK_GOOD, 0, "$GPGGA,1*"},
        {0, LOG_CHECK_GOOD, 1, "$PQVRICI,2*"},  // taken before the channel it sets
        {2, LOG_CHECK_GOOD, 0, "$HEHDT,274.07,T*"},
        {2, LOG_CHECK_NONE, 0, "$WIMWV,214.8,R"},
        {2, LOG_CHECK_BAD, 0, "$SDDBT,12.3,f*00"},
        {2, LOG_CHECK_GOOD, 1, "$PQVRICI,4*"},
        {4, LOG_CHECK_GOOD, 0, "!AIVDM,1,1,,A,13u?"},
        {4, LOG_CHECK_TOO_LONG, 0, "$GPTXT,01,01,02,XXX"},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const SentenceLogRow *r = GetSentenceViewRow(view_, i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->channel, want[i].channel);
        EXPECT_EQ(r->check, want[i].check);
        EXPECT_EQ(r->own, want[i].own);
        EXPECT_EQ(std::string(r->text).substr(0, std::strlen(want[i].start)), want[i].start);
        EXPECT_EQ(r->text[r->length], 0);
        EXPECT_EQ(std::string(r->text).find_first_of("\r\n"), std::string::npos);
    }
    EXPECT_EQ(GetSentenceViewRow(view_, 7)->length, SENTENCE_LOG_TEXT);
    // The unit's own sentences are hidden unless asked for.
    ResetSentenceView(view_, Filter(0, "", "", ""));
    EXPECT_EQ(view_->count, 6);
}

TEST_F(SentenceLogTest, FiltersAloneAndCombined) {
    Log(1, Checksummed("GPGGA,123519,4807.038,N"));
    Log(1, Checksummed("GPRMC,123519,A"));
    Log(2, Checksummed("HEHDT,274.07,T"));
    Log(2, Checksummed("GPGGA,123520,4807.040,N"));
    Log(3, Checksummed("PGRME,15.0,M"));
    Log(3, Checksummed("PQVRSS,1,2"));
    Log(4, Checksummed("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!'));
    const struct {
        SentenceFilter filter;
        std::vector<int> rows;  // the logged lines shown, by their order above
    } cases[] = {
        {Filter(0, "", "", ""), {0, 1, 2, 3, 4, 6}},
        {Filter(0, "", "", "", 1), {0, 1, 2, 3, 4, 5, 6}},
        {Filter(2, "", "", ""), {2, 3}},
        {Filter(0, "gp", "", ""), {0, 1, 3}},
        {Filter(0, "", "GGA", ""), {0, 3}},
        {Filter(0, "", " rmc , hdt ", ""), {1, 2}},
        {Filter(0, "", "PGRME", ""), {4}},
        {Filter(0, "AI", "VDM", ""), {6}},
        {Filter(1, "GP", "GGA", ""), {0}},
        {Filter(2, "", "GGA", "4807.04"), {3}},
        {Filter(0, "", "", "4807"), {0, 3}},
        {Filter(0, "", "", "*"), {0, 1, 2, 3, 4, 6}},
        {Filter(3, "", "", "", 1), {4, 5}},
        {Filter(4, "GP", "", ""), {}},
        {Filter(0, ",", ",,", ""), {0, 1, 2, 3, 4, 6}},  // lists of nothing take everything
    };
    std::vector<std::string> logged;
    for (uint32_t s = SentenceLogOldest(); s <= SentenceLogNewest(); ++s) logged.push_back(GetSentenceLogRow(s)->text);
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(i++);
        ResetSentenceView(view_, c.filter);
        std::vector<std::string> want;
        for (int r : c.rows) want.push_back(logged[static_cast<size_t>(r)]);
        EXPECT_EQ(Shown(), want);
    }
}

// Paused, the view holds still and counts what comes; resumed, it shows
// every sentence that came meanwhile, in order, and only those that pass.
TEST_F(SentenceLogTest, PauseLosesNothing) {
    ResetSentenceView(view_, Filter(1, "", "", ""));
    int dropped, added;
    for (int i = 0; i < 5; ++i) Log(1, Checksummed("GPGGA," + std::to_string(i)));
    UpdateSentenceView(view_, &dropped, &added);
    EXPECT_EQ(added, 5);
    PauseSentenceView(view_, 1);
    for (int i = 5; i < 12; ++i) Log(i % 2 ? 1 : 2, Checksummed("GPGGA," + std::to_string(i)));
    UpdateSentenceView(view_, &dropped, &added);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(view_->count, 5);
    EXPECT_EQ(SentencesSincePause(view_), 7u);
    // A filter changed while paused shows what was there at the pause.
    ResetSentenceView(view_, Filter(0, "", "", ""));
    EXPECT_EQ(view_->count, 5);
    ResetSentenceView(view_, Filter(1, "", "", ""));
    PauseSentenceView(view_, 0);
    EXPECT_EQ(SentencesSincePause(view_), 0u);
    UpdateSentenceView(view_, &dropped, &added);
    EXPECT_EQ(added, 4);  // 5, 7, 9, 11 on channel 1
    std::vector<std::string> want;
    for (int i : {0, 1, 2, 3, 4, 5, 7, 9, 11}) want.push_back(Checksummed("GPGGA," + std::to_string(i)));
    EXPECT_EQ(Shown(), want);
}

// The newest SENTENCE_LOG_ROWS are kept, paused or not; rows the record
// no longer keeps leave the top of the view.
TEST_F(SentenceLogTest, KeepsTheNewestRowsInFixedMemory) {
    ResetSentenceView(view_, Filter(0, "", "", ""));
    int dropped, added;
    for (int i = 0; i < 100; ++i) Log(1, Checksummed("GPGGA," + std::to_string(i)));
    UpdateSentenceView(view_, &dropped, &added);
    PauseSentenceView(view_, 1);
    for (int i = 100; i < SENTENCE_LOG_ROWS + 150; ++i) Log(1, Checksummed("GPGGA," + std::to_string(i)));
    EXPECT_EQ(SentenceLogNewest() - SentenceLogOldest() + 1, static_cast<uint32_t>(SENTENCE_LOG_ROWS));
    UpdateSentenceView(view_, &dropped, &added);
    EXPECT_EQ(dropped, 100);
    EXPECT_EQ(view_->count, 0);
    EXPECT_EQ(SentencesSincePause(view_), static_cast<uint32_t>(SENTENCE_LOG_ROWS + 50));
    PauseSentenceView(view_, 0);
    UpdateSentenceView(view_, &dropped, &added);
    EXPECT_EQ(added, SENTENCE_LOG_ROWS);
    EXPECT_EQ(std::string(GetSentenceViewRow(view_, 0)->text), Checksummed("GPGGA,150"));
    EXPECT_EQ(std::string(GetSentenceViewRow(view_, SENTENCE_LOG_ROWS - 1)->text),
              Checksummed("GPGGA," + std::to_string(SENTENCE_LOG_ROWS + 149)));
    EXPECT_EQ(GetSentenceLogRow(SentenceLogOldest() - 1), nullptr);
    ClearSentenceLog();
    UpdateSentenceView(view_, &dropped, &added);
    EXPECT_EQ(view_->count, 0);
    EXPECT_EQ(dropped, SENTENCE_LOG_ROWS);
}

// The copy is the shown lines as received: no time, no channel, one a line.
TEST_F(SentenceLogTest, CopiedTextIsTheShownLines) {
    Log(1, Checksummed("GPGGA,1"));
    Log(2, Checksummed("HEHDT,2,T"));
    Log(1, "$GPRMC,3");
    ResetSentenceView(view_, Filter(1, "", "", ""));
    char text[256];
    size_t n = FormatSentenceViewText(view_, text, sizeof text);
    std::string want = Checksummed("GPGGA,1") + "\n$GPRMC,3\n";
    EXPECT_EQ(std::string(text), want);
    EXPECT_EQ(n, want.size());
    // A buffer too small holds whole lines only.
    FormatSentenceViewText(view_, text, 12);
    EXPECT_EQ(std::string(text), "");
    FormatSentenceViewText(view_, text, want.size() - 2);
    EXPECT_EQ(std::string(text), Checksummed("GPGGA,1") + "\n");
}

}  // namespace
