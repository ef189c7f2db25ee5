/*
 * Checks that Uuid reads the hyphenated form in either case, writes it in both, and makes random
 * values of version 4.
 */
#include "platform/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace kelmora;

TEST(Uuid, ParsesEitherCaseAndFormatsBoth) {
    const auto id = Uuid::fromString("3f2504e0-4F89-41d3-9A0C-0305e82c3301");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->upperString(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(id->lowerString(), "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    EXPECT_EQ(Uuid::fromString(id->lowerString()), id);
}

TEST(Uuid, RejectsAnythingButTheHyphenatedForm) {
    // Several of these texts have the right length of 36, so counting characters would not be
    // enough to refuse them.
    for (const char* text : {"", "3f2504e0-4f89-41d3-9a0c-0305e82c330", "3f2504e0-4f89-41d3-9a0c-0305e82c33011",
                             "3f2504e04f89-41d3-9a0c-0305e82c33011", "3f2504e0-4f89-41d3-9a0c-0305e82c330g",
                             "{f2504e0-4f89-41d3-9a0c-0305e82c3301", "3f2504e0+4f89-41d3-9a0c-0305e82c3301",
                             "3f2504e0-4f89-41d3-9a0c -305e82c3301"}) {
        EXPECT_FALSE(Uuid::fromString(text)) << text;
    }
}

TEST(Uuid, RandomIsVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const auto text = Uuid::random().lowerString();
        // Index 14 opens the third group and holds the version. Index 19 opens the fourth, whose
        // leading bits 10 leave only 8, 9, a and b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}
