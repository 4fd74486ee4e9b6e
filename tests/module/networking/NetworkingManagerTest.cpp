// The backend calls as the backend sees them, the token they carry, and what a failure shows.

#include "module/networking/NetworkingManager.h"

#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/TrelkSignals.h"
#include "module/networking/IPopupPresenter.h"
#include "module/networking/JsonRestClient.h"
#include "module/records/RecordError.h"
#include "platform/http/HttpClient.h"
#include "tests/module/networking/NetworkingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

using platform::testing::Gate;
using platform::testing::LoopbackServer;
using TokenSignal = TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal;

// Keeps popups in the order they were shown, so a test can check both which popup appeared and how
// many times.
class RecordingPopups final : public IPopupPresenter {
public:
    void ShowPopup(TrelkConstants::PopupName popup) override { Shown.push_back(popup); }
    std::vector<TrelkConstants::PopupName> Shown;
};

// The default version matches the /v1/ prefix of the routes the fixture registers. A configuration
// with another version would miss every handler.
ProjectConfiguration Configuration(std::string serverAddress, std::string apiVersion = "/v1/") {
    ProjectConfiguration configuration;
    configuration.ServerAddress = std::move(serverAddress);
    configuration.ApiVersion = std::move(apiVersion);
    return configuration;
}

// Runs a real manager and REST client against a loopback HTTP server. Members are destroyed in
// reverse order of declaration, so the manager goes before the configuration, client, bus and
// popups it was given, and the server goes before the request log, statuses and gate its handlers
// use. Keep that order when adding members.
class NetworkingManagerTest : public NetworkingTest {
protected:
    NetworkingManagerTest() {
        auto& http = server.Server();
        // The captured group is the id, and it selects the answer: "missing" and "broken" give the
        // two failure shapes, anything else a found record.
        http.Get(R"(/v1/posts/spray/(.+)/)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
            seen.Add(request);
            const std::string id = request.matches[1];
            if (id == "missing") {
                response.status = 404;
                response.set_content(R"({"code":404,"msg":"Spray not found","data":null})",
                                     "application/json");
            } else if (id == "broken") {
                // Leaves the status at its default of 200, so the only thing wrong with this
                // answer is a body that doesn't parse as the envelope.
                response.set_content("<html>not the envelope</html>", "text/html");
            } else {
                // The id is spliced in unescaped, which holds as long as test ids contain no
                // quotes or backslashes. For "abc" the data starts {"spray":{"id":"abc"}.
                response.set_content(R"({"code":200,"msg":"ok","data":{"spray":{"id":")" + id +
                                         R"("},"is_collected":false,"collection_count":5}})",
                                     "application/json");
            }
        });
        // Builds a handler around a status member. The handler keeps a reference and loads the
        // value on each request, so a test can change the status between calls without registering
        // the route again.
        auto answer = [this](std::atomic<int>& status) {
            return [this, &status](const httplib::Request& request, httplib::Response& response) {
                seen.Add(request);
                // Only the two collection routes stop at the gate; the donation path doesn't
                // contain "/collection/" and is answered at once.
                if (request.path.find("/collection/") != std::string::npos) {
                    gate->Wait();
                }
                response.status = status.load();
                // A 204 answer carries no body, so the envelope is left out.
                if (response.status == 204) {
                    return;
                }
                response.set_content(
                    R"({"code":)" + std::to_string(status.load()) + R"(,"msg":"","data":{}})",
                    "application/json");
            };
        };
        http.Post("/v1/posts/collection/create/", answer(collectStatus));
        http.Post("/v1/posts/collection/delete/", answer(collectStatus));
        http.Post("/v1/posts/donation-form/create/", answer(donationStatus));
        server.Start();
        // With the gate open, collection calls pass straight through unless a test installs a new
        // gate.
        gate->Open();

        // Declared before the manager is initialised. Optional, because one test fires this signal
        // after disposing of the manager, when it may have no subscriber.
        bus.DeclareSignal<TokenSignal>(engine::MissingSubscriberPolicy::Optional);
        configuration.SetCurrentConfiguration(Configuration(server.BaseUrl()));
        rest.Initialize();
        manager->Initialize();
    }

    // Runs before the members are destroyed, so a test that ends early can't leave a handler
    // blocked while the server shuts down.
    void TearDown() override { gate->Open(); }

    // Points the configuration at a port nobody listens on, so later calls fail to connect instead
    // of getting an HTTP status. The manager isn't initialised again, so it has to pick up the new
    // address by itself.
    void UseRefusingBackend() {
        configuration.SetCurrentConfiguration(Configuration(
            "http://127.0.0.1:" + std::to_string(platform::testing::ClosedLoopbackPort())));
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Atomic because the test thread writes the statuses while server threads read them.
    std::atomic<int> collectStatus{200};
    std::atomic<int> donationStatus{200};
    RequestLog seen;
    LoopbackServer server;
    engine::SignalBus bus;
    ProjectConfigurationManager configuration;
    platform::HttpClientFactory http;
    JsonRestClient rest{runtime.Queue(), http};
    RecordingPopups popups;
    // Held by pointer so that a test can destroy the manager while a request is still running.
    std::unique_ptr<NetworkingManager> manager =
        std::make_unique<NetworkingManager>(configuration, rest, bus, &popups);
    // Members are constructed before the constructor body runs, so the capture already exists when
    // the client and manager are initialised there.
    engine::ScopedLogCapture logs;
};

