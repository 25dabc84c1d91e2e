// The simulator's command table: one row per tag, each a whole
// proprietary tag with a handler.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/unit.h"

namespace {

TEST(SimCommands, TagsAreWholeUniqueAndHandled) {
    size_t n = 0;
    const kmxsim::Unit::Command *commands = kmxsim::Unit::firmwareCommands(&n);
    ASSERT_GT(n, 0u);
    std::set<std::string> tags;
    for (size_t i = 0; i < n; ++i) {
        std::string tag(commands[i].tag);
        SCOPED_TRACE(tag);
        EXPECT_TRUE(tags.insert(tag).second);
        EXPECT_EQ(tag.size(), 7u);
        EXPECT_EQ(tag.compare(0, 5, "PQVRR"), 0);
        EXPECT_NE(commands[i].handle, nullptr);
    }
}

}  // namespace
