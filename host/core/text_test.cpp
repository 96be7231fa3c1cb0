#include "core/text.h"

#include <gtest/gtest.h>

#include <set>

namespace korvel::text {
namespace {

TEST(Text, AsciiLowerTouchesOnlyAsciiLetters) {
    // A locale-aware tolower (the copy link_policy had) lowers Latin-1 bytes in a Latin-1
    // locale; protocol text must not change with the user's locale.
    struct row {
        std::string_view in, out;
    };
    for (auto [in, out] : {row{"MailTo", "mailto"}, row{"SUBJECT@[]^_`{", "subject@[]^_`{"},
                           row{"\xC4\xD6I", "\xC4\xD6i"}, row{"", ""}}) {
        EXPECT_EQ(ascii_lower(in), out) << in;
        EXPECT_TRUE(ascii_iequals(in, out)) << in;
    }
    EXPECT_FALSE(ascii_iequals("\xC4", "\xE4"));  // Ä and ä in Latin-1 are not ASCII letters
    EXPECT_FALSE(ascii_iequals("attachment", "attachmen"));
    EXPECT_FALSE(ascii_iequals("@", "`"));  // one bit apart, like 'A' and 'a', but not letters
}

TEST(Text, TrimRemovesOnlyTheGivenSetAtBothEnds) {
    struct row {
        std::string_view in, set, out;
    };
    for (auto [in, set, out] : {row{" \ta=1 \t", blank, "a=1"}, row{"\r\na = 1\v\f", ascii_space, "a = 1"},
                                row{"\ra=1\n", blank, "\ra=1\n"}, row{" \t ", blank, ""}, row{"", blank, ""}}) {
        EXPECT_EQ(trim(in, set), out) << in;
    }
}

TEST(Text, ConstantTimeEqualsIsPlainEquality) {
    EXPECT_TRUE(constant_time_equals("0123abcd", "0123abcd"));
    EXPECT_TRUE(constant_time_equals("", ""));
    EXPECT_FALSE(constant_time_equals("0123abcd", "0123abce"));
    EXPECT_FALSE(constant_time_equals("0123abcd", "0123abc"));  // a prefix is not equal
    EXPECT_FALSE(constant_time_equals("", "a"));
    EXPECT_FALSE(constant_time_equals(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(Text, RandomHexHasTheAskedLengthAndDiffersEachTime) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 32u, 64u}) {
        const std::string hex = random_hex(n);
        EXPECT_EQ(hex.size(), n);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    }
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) seen.insert(random_hex(32));
    EXPECT_EQ(seen.size(), 16u);
}

}  // namespace
}  // namespace korvel::text
