// UTF-8 <-> UTF-16 conversion without a VM: every well-formed text survives the round trip, and
// malformed input becomes U+FFFD, one per maximal broken subsequence.

#include "platform/host/JniStrings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform {
namespace {

// One text in both encodings. PrintTo makes GoogleTest show the case's name in place of its raw
// bytes.
struct WellFormedCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    friend void PrintTo(const WellFormedCase& c, std::ostream* out) { *out << c.name; }
};

class JniStringsWellFormedTest : public ::testing::TestWithParam<WellFormedCase> {};

// Each direction is compared with a written-out literal rather than with the other's result, so
// two errors that cancel each other out cannot pass.
TEST_P(JniStringsWellFormedTest, ConvertsBothWaysWithoutLoss) {
    const WellFormedCase& c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

// The cases cover sequences of one to four bytes and the edges of the valid range: U+D7FF is the
// last code point before the surrogates, and U+10FFFF becomes the pair DBFF DFFF. The text with a
// NUL is built with an explicit length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, JniStringsWellFormedTest,
    ::testing::Values(WellFormedCase{"Empty", "", u""},
                      WellFormedCase{"Ascii", "CreateSpray", u"CreateSpray"},
                      WellFormedCase{"EmbeddedNul", std::string("a\0b", 3),
                                     std::u16string(u"a\0b", 3)},
                      WellFormedCase{"TwoByte", "caf\xC3\xA9", u"caf\u00E9"},
                      WellFormedCase{"ThreeByte", "\xE2\x82\xAC 5", u"\u20AC 5"},
                      // Outside the Basic Multilingual Plane: a surrogate pair in UTF-16.
                      WellFormedCase{"Emoji", "hi \xF0\x9F\x98\x80!", u"hi \U0001F600!"},
                      WellFormedCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      WellFormedCase{"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tested in one direction only, because a replacement character no longer tells which bytes it
// stands for.
struct MalformedUtf8Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
    friend void PrintTo(const MalformedUtf8Case& c, std::ostream* out) { *out << c.name; }
};

class JniStringsMalformedTest : public ::testing::TestWithParam<MalformedUtf8Case> {};

TEST_P(JniStringsMalformedTest, BecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().expected);
}

// A broken start that could still have become valid counts once: E2 82 at the end gives one
// U+FFFD. A byte that cannot continue the sequence starts a new one: after E0 the second byte must
// be at least A0, after ED at most 9F, after F4 at most 8F, so E0 80 AF gives three and F4 90 80
// 80 gives four. Plain characters after the break are kept.
INSTANTIATE_TEST_SUITE_P(
    Inputs, JniStringsMalformedTest,
    ::testing::Values(MalformedUtf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                      MalformedUtf8Case{"TruncatedAtEnd", "a\xE2\x82", u"a\uFFFD"},
                      MalformedUtf8Case{"TruncatedBeforeAscii", "\xF0\x9F\x98z", u"\uFFFDz"},
                      MalformedUtf8Case{"OverlongSlash", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      MalformedUtf8Case{"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                      MalformedUtf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      MalformedUtf8Case{"AboveUnicode", "\xF4\x90\x80\x80",
                                        u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      MalformedUtf8Case{"InvalidLeadByte",
                                        "\xFF"
                                        "ok",
                                        u"\uFFFDok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JniStringsUtf16Test, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::u16string lonelyHigh = {u'a', 0xD83D, u'b'};
    const std::u16string lonelyLow = {0xDE00, u'c'};
    const std::u16string highAtEnd = {u'd', 0xD83D};
    // The high surrogate is replaced alone, and the b after it must not be swallowed as its
    // missing half. The literal is split because b is a hex digit and would otherwise be read as
    // part of the \xBD escape.
    EXPECT_EQ(Utf16ToUtf8(lonelyHigh),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(lonelyLow),
              "\xEF\xBF\xBD"
              "c");
    EXPECT_EQ(Utf16ToUtf8(highAtEnd), "d\xEF\xBF\xBD");
}

}  // namespace
}  // namespace platform