TEST_F(NetworkingManagerTest, EachCallReachesItsPathWithItsBody) {
    struct Case {
        std::string Name;
        std::function<engine::Task<void>()> Call;
        std::string Method;
        std::string Path;
        std::string Body;
    };
    NetworkingManager& m = *manager;
    // The first lambda is a coroutine, which reads its capture through the closure object. The
    // closures live in this vector, which outlasts each awaited call.
    const std::vector<Case> cases = {
        {"download", [&m]() -> engine::Task<void> { (void)co_await m.GetTrelkData("abc123"); },
         "GET", "/v1/posts/spray/abc123/", ""},
        {"collect", [&m] { return m.CollectTrelk("abc123", true); }, "POST",
         "/v1/posts/collection/create/", R"({"spray_id":"abc123"})"},
        {"un-collect", [&m] { return m.CollectTrelk("abc123", false); }, "POST",
         "/v1/posts/collection/delete/", R"({"spray_id":"abc123"})"},
        {"donation", [&m] { return m.DonationFormCreate("abc123", 7); }, "POST",
         "/v1/posts/donation-form/create/", R"({"sprayId":"abc123","charityId":7})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // An empty error text means the task finished without failing.
        EXPECT_EQ(ErrorText(AwaitFailure(c.Call())), "");
        const SeenRequest request = seen.Last();
        EXPECT_EQ(request.Method, c.Method);
        EXPECT_EQ(request.Target, c.Path);
        // Compared as exact text, so key order and spacing count. The collection calls send
        // "spray_id", while the donation form sends "sprayId".
        EXPECT_EQ(request.Body, c.Body);
        EXPECT_EQ(request.Header("Accept"), "application/json");
        if (!c.Body.empty()) {
            EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
        }
    }
    EXPECT_TRUE(popups.Shown.empty());
}

TEST_F(NetworkingManagerTest, RequestsCarryNoAuthorizationBeforeATokenAndTheLastTokenAfter) {
    EXPECT_EQ(manager->DefaultAccessToken(), "");
    (void)Await(manager->GetTrelkData("abc"));
    // "<absent>" stands for a header that wasn't sent at all, as opposed to one sent with an empty
    // value.
    EXPECT_EQ(seen.Last().Header("Authorization"), "<absent>");

    bus.Fire(TokenSignal{"first-token"});
    EXPECT_EQ(manager->DefaultAccessToken(), "first-token");
    Await(manager->CollectTrelk("abc", true));
    EXPECT_EQ(seen.Last().Header("Authorization"), "Bearer first-token");

    bus.Fire(TokenSignal{"second-token"});
    Await(manager->DonationFormCreate("abc", 3));
    EXPECT_EQ(seen.Last().Header("Authorization"), "Bearer second-token");

    // An empty token takes the header away again rather than sending a bare "Bearer ".
    bus.Fire(TokenSignal{""});
    EXPECT_EQ(manager->DefaultAccessToken(), "");
    (void)Await(manager->GetTrelkData("abc"));
    EXPECT_EQ(seen.Last().Header("Authorization"), "<absent>");

    bus.Fire(TokenSignal{"third-token"});
    // Disposing ends the reaction to new tokens, but the last one is kept and calls still go out
    // with it.
    manager->Dispose();
    bus.Fire(TokenSignal{"after-dispose"});
    EXPECT_EQ(manager->DefaultAccessToken(), "third-token");
    (void)Await(manager->GetTrelkData("abc"));
    EXPECT_EQ(seen.Last().Header("Authorization"), "Bearer third-token");

    // The three tokens the manager took up all end in "-token", so one search covers them all.
    for (const std::string& line : logs.Texts()) {
        EXPECT_EQ(line.find("-token"), std::string::npos) << line;
    }
}

TEST_F(NetworkingManagerTest, TheBaseUrlIsTheServerAddressFollowedByTheApiVersion) {
    struct Case {
        std::string ServerAddress;
        std::string ApiVersion;
        std::string BaseUrl;
    };
    // The two parts are joined as they stand, with no slash added or removed. In the last row the
    // slash comes from the address instead of the version.
    const std::vector<Case> cases = {
        {"https://api.example.com", "/v1/", "https://api.example.com/v1/"},
        {"http://10.0.0.2:8080", "/api/v2/", "http://10.0.0.2:8080/api/v2/"},
        {"https://api.example.com/", "v3/", "https://api.example.com/v3/"},
    };
    for (const Case& c : cases) {
        configuration.SetCurrentConfiguration(Configuration(c.ServerAddress, c.ApiVersion));
        EXPECT_EQ(manager->BaseUrl(), c.BaseUrl);
    }
}

TEST_F(NetworkingManagerTest, ADownloadGivesTheEnvelopeOrNothingAndShowsNoPopup) {
    const auto found = Await(manager->GetTrelkData("abc"));
    ASSERT_TRUE(found && found->Data && found->Data->TrelkData);
    EXPECT_EQ(found->Data->TrelkData->Id, "abc");
    EXPECT_EQ(found->Data->CollectionCount, 5);

    // Three outcomes are kept apart: a 404 gives an empty result, an unreadable body a
    // RecordError, and a refused connection an HttpTransportError.
    EXPECT_FALSE(Await(manager->GetTrelkData("missing")));
    ExpectError<RecordError>(AwaitFailure(manager->GetTrelkData("broken")),
                             [](const RecordError&) {});
    UseRefusingBackend();
    ExpectError<platform::HttpTransportError>(AwaitFailure(manager->GetTrelkData("abc")),
                                              [](const platform::HttpTransportError&) {});
    EXPECT_TRUE(popups.Shown.empty());
}

TEST_F(NetworkingManagerTest, ATrelkIdStaysOneSegmentOfTheDownloadPath) {
    struct Case {
        std::string Id;
        std::string Target;
    };
    // Slashes, spaces, "?" and "#" are percent-encoded, so an id can't add segments, a query or a
    // fragment. Dots stay literal beside other characters, but an id that is just ".." has them
    // encoded too.
    const std::vector<Case> cases = {
        {"../collection/create", "/v1/posts/spray/..%2Fcollection%2Fcreate/"},
        {"a b?c=1#d", "/v1/posts/spray/a%20b%3Fc%3D1%23d/"},
        {"..", "/v1/posts/spray/%2E%2E/"},
        {"Ab-9_.~", "/v1/posts/spray/Ab-9_.~/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        (void)AwaitFailure(manager->GetTrelkData(c.Id));
        // The outcome of the download is ignored; only the target the server received matters
        // here.
        EXPECT_EQ(seen.Last().Method, "GET");
        EXPECT_EQ(seen.Last().Target, c.Target);
    }
}

TEST_F(NetworkingManagerTest, AFailedCollectShowsErrorCollectingTrelkOncePerRequest) {
    struct Case {
        bool IsCollected;
        int Status;
        size_t Popups;
    };
    // Both 200 and 204 count as success. An error status shows one popup in either direction, yet
    // the task itself still finishes without an error.
    const std::vector<Case> cases = {
        {true, 200, 0}, {true, 204, 0}, {true, 500, 1}, {false, 404, 1}, {false, 401, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Status) + (c.IsCollected ? " collect" : " un-collect"));
        popups.Shown.clear();
        collectStatus = c.Status;
        EXPECT_EQ(ErrorText(AwaitFailure(manager->CollectTrelk("abc", c.IsCollected))), "");
        EXPECT_EQ(popups.Shown.size(), c.Popups);
        for (auto popup : popups.Shown) {
            EXPECT_EQ(popup, TrelkConstants::PopupName::ErrorCollectingTrelk);
        }
    }

    popups.Shown.clear();
    // With no answer at all, the popup is shown and the task fails as well.
    UseRefusingBackend();
    ExpectError<platform::HttpTransportError>(AwaitFailure(manager->CollectTrelk("abc", true)),
                                              [](const platform::HttpTransportError&) {});
    EXPECT_EQ(popups.Shown, std::vector{TrelkConstants::PopupName::ErrorCollectingTrelk});
}

// Unlike a collect, a donation never reaches the popup presenter; an error status passes quietly
// and only a failed connection reaches the caller.
TEST_F(NetworkingManagerTest, DonationFailuresShowNothingAndOnlyNoAnswerFailsTheTask) {
    donationStatus = 500;
    EXPECT_EQ(ErrorText(AwaitFailure(manager->DonationFormCreate("abc", 1))), "");
    UseRefusingBackend();
    ExpectError<platform::HttpTransportError>(AwaitFailure(manager->DonationFormCreate("abc", 1)),
                                              [](const platform::HttpTransportError&) {});
    EXPECT_TRUE(popups.Shown.empty());
}

TEST_F(NetworkingManagerTest, WithoutAPopupPresenterAFailedCollectIsAnErrorLine) {
    // This second manager is never initialised, so a collect has to work without that step.
    NetworkingManager headless(configuration, rest, bus, nullptr);
    collectStatus = 500;
    EXPECT_EQ(ErrorText(AwaitFailure(headless.CollectTrelk("abc", true))), "");
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "ErrorCollectingTrelk"));
}

TEST_F(NetworkingManagerTest, ACollectFailingAfterTheManagerIsGoneShowsNoPopup) {
    // Must be replaced before the call, since the handler looks up the gate when the request
    // arrives.
    gate = std::make_shared<Gate>();  // the collect handlers now wait
    collectStatus = 500;
    engine::Task<void> collecting = manager->CollectTrelk("abc", true);
    // Returns once the handler is held at the gate, which proves the request is in flight before
    // the manager is destroyed.
    gate->WaitUntilEntered();
    manager->Dispose();
    manager.reset();
    // Only now can the 500 be sent, so the failure is handled with no manager left. The task must
    // still complete, without touching the presenter.
    gate->Open();
    EXPECT_EQ(ErrorText(AwaitFailure(std::move(collecting))), "");
    EXPECT_TRUE(popups.Shown.empty());
}

}  // namespace
}  // namespace trelk::testing
