// Pictures downloaded into textures from a loopback server, and the lines that name a failure.

#include "module/networking/ContentDownloadUtils.h"

#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "module/networking/JsonRestClient.h"
#include "platform/http/HttpClient.h"
#include "tests/module/networking/NetworkingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

using platform::testing::LoopbackServer;

// The two marked corners differ in colour and alpha, so a picture that comes back flipped or
// without its alpha channel gives other values at (0, 0) and at the far corner.
engine::Image Picture(int width, int height, engine::PixelFormat format) {
    engine::Image image(width, height, format);
    image.Fill({10, 200, 30, 255});
    image.SetPixel(0, 0, {255, 0, 0, 255});                   // bottom-left
    image.SetPixel(width - 1, height - 1, {0, 0, 255, 128});  // top-right
    return image;
}

// Copies byte for byte, zeros included, because the server's handlers take their bodies as
// strings.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class ContentDownloadUtilsTest : public NetworkingTest {
protected:
    // Registers the routes before the server starts. Encoding happens here once, so the tests
    // compare against pictures whose size, format and corners are known.
    ContentDownloadUtilsTest() {
        const std::string png =
            AsText(engine::EncodePng(Picture(7, 5, engine::PixelFormat::RGBA8)));
        const std::string jpeg =
            AsText(engine::EncodeJpeg(Picture(8, 6, engine::PixelFormat::RGB8), 90));
        Serve("/picture.png", png, "image/png");
        Serve("/picture.jpg", jpeg, "image/jpeg");
        Serve("/not-a-picture.png", "<html>this is not a picture</html>", "image/png");
        // The first half keeps the PNG signature, so this body looks like a picture at its start
        // and fails only as the decoder reads on.
        Serve("/cut.png", png.substr(0, png.size() / 2), "image/png");
        server.Server().Get("/gone.png",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                seen.Add(request);
                                response.status = 404;
                                response.set_content("not here", "text/plain");
                            });
        server.Start();
    }

    // Body and type are captured by value: the handler runs after this call has returned, when the
    // parameters no longer exist. Each request is recorded before it is answered.
    void Serve(const std::string& path, std::string body, std::string type) {
        server.Server().Get(
            path, [this, body, type](const httplib::Request& request, httplib::Response& response) {
                seen.Add(request);
                response.set_content(body, type.c_str());
            });
    }

    [[nodiscard]] std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    // The handlers write into this log, so it is declared before the server and is destroyed after
    // it.
    RequestLog seen;
    LoopbackServer server;
    // Uses the queue of the base fixture's runtime, which is built before these members and
    // destroyed after them.
    platform::HttpClient client{runtime.Queue()};
    engine::ScopedLogCapture logs;
};

TEST_F(ContentDownloadUtilsTest, PngAndJpegPicturesBecomeTexturesOfTheirSize) {
    struct Case {
        std::string Path;
        int Width;
        int Height;
        engine::TextureFormat Format;
    };
    // The format follows the file: the PNG was encoded with alpha and gives RGBA32, the JPEG has
    // none and gives RGB24.
    const std::vector<Case> cases = {
        {"/picture.png", 7, 5, engine::TextureFormat::RGBA32},
        {"/picture.jpg", 8, 6, engine::TextureFormat::RGB24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const std::shared_ptr<engine::Texture2D> texture =
            Await(ContentDownloadUtils::DownloadImage(client, Url(c.Path)));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->Width(), c.Width);
        EXPECT_EQ(texture->Height(), c.Height);
        EXPECT_EQ(texture->Format(), c.Format);
        // JPEG blurs single pixels; the field around them keeps its colour.
        const engine::Rgba8 middle = texture->GetPixel(c.Width / 2, c.Height / 2);
        // The tolerance of 12 per channel is there for JPEG's lossy coding; the PNG passes through
        // the same check.
        EXPECT_NEAR(middle.r, 10, 12);
        EXPECT_NEAR(middle.g, 200, 12);
        EXPECT_NEAR(middle.b, 30, 12);
    }
    // Rows stay bottom-up: the corners are where they were drawn.
    const auto png = Await(ContentDownloadUtils::DownloadImage(client, Url("/picture.png")));
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->GetPixel(0, 0), (engine::Rgba8{255, 0, 0, 255}));
    // For a 7 x 5 picture the top-right pixel is (6, 4). PNG is lossless, so colour and alpha 128
    // are compared exactly.
    EXPECT_EQ(png->GetPixel(6, 4), (engine::Rgba8{0, 0, 255, 128}));
    EXPECT_TRUE(logs.Texts().empty());
}

