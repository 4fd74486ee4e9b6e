// Addresses: which the download client fetches, ids as path segments, and addresses and bodies
// as they appear in logs.

#include "module/networking/LogRedaction.h"
#include "module/networking/UrlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelk {
namespace {

TEST(UrlTextTest, OnlyAbsoluteHttpAddressesWithAHostAreWellFormed) {
    struct Case {
        std::string Url;
        bool WellFormed;
    };
    const std::vector<Case> cases = {
        {"http://example.com", true},
        {"https://example.com/a/b.png?x=1&y=%20#top", true},
        {"HTTPS://Example.COM:8443/", true},
        {"http://user:pw@127.0.0.1:80/x", true},
        {"http://[::1]:8080/x", true},
        {"http://host_name.local/x", true},
        {"", false},
        {"posts/spray/1/", false},
        {"/absolute/path", false},
        {"//example.com/x", false},
        {"ftp://example.com/x", false},
        {"file:///tmp/x.png", false},
        {"http://", false},
        {"http:///path", false},
        {"http://:80/x", false},
        {"http://host:/x", false},
        {"http://host:0/x", false},
        {"http://host:65536/x", false},
        {"http://host:8a/x", false},
        {"http://[::1/x", false},
        {"http://ex ample.com/", false},
        {"http://example.com/a b", false},
        {"http://example.com/a\tb", false},
        {"http://example.com/\x7f", false},
        {"http://example.com/<x>", false},
        {"http://example.com/%zz", false},
        {"http://example.com/%4", false},
        {"http://exa{mple.com/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWellFormedHttpUrl(c.Url), c.WellFormed) << c.Url;
    }
}

TEST(UrlTextTest, APathSegmentKeepsUnreservedCharactersAndEncodesTheRest) {
    struct Case {
        std::string Text;
        std::string Segment;
    };
    const std::vector<Case> cases = {
        {"abc-DEF_123.~", "abc-DEF_123.~"},
        {"", ""},
        {"a/b", "a%2Fb"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"a b?c=d#e&f%", "a%20b%3Fc%3Dd%23e%26f%25"},
        {"\xC3\xA9\n", "%C3%A9%0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapePathSegment(c.Text), c.Segment) << c.Text;
    }
}

TEST(UrlTextTest, CredentialsInAnAddressAreRedactedForTheLog) {
    struct Case {
        std::string Url;
        std::string Logged;
    };
    const std::vector<Case> cases = {
        {"https://api.example.com/v1/posts/spray/abc/",
         "https://api.example.com/v1/posts/spray/abc/"},
        {"https://cdn.example.com/p.png?alt=media&token=abc123",
         "https://cdn.example.com/p.png?alt=media&token=<redacted>"},
        {"https://s3.example.com/k?X-Amz-Credential=AK%2F1&X-Amz-Signature=ff&X-Amz-Expires=60",
         "https://s3.example.com/k?X-Amz-Credential=<redacted>&X-Amz-Signature=<redacted>&"
         "X-Amz-Expires=60"},
        {"https://maps.example.com/tile?key=K&sig=S&zoom=3",
         "https://maps.example.com/tile?key=<redacted>&sig=<redacted>&zoom=3"},
        {"https://user:password@example.com/x", "https://<redacted>@example.com/x"},
        {"https://example.com/cb#access_token=T&state=1",
         "https://example.com/cb#access_token=<redacted>&state=1"},
        {"https://example.com/x?flag&&monkey=banana", "https://example.com/x?flag&&monkey=banana"},
        {"not a url?password=p", "not a url?password=<redacted>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactUrlForLog(c.Url), c.Logged) << c.Url;
    }
}

TEST(LogRedactionTest, CredentialNamesAreRecognisedWithoutCaseOrSeparators) {
    for (const std::string name :
         {"token", "access_token", "refreshToken", "ID-TOKEN", "client_secret", "password",
          "Authorization", "api_key", "apiKey", "X-Amz-Signature", "key", "sig", "jwt",
          "set-cookie", "privateKey"}) {
        EXPECT_TRUE(IsCredentialName(name)) << name;
    }
    for (const std::string name : {"id", "spray_id", "sprayId", "cloudAnchorId", "RuntimeKey",
                                   "author", "keyword", "msg", "code", "url", "title"}) {
        EXPECT_FALSE(IsCredentialName(name)) << name;
    }
}

TEST(LogRedactionTest, ABodyIsLoggedAsItIsUnlessAKeyReadsLikeACredential) {
    struct Case {
        std::string Body;
        std::string Logged;
        bool Changed;
    };
    const std::vector<Case> cases = {
        {R"({"code":200,"msg":"ok","data":{"id":"a","n":[1,2.50,true,null]}})",
         R"({"code":200,"msg":"ok","data":{"id":"a","n":[1,2.50,true,null]}})", false},
        {R"( {"a" : 1} )", R"( {"a" : 1} )", false},
        {R"({"token":"t","data":{"list":[{"password":{"deep":[1,{"x":2}]},"ok":-3}],"z":"\u00e9\n"}})",
         R"({"token":"<redacted>","data":{"list":[{"password":"<redacted>","ok":-3}],"z":"é\n"}})",
         true},
        {R"([{"Authorization":"Bearer x"},{"apiKey":["a","b"]},{}])",
         R"([{"Authorization":"<redacted>"},{"apiKey":"<redacted>"},{}])", true},
        {"<html>oops</html>", "<17 bytes that are not JSON>", true},
        {R"({"a":1} trailing)", "<16 bytes that are not JSON>", true},
        {std::string(300, '[') + std::string(300, ']'), "<600 bytes that are not JSON>", true},
    };
    for (const Case& c : cases) {
        const RedactedBody logged = RedactJsonBodyForLog(c.Body);
        EXPECT_EQ(logged.Text, c.Logged) << c.Body;
        EXPECT_EQ(logged.Changed, c.Changed) << c.Body;
    }
}

TEST(LogRedactionTest, AParseErrorLosesTheInputItQuotes) {
    EXPECT_EQ(WithoutQuotedInput("invalid JSON: syntax error while parsing value - invalid "
                                 "literal; last read: '\"secret<U+0001>'"),
              "invalid JSON: syntax error while parsing value - invalid literal");
    EXPECT_EQ(WithoutQuotedInput("syntax error while parsing object - invalid literal; last "
                                 "read: '{\"a\":tr'; expected '}'"),
              "syntax error while parsing object - invalid literal; expected '}'");
    EXPECT_EQ(WithoutQuotedInput("code: expected an integer, got a string"),
              "code: expected an integer, got a string");
}

}  // namespace
}  // namespace trelk
