// The trending-sticker client against a loopback server answering as the service does, and as
// it should not.

#include "platform/gif/GiphyClient.h"

#include "engine/base/log.h"
#include "engine/scene/Runtime.h"
#include "platform/http/HttpClient.h"
#include "tests/platform/http/LoopbackServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

// Drives one request to its end. The client only hands back a task, so the runtime has to be run
// until that task completes; the limit given to RunUntil keeps a request that never finishes from
// hanging the test.
std::optional<GiphyResponse> Trending(engine::testing::Runtime& runtime, GiphyClient& client) {
    engine::Task<std::optional<GiphyResponse>> task = client.GetTrendingStickers();
    EXPECT_TRUE(runtime.RunUntil([&] { return task.IsCompleted(); }, 50'000'000));
    return std::move(task).Result();
}

// The first record carries fields the second lacks, type and width, so reading both shows that
// neither is required.
constexpr const char* TwoStickers = R"({"data": [
  {"id": "a1", "type": "sticker",
   "images": {"fixed_width_small": {"url": "http://x/a1/100w.gif", "width": "100"},
              "fixed_width": {"url": "http://x/a1/200w.gif"}}},
  {"id": "b2", "images": {"fixed_width_small": {"url": "http://x/b2/100w.gif"},
                          "fixed_width": {"url": "http://x/b2/200w.gif"}}}],
 "pagination": {"count": 2}, "meta": {"status": 200}})";

TEST(GiphyClientTest, AsksWithItsSettingsAndReadsTheRecordsInOrder) {
    engine::testing::Runtime runtime;
    testing::LoopbackServer server;
    // The handler fills these two through references while the request is served, so they are read
    // only after Trending has returned.
    httplib::Params asked;
    std::string path;
    server.Server().Get(R"(/v1/stickers/trending)",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            asked = request.params;
                            path = request.path;
                            response.set_content(TwoStickers, "application/json");
                        });
    server.Start();
    HttpClient http(runtime.Queue());
    // The base address ends in a slash, and the request must still arrive at
    // /v1/stickers/trending. The key contains & and = on purpose: unescaped, api_key=k&y=1 would
    // reach the server as the two parameters api_key=k and y=1.
    GiphyClient client(http, {.BaseUrl = server.BaseUrl() + "/v1/",
                              .ApiKey = "k&y=1",
                              .Limit = 7,
                              .Offset = 14,
                              .Rating = "pg-13",
                              .Language = "de"});

    const std::optional<GiphyResponse> answer = Trending(runtime, client);
    // Both checks are ASSERTs because the lines below dereference the answer and index its first
    // two records.
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->Data.size(), 2u);
    EXPECT_EQ(answer->Data[0].Id, "a1");
    EXPECT_EQ(answer->Data[0].Images.fixed_width_small.Url, "http://x/a1/100w.gif");
    EXPECT_EQ(answer->Data[0].Images.fixed_width.Url, "http://x/a1/200w.gif");
    EXPECT_EQ(answer->Data[1].Id, "b2");

    const auto param = [&](const char* name) {
        const auto found = asked.find(name);
        return found == asked.end() ? std::string("<none>") : found->second;
    };
    EXPECT_EQ(param("api_key"), "k&y=1") << "the key survives escaping";
    EXPECT_EQ(param("limit"), "7");
    EXPECT_EQ(param("offset"), "14");
    EXPECT_EQ(param("rating"), "pg-13");
    EXPECT_EQ(param("lang"), "de");
}

TEST(GiphyClientTest, AnythingButTheExpectedAnswerIsNothingAndNamesTheCauseWithoutTheKey) {
    // One reply of the server, given by status and body, and the text the client's warning must
    // contain for it.
    struct Case {
        const char* name;
        int status;
        std::string body;
        const char* logged;  // a part of the warning
    };
    // Only the first row fails by its HTTP status. The others answer 200, so the client has to
    // reject them by their body: first the JSON syntax, then the type of the root, then the data
    // member, absent or of the wrong type.
    const Case cases[] = {
        {"server error", 500, "{}", "HTTP 500"},
        {"not JSON", 200, "<html>busy</html>", "the answer: not valid JSON: "},
        // A server that echoes the request into a body that is not JSON: the parser's words
        // quote the unfinished string, key and all.
        {"not JSON, quoting the key", 200, "\"api_key=TopSecretKey42 <html>",
         "the answer: not valid JSON: "},
        {"not an object", 200, "[1, 2]", "the answer: expected an object, got an array"},
        {"no data", 200, R"({"meta": {"status": 200}})", "the answer: data: missing"},
        {"data not a list", 200, R"({"data": {"id": "a"}})",
         "the answer: data: expected an array, got an object"},
    };
    engine::testing::Runtime runtime;
    testing::LoopbackServer server;
    // One route, server and client serve every row, and the handler answers with whatever row this
    // points to. It is null until the loop sets it, so no request may be made before that.
    const Case* current = nullptr;
    server.Server().Get("/v1/stickers/trending",
                        [&](const httplib::Request&, httplib::Response& response) {
                            response.status = current->status;
                            response.set_content(current->body, "application/json");
                        });
    server.Start();
    HttpClient http(runtime.Queue());
    GiphyClient client(http, {.BaseUrl = server.BaseUrl() + "/v1/", .ApiKey = "TopSecretKey42"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // Each row has its own capture, so a warning logged for an earlier row cannot satisfy the
        // check for this one.
        engine::ScopedLogCapture log;
        EXPECT_EQ(Trending(runtime, client), std::nullopt);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.logged));
        // The key travels in the request's query, so a message quoting the address would leak it
        // just as one quoting the body would. Therefore every captured line is searched, not only
        // the expected warning.
        for (const std::string& line : log.Texts()) {
            EXPECT_EQ(line.find("TopSecretKey42"), std::string::npos) << line;
        }
    }

    // Nobody listening: a transport error is nothing too.
    GiphyClient nowhere(http, {.BaseUrl = "http://127.0.0.1:1/v1/", .ApiKey = "TopSecretKey42"});
    engine::ScopedLogCapture log;
    EXPECT_EQ(Trending(runtime, nowhere), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "failed"));
}

// Calls the parser directly, without a server. Five of the six entries each break one thing: no
// id, no small image, a number as address, a number as id, and a text in place of a record. Only
// the sixth survives, which also shows that a bad entry does not discard the rest of the list.
TEST(GiphyClientTest, RecordsWithoutAnIdOrAnAddressAreLeftOut) {
    const GiphyResponse response = ParseGiphyResponse(R"({"data": [
        {"images": {"fixed_width_small": {"url": "u"}, "fixed_width": {"url": "v"}}},
        {"id": "no-small", "images": {"fixed_width": {"url": "v"}}},
        {"id": "url-not-text", "images": {"fixed_width_small": {"url": 3}, "fixed_width": {"url": "v"}}},
        {"id": 12, "images": {"fixed_width_small": {"url": "u"}, "fixed_width": {"url": "v"}}},
        "not a record",
        {"id": "kept", "images": {"fixed_width_small": {"url": "u"}, "fixed_width": {"url": "v"}}}
    ]})");
    ASSERT_EQ(response.Data.size(), 1u);
    EXPECT_EQ(response.Data[0].Id, "kept");
    // An empty list is a valid answer without records, unlike a missing data member, which the
    // case table above expects to yield no answer at all.
    EXPECT_TRUE(ParseGiphyResponse(R"({"data": []})").Data.empty());
}

}  // namespace
}  // namespace platform