TEST_F(ContentDownloadUtilsTest, BytesThatAreNotAPictureAreLoggedAndGiveNoTexture) {
    // Both answers have status 200, so the failure lies in decoding. It has its own message, and
    // the message for a failed transfer must not appear with it.
    for (const std::string& path : std::vector<std::string>{"/not-a-picture.png", "/cut.png"}) {
        SCOPED_TRACE(path);
        logs.Sink().Clear();
        // The failure arrives as a null texture, not as an exception, so callers have to test the
        // pointer.
        EXPECT_EQ(Await(ContentDownloadUtils::DownloadImage(client, Url(path))), nullptr);
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                                  "Downloaded texture is NULL from URL: " + Url(path)));
        EXPECT_FALSE(logs.Contains("Unable to download texture"));
    }
}

TEST_F(ContentDownloadUtilsTest, AnErrorStatusOrNoAnswerIsLoggedAndGivesNoTexture) {
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(platform::testing::ClosedLoopbackPort()) + "/p.png";
    // Three ways to get no picture: a 404 whose body is plain text, a port where nothing listens,
    // and text that is no address. They share one message and one null result.
    for (const std::string& url : {Url("/gone.png"), refused, std::string("not a url")}) {
        SCOPED_TRACE(url);
        logs.Sink().Clear();
        EXPECT_EQ(Await(ContentDownloadUtils::DownloadImage(client, url)), nullptr);
        EXPECT_TRUE(
            logs.Contains(engine::LogLevel::Error, "Unable to download texture from URL: " + url));
        EXPECT_FALSE(logs.Contains("Downloaded texture is NULL"));
    }
}

TEST_F(ContentDownloadUtilsTest, TheAppWideClientDownloadsTheAddressUnchangedWithoutTheToken) {
    platform::HttpClientFactory http;
    JsonRestClient rest(runtime.Queue(), http);
    rest.Initialize();
    rest.SetDefaultAccessToken("api-token");
    const std::string url = Url("/picture.png?size=large&v=2");
    const std::shared_ptr<engine::Texture2D> texture =
        Await(ContentDownloadUtils::DownloadImage(url));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 7);
    const SeenRequest request = seen.Last();
    // The query has to arrive in the same order and spelling; the route itself matches on the path
    // alone.
    EXPECT_EQ(request.Target, "/picture.png?size=large&v=2");
    EXPECT_EQ(request.Header("Authorization"), "<absent>");
}

TEST_F(ContentDownloadUtilsTest, WithoutARestClientTheDownloadFailsAsOneThatGotNothing) {
    ASSERT_EQ(JsonRestClient::Instance(), nullptr);
    EXPECT_EQ(Await(ContentDownloadUtils::DownloadImage(Url("/picture.png"))), nullptr);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "Unable to download texture from URL: " + Url("/picture.png")));
    // The address is one the server would answer, so a count of zero shows that the call gave up
    // before sending.
    EXPECT_EQ(seen.Count(), 0u);
}

TEST_F(ContentDownloadUtilsTest, ACredentialInThePictureAddressIsNotLogged) {
    const std::string url = Url("/gone.png?alt=media&token=storage-secret");
    EXPECT_EQ(Await(ContentDownloadUtils::DownloadImage(client, url)), nullptr);
    // Only the value of the token parameter is replaced; the path and alt=media stay readable in
    // the log.
    EXPECT_TRUE(logs.Contains("Unable to download texture from URL: " +
                              Url("/gone.png?alt=media&token=<redacted>")));
    EXPECT_FALSE(logs.Contains("storage-secret"));
}

}  // namespace
}  // namespace trelk::testing
