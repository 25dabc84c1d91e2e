// The dispatch table as the owners of the sentence families fill it: a full
// tag goes before its family's row whichever is registered first, a tag
// registered again replaces its row, and tags the dispatch cannot match are
// refused. The rows here use families of their own ("PQVRZX", "PQVRZY"),
// in a test program of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "support/FreshState.h"
#include "support/Sentences.h"

namespace {

std::vector<std::string> taken;

void TakeFull(const DispatchRow &row, const char *) {
    taken.push_back(std::string("full ") + row.tag);
    FinishDispatchedSentence(row, nullptr);
}
void TakeFamily(const DispatchRow &row, const char *) {
    taken.push_back(std::string("family ") + row.tag);
    FinishDispatchedSentence(row, nullptr);
}
void TakeOther(const DispatchRow &row, const char *) {
    taken.push_back(std::string("other ") + row.tag);
    FinishDispatchedSentence(row, nullptr);
}

int IndexOf(const char *tag) {
    int n = 0;
    const DispatchRow *rows = GetDispatchTable(&n);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(rows[i].tag, tag) == 0) return i;
    return -1;
}

class RegisteredRows : public FreshStateTest {
  protected:
    void Receive(const std::string &body) {
        for (unsigned char c : Framed(body)) PutRxByte(c);
        SeperateNMEAChannels();
    }
};

TEST_F(RegisteredRows, AFullTagGoesBeforeItsFamilyWhicheverComesFirst) {
    ASSERT_EQ(RegisterDispatchRow({"PQVRZY", TakeFamily, nullptr}), 0);
    ASSERT_EQ(RegisterDispatchRow({"PQVRZYA", TakeFull, nullptr}), 0);
    ASSERT_EQ(RegisterDispatchRow({"PQVRZXA", TakeFull, nullptr}), 0);
    ASSERT_EQ(RegisterDispatchRow({"PQVRZX", TakeFamily, nullptr}), 0);
    EXPECT_LT(IndexOf("PQVRZYA"), IndexOf("PQVRZY"));
    EXPECT_LT(IndexOf("PQVRZXA"), IndexOf("PQVRZX"));
    taken.clear();
    for (const char *body : {"PQVRZYA,1", "PQVRZYB,2", "PQVRZXA,3", "PQVRZX7,4"}) Receive(body);
    EXPECT_EQ(taken, (std::vector<std::string>{"full PQVRZYA", "family PQVRZY", "full PQVRZXA", "family PQVRZX"}));
}

TEST_F(RegisteredRows, ATagRegisteredAgainReplacesItsRow) {
    ASSERT_EQ(RegisterDispatchRow({"PQVRZW", TakeFamily, nullptr}), 0);
    int before = 0;
    GetDispatchTable(&before);
    ASSERT_EQ(RegisterDispatchRow({"PQVRZW", TakeOther, nullptr}), 0);
    int after = 0;
    GetDispatchTable(&after);
    EXPECT_EQ(after, before);
    taken.clear();
    Receive("PQVRZW,1");
    EXPECT_EQ(taken, (std::vector<std::string>{"other PQVRZW"}));
}

TEST_F(RegisteredRows, TagsTheDispatchCannotMatchAreRefused) {
    int before = 0;
    GetDispatchTable(&before);
    EXPECT_EQ(RegisterDispatchRow({"", TakeOther, nullptr}), -1);
    EXPECT_EQ(RegisterDispatchRow({nullptr, TakeOther, nullptr}), -1);
    EXPECT_EQ(RegisterDispatchRow({"PQVRZVVVVVV", TakeOther, nullptr}), -1);  // longer than a header
    EXPECT_EQ(RegisterDispatchRow({"PQVRZV", nullptr, nullptr}), -1);         // nothing takes the slot
    int after = 0;
    GetDispatchTable(&after);
    EXPECT_EQ(after, before);
}

}  // namespace
