// The trending-sticker stand-in over loopback HTTP: the list in the service's shape, its paging,
// its key, and sample stickers that are real animated GIFs with transparency.

#include "apps/trelk-devserver/DevServerOptions.h"
#include "platform/gif/GifDecoder.h"
#include "tests/apps/trelk-devserver/DevServerFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelk::devserver::testing {
namespace {

// Fetches the trending list over HTTP and checks its ids, paging limits and key handling, then
// downloads listed animations and decodes them. The list tests go through one helper that checks
// status and content type before parsing, and a second that reduces an answer to its ids, so pages
// compare as plain lists. The server runs without a key at first; a key takes effect by changing
// the options and restarting. The command-line test parses options directly and needs no server.
class TrendingStickerServiceTest : public DevServerTest {
protected:
    nlohmann::json Trending(const std::string& query, int expectedStatus = 200) {
        const httplib::Result result = Get("/giphy/v1/stickers/trending" + query, "");
        EXPECT_TRUE(result);
        // The ASSERT macros only work in functions returning void, so a failed request is recorded
        // by EXPECT and this return keeps the empty result from being dereferenced.
        if (!result) {
            return {};
        }
        EXPECT_EQ(result->status, expectedStatus) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        return nlohmann::json::parse(result->body);
    }

    static std::vector<std::string> Ids(const nlohmann::json& answer) {
        std::vector<std::string> ids;
        for (const nlohmann::json& record : answer.at("data")) {
            // Both lookups use at(), which throws on a missing key, so a record without an id
            // fails the test instead of being skipped.
            ids.push_back(record.at("id"));
        }
        return ids;
    }
};

TEST_F(TrendingStickerServiceTest, ListsPagesOfStickersWhoseAnimationsItServes) {
    const nlohmann::json first = Trending("?limit=3");
    EXPECT_EQ(Ids(first),
              (std::vector<std::string>{"trelk-sample-01", "trelk-sample-02", "trelk-sample-03"}));
    EXPECT_EQ(first["pagination"]["total_count"], 30);
    EXPECT_EQ(first["meta"]["status"], 200);
    // Offsets count from zero: skipping 28 of the 30 stickers leaves numbers 29 and 30.
    EXPECT_EQ(Ids(Trending("?limit=2&offset=28")),
              (std::vector<std::string>{"trelk-sample-29", "trelk-sample-30"}));
    EXPECT_EQ(Ids(Trending("?limit=5&offset=29")), (std::vector<std::string>{"trelk-sample-30"}));
    // An offset equal to the total is still a good request: status 200 with an empty list.
    EXPECT_TRUE(Ids(Trending("?offset=30")).empty());
    EXPECT_EQ(Ids(Trending("")).size(), 25u) << "the default count";

    const nlohmann::json& images = first["data"][1]["images"];
    struct Rendition {
        const char* name;
        int width;
    };
    for (const Rendition& r :
         {Rendition{"fixed_width_small", 100}, Rendition{"fixed_width", 200}}) {
        SCOPED_TRACE(r.name);
        const std::string url = images[r.name]["url"];
        // A prefix test. It has to be an ASSERT because the next request cuts the origin's length
        // off the URL to get a path.
        ASSERT_EQ(url.rfind(server->Origin(), 0), 0u) << url;
        const httplib::Result gif = Get(url.substr(server->Origin().size()), "");
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->status, 200);
        EXPECT_EQ(gif->get_header_value("Content-Type"), "image/gif");
        auto decoder = platform::GifDecoder::Open({gif->body.begin(), gif->body.end()});
        EXPECT_EQ(decoder->Info().Width, r.width);
        EXPECT_EQ(decoder->Info().Height, r.width);
        EXPECT_EQ(decoder->Info().LoopCount, 0) << "loops forever";
        // Two frames are read below, so a still picture must stop the test here.
        ASSERT_GT(decoder->Info().FrameCount, 1);
        platform::GifFrame a;
        platform::GifFrame b;
        ASSERT_TRUE(decoder->ReadFrame(a));
        ASSERT_TRUE(decoder->ReadFrame(b));
        EXPECT_NE(a.Pixels, b.Pixels) << "animated";
        EXPECT_EQ(a.Pixels.GetPixel(0, 0).a, 0) << "transparent around the sticker";
    }
    const httplib::Result other =
        Get(first["data"][2]["images"]["fixed_width"]["url"].get<std::string>().substr(
                server->Origin().size()),
            "");
    ASSERT_TRUE(other);
    // Both sides are the fixed_width rendition, of the third and the second sticker, so a
    // difference can't come from the picture size.
    EXPECT_NE(
        other->body,
        Get(images["fixed_width"]["url"].get<std::string>().substr(server->Origin().size()), "")
            ->body)
        << "each sticker is its own";
}

TEST_F(TrendingStickerServiceTest, RefusesWhatTheServiceWouldRefuse) {
    // "2x" and "1.5" start with valid digits, so a parser that stops at the first odd character
    // would wrongly accept them.
    const char* badQueries[] = {"?limit=0",  "?limit=51",  "?limit=ten",
                                "?limit=2x", "?offset=-1", "?offset=1.5"};
    for (const char* query : badQueries) {
        SCOPED_TRACE(query);
        const nlohmann::json answer = Trending(query, 400);
        EXPECT_TRUE(answer["data"].empty());
        EXPECT_EQ(answer["meta"]["status"], 400);
    }
    // The ids run from 01 to 30, so 31 and 00 lie just outside; the third path pairs a listed
    // sticker with an unknown size.
    for (const char* path :
         {"/giphy/media/trelk-sample-31/200w.gif", "/giphy/media/trelk-sample-00/100w.gif",
          "/giphy/media/trelk-sample-01/300w.gif", "/giphy/media/../x.gif"}) {
        SCOPED_TRACE(path);
        const httplib::Result result = Get(path, "");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
    }

    // The options are read at start, so the key must be set before the restart. The earlier
    // requests passed without any key.
    options.Trending.ApiKey = "sticker-key";
    Restart();
    EXPECT_TRUE(Trending("", 401)["data"].empty());
    EXPECT_TRUE(Trending("?api_key=other", 401)["data"].empty());
    EXPECT_EQ(Ids(Trending("?api_key=sticker-key&limit=1")),
              (std::vector<std::string>{"trelk-sample-01"}));
}

TEST(TrendingStickerOptionsTest, TheCommandLineSetsTheKeyAndTheCount) {
    const std::vector<std::string> good = {"--giphy-key", "k", "--trending-count", "7"};
    const DevServerOptions options = ParseDevServerOptions(good);
    EXPECT_EQ(options.Trending.ApiKey, "k");
    EXPECT_EQ(options.Trending.Count, 7);
    // Text that is not a number must throw the same error type as a number out of range.
    for (const char* count : {"0", "100", "many"}) {
        const std::vector<std::string> bad = {"--trending-count", count};
        EXPECT_THROW((void)ParseDevServerOptions(bad), OptionsError) << count;
    }
}

}  // namespace
}  // namespace trelk::devserver::testing
