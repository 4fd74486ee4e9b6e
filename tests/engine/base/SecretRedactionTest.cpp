/*
 * Checks how secrets are cut out of text before it is shown. A very short secret would match
 * inside ordinary words, so it is cut only where it stands as a complete value, while a long one
 * is cut wherever it occurs. Detection and redaction are checked together on the same rows.
 */
#include "engine/base/SecretRedaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

struct Case {
    std::string text;
    std::string secret;
    std::string expected;
};

TEST(SecretRedaction, ShortSecretsAreCutOnlyWhereTheyStandAsAValue) {
    // In "/x?token=T&T=1#T" only the T after the first equals sign is a value; the T used as a key
    // and the one after the hash stay.
    const std::vector<Case> cases = {
        // Inside words and dates: untouched.
        {"Exception occured for POST at uri http://h/x", "T",
         "Exception occured for POST at uri http://h/x"},
        {"created 2024-05-01T10:00:00Z", "T", "created 2024-05-01T10:00:00Z"},
        {"TTT", "T", "TTT"},
        {"Authorization: Bearer Tx", "T", "Authorization: Bearer Tx"},
        {"abc=Tx&b=1", "T", "abc=Tx&b=1"},
        {"\"Tx\"", "T", "\"Tx\""},
        {"unbearer T", "T", "unbearer T"},
        // As a value: cut.
        {"T", "T", "<redacted>"},
        {"Authorization: Bearer T", "T", "Authorization: Bearer <redacted>"},
        {"bearer  T, then", "T", "bearer  <redacted>, then"},
        {R"({"msg":"T","at":"2024-05-01T10:00"})", "T",
         R"({"msg":"<redacted>","at":"2024-05-01T10:00"})"},
        {"id 'T' unknown", "T", "id '<redacted>' unknown"},
        {"/x?token=T&T=1#T", "T", "/x?token=<redacted>&T=1#T"},
        {"a=T", "T", "a=<redacted>"},
        {"cookie: s=T; path=/", "T", "cookie: s=<redacted>; path=/"},
        // Nothing to cut.
        {"anything", "", "anything"},
        {"", "T", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactSecret(c.text, c.secret), c.expected) << c.text;
        // Detection must agree with redaction: a secret is found exactly when cutting it changes
        // the text.
        EXPECT_EQ(ContainsSecret(c.text, c.secret), c.expected != c.text) << c.text;
    }
}

TEST(SecretRedaction, LongSecretsAreCutWherever) {
    const std::string token = "tok-9f8e7d6c5b4a";
    EXPECT_EQ(RedactSecret("signed in as " + token + "!" + token + "x" + token, token),
              "signed in as <redacted>!<redacted>x<redacted>");
    // One character short of the token is no match, so the text stays as it is.
    EXPECT_EQ(RedactSecret("tok-9f8e7d6c5b4", token), "tok-9f8e7d6c5b4");
    EXPECT_TRUE(ContainsSecret("..." + token, token));
    // A secret that reads like the mark does not loop.
    EXPECT_EQ(RedactSecret("x<redacted>x", "<redacted>"), "x<redacted>x");

    // The short one first would cut into the long one and leave the rest of it.
    const std::vector<std::string> secrets = {"abc", "", "k='abc'-9"};
    // Cutting abc first would leave k='<redacted>'-9, with parts of the longer secret readable.
    // The empty entry must match nothing.
    EXPECT_EQ(RedactSecrets("POST k='abc'-9 \"abc\"", secrets), "POST <redacted> \"<redacted>\"");
}

}  // namespace
}  // namespace engine
