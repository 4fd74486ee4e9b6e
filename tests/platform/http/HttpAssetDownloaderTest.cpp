#include "platform/http/HttpAssetDownloader.h"

#include "engine/async/Task.h"
#include "platform/http/HttpClient.h"
#include "tests/engine/async/AsyncTestRuntime.h"
#include "tests/platform/http/LoopbackServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A download as its awaiting task saw it, and on which thread the task resumed.
struct ObservedDownload {
    engine::AssetDownload Download;
    std::thread::id Thread;
};

engine::Task<ObservedDownload> DownloadAndObserve(engine::IAssetDownloader& downloader, std::string url) {
    engine::Task<engine::AssetDownload> running = downloader.Download(std::move(url));
    engine::AssetDownload download = co_await std::move(running);
    co_return ObservedDownload{std::move(download), std::this_thread::get_id()};
}

class HttpAssetDownloaderTest : public engine::testing::AsyncTest {
protected:
    HttpAssetDownloaderTest() {
        server.Server().Get("/bundles/templates.bundle",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_content(BundleBytes(), "application/octet-stream");
                            });
        server.Server().Get("/bundles/teapot",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.status = 418;
                                response.set_header("X-Secret-Header", "do-not-repeat");
                                response.set_content("short and stout", "text/plain");
                            });
        server.Start();
    }

    // Binary on purpose: NUL and high bytes must come through unchanged.
    static std::string BundleBytes() {
        std::string bytes = "TRELKBUNDLE";
        bytes.push_back('\0');
        bytes.push_back(static_cast<char>(0xff));
        bytes.append(3000, 'b');
        return bytes;
    }

    ObservedDownload Run(const std::string& url) {
        engine::Task<ObservedDownload> task = DownloadAndObserve(downloader, url);
        EXPECT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); })) << url;
        return task.Result();
    }

    testing::LoopbackServer server;
    HttpAssetDownloader downloader{std::make_unique<HttpClient>(queue)};
};

TEST_F(HttpAssetDownloaderTest, ASuccessfulGetIsTheDownloadOnTheMainThread) {
    const ObservedDownload seen = Run(server.BaseUrl() + "/bundles/templates.bundle");

    EXPECT_TRUE(seen.Download.Ok);
    EXPECT_EQ(seen.Download.Body, BundleBytes());
    EXPECT_EQ(seen.Download.Error, "");
    EXPECT_EQ(seen.Thread, queue.MainThreadId());
}

TEST_F(HttpAssetDownloaderTest, AnErrorStatusFailsWithTheStatusAndNoBody) {
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"/bundles/missing.bundle", "HTTP 404 Not Found"},
        {"/bundles/teapot", "HTTP 418 I'm a teapot"},
    };
    for (const Case& c : cases) {
        const ObservedDownload seen = Run(server.BaseUrl() + c.path);
        EXPECT_FALSE(seen.Download.Ok) << c.path;
        EXPECT_EQ(seen.Download.Error, c.error) << c.path;
        // An error page is not content the catalogue could mistake for a bundle.
        EXPECT_EQ(seen.Download.Body, "") << c.path;
        EXPECT_THAT(seen.Download.Error, ::testing::Not(HasSubstr("do-not-repeat")));
        EXPECT_EQ(seen.Thread, queue.MainThreadId());
    }
}

TEST_F(HttpAssetDownloaderTest, ARefusedConnectionFailsNamingTheCause) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/catalog.hash";
    const ObservedDownload seen = Run(url);

    EXPECT_FALSE(seen.Download.Ok);
    EXPECT_THAT(seen.Download.Error, StartsWith("connection refused: "));
    EXPECT_EQ(seen.Download.Body, "");
    EXPECT_EQ(seen.Thread, queue.MainThreadId());
}

TEST_F(HttpAssetDownloaderTest, DestroyingTheDownloaderFailsADownloadStillOpen) {
    testing::Gate gate;
    testing::LoopbackServer slow;
    slow.Server().Get("/slow", [&gate](const httplib::Request&, httplib::Response& response) {
        gate.Wait();
        response.set_content("late", "text/plain");
    });
    slow.Start();
    std::optional<HttpAssetDownloader> doomed(std::in_place, std::make_unique<HttpClient>(queue));
    engine::Task<ObservedDownload> task = DownloadAndObserve(*doomed, slow.BaseUrl() + "/slow");
    gate.WaitUntilEntered();

    doomed.reset();
    gate.Open();
    ASSERT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); }));
    EXPECT_FALSE(task.Result().Download.Ok);
    EXPECT_THAT(task.Result().Download.Error, StartsWith("cancelled: "));
}

}  // namespace
}  // namespace platform
