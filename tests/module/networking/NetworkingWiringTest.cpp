// The networking services in the real app-wide context: bound at their steps, alive across scene
// loads, the trelk data manager holding the id the host's discover command sets, and the host's
// token on the requests that follow.

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/NativeController.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/TrelkModule.h"
#include "module/core/TrelkUtils.h"
#include "module/core/WiringSlots.h"
#include "module/networking/JsonRestClient.h"
#include "module/networking/NetworkingInstaller.h"
#include "module/networking/NetworkingManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/networking/UserDataManager.h"
#include "platform/http/HttpClient.h"
#include "tests/module/networking/NetworkingTestSupport.h"

#include "tests/module/support/TestRuntime.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trelk::testing {
namespace {

// An entry point's own transport: libcurl clients whose requests it notes before sending.
class NotingHttpClient final : public platform::IHttpClient {
public:
    NotingHttpClient(std::unique_ptr<platform::IHttpClient> inner, std::vector<std::string>& sent)
        : _inner(std::move(inner)), _sent(sent) {}
    void SetDefaultHeader(std::string_view name, std::string_view value) override {
        _inner->SetDefaultHeader(name, value);
    }
    bool RemoveDefaultHeader(std::string_view name) override {
        return _inner->RemoveDefaultHeader(name);
    }
    platform::HttpHeaders DefaultHeaders() const override { return _inner->DefaultHeaders(); }
    engine::Task<platform::HttpResult> Send(platform::HttpRequest request) override {
        _sent.push_back(request.Url);
        return _inner->Send(std::move(request));
    }

private:
    std::unique_ptr<platform::IHttpClient> _inner;
    std::vector<std::string>& _sent;
};

class NotingHttpClientFactory final : public platform::IHttpClientFactory {
public:
    std::unique_ptr<platform::IHttpClient> CreateClient(engine::MainThreadQueue& queue) override {
        ++ClientsMade;
        return std::make_unique<NotingHttpClient>(_curl.CreateClient(queue), Sent);
    }
    int ClientsMade = 0;
    std::vector<std::string> Sent;

private:
    platform::HttpClientFactory _curl;
};

class NetworkingWiringTest : public ::testing::Test {
protected:
    // Steps the module's frames, yielding between them, until the task is done (HTTP answers
    // arrive in real time); the limit only keeps a broken test from hanging.
    template <typename T>
    bool Finish(const engine::Task<T>& task) {
        for (int i = 0; i < 2'000'000 && !task.IsCompleted(); ++i) {
            runtime->Step();
            std::this_thread::yield();
        }
        return task.IsCompleted();
    }
    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(Finish(task));
        return std::move(task).Result();
    }
    template <typename T>
    std::exception_ptr AwaitFailure(engine::Task<T> task) {
        EXPECT_TRUE(Finish(task));
        return task.Exception();
    }

    void SetUp() override {
        options.PreferencesFile = folder / "prefs" / "preferences.sqlite";
        options.TemporaryCacheFolder = folder / "cache";
        server.Server().Get(R"(/v1/posts/spray/(.+)/)", [this](const httplib::Request& request,
                                                               httplib::Response& response) {
            seen.Add(request);
            response.set_content(R"({"code":200,"msg":"ok","data":{"spray":{"id":"x"}}})",
                                 "application/json");
        });
        server.Start();
    }

    void TearDown() override {
        module = nullptr;
        runtime.reset();
        RestoreScreen();
        ClearWiring();
        TrelkUtils::SetUnloadUnusedAssetsHook({});
    }

    void Start(bool withNetworking) {
        if (withNetworking) {
            UseNetworking();
        }
        runtime = MakeTestRuntime(options);
        module = &runtime->Module();
        runtime->Start();
        runtime->Step();
    }

    // A host message, handled in the next frame as one from the host.
    void Send(const std::string& method, const std::string& argument = "") {
        ASSERT_TRUE(NativeController::ReceiveMessage(method, argument));
        runtime->Step();
    }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    TrelkModuleOptions options;
    RequestLog seen;
    platform::testing::LoopbackServer server;
    std::unique_ptr<TrelkRuntime> runtime;
    TrelkModule* module = nullptr;
};

TEST_F(NetworkingWiringTest, TheServicesAreAppWideAndTheTrelkDataManagerHoldsTheActiveId) {
    Start(true);
    engine::DiContext& app = module->AppContext();
    auto& networking = app.Resolve<NetworkingManager>();
    auto& trelks = app.Resolve<TrelkDataManager>();
    EXPECT_EQ(&app.Resolve<IActiveTrelkIdHolder>(), static_cast<IActiveTrelkIdHolder*>(&trelks));
    EXPECT_EQ(JsonRestClient::Instance(), &app.Resolve<JsonRestClient>());
    EXPECT_FALSE(app.Resolve<UserDataManager>().CurrentSprayUserProfile().has_value());
    EXPECT_EQ(trelks.ActiveTrelk(), nullptr);

    Send("LiveViewSpray", "trelk-9");
    ASSERT_NE(module->SceneContext(), nullptr);
    EXPECT_EQ(module->SceneContext()->Name(), "Discovery");
    EXPECT_EQ(trelks.ActiveTrelkId(), "trelk-9");
    EXPECT_EQ(&module->Resolve<NetworkingManager>(), &networking);
    EXPECT_EQ(&module->Resolve<TrelkDataManager>(), &trelks);
}

TEST_F(NetworkingWiringTest, TheHostsTokenIsOnEveryLaterRequestAndInNoLogLine) {
    engine::ScopedLogCapture logs;
    Start(true);
    engine::DiContext& app = module->AppContext();
    ProjectConfiguration configuration;
    configuration.ServerAddress = server.BaseUrl();
    app.Resolve<ProjectConfigurationManager>().SetCurrentConfiguration(configuration);
    auto& networking = app.Resolve<NetworkingManager>();

    EXPECT_TRUE(Await(networking.GetTrelkData("before")).has_value());
    EXPECT_EQ(seen.Last().Header("Authorization"), "<absent>");

    Send("SetFirebaseToken", "host-token-5e6f");
    EXPECT_EQ(networking.DefaultAccessToken(), "host-token-5e6f");
    EXPECT_TRUE(Await(networking.GetTrelkData("after")).has_value());
    EXPECT_EQ(seen.Last().Target, "/v1/posts/spray/after/");
    EXPECT_EQ(seen.Last().Header("Authorization"), "Bearer host-token-5e6f");
    EXPECT_EQ(seen.Last().Header("Accept"), "application/json");
    for (const std::string& line : logs.Texts()) {
        EXPECT_EQ(line.find("host-token-5e6f"), std::string::npos) << line;
    }
}

TEST_F(NetworkingWiringTest, TheBackendIsReachedThroughTheTransportTheEntryPointGives) {
    NotingHttpClientFactory transport;
    options.Http = &transport;
    Start(true);
    // The REST client's two: the API client and the download client.
    EXPECT_EQ(transport.ClientsMade, 2);
    engine::DiContext& app = module->AppContext();
    ProjectConfiguration configuration;
    configuration.ServerAddress = server.BaseUrl();
    app.Resolve<ProjectConfigurationManager>().SetCurrentConfiguration(configuration);

    EXPECT_TRUE(Await(app.Resolve<NetworkingManager>().GetTrelkData("given")).has_value());
    ASSERT_EQ(transport.Sent.size(), 1u);
    EXPECT_EQ(transport.Sent[0], server.BaseUrl() + "/v1/posts/spray/given/");
    EXPECT_EQ(seen.Last().Target, "/v1/posts/spray/given/");
}

TEST_F(NetworkingWiringTest, AFailedCollectShowsItsPopupFromTheDatabaseOnScreen) {
    Start(true);
    engine::DiContext& app = module->AppContext();
    ProjectConfiguration configuration;
    configuration.ServerAddress =
        "http://127.0.0.1:" + std::to_string(platform::testing::ClosedLoopbackPort());
    app.Resolve<ProjectConfigurationManager>().SetCurrentConfiguration(configuration);
    engine::Handle<engine::GameObject> root = engine::GameObject::Create("Popups");
    engine::Handle<engine::GameObject> object =
        engine::GameObject::Create("ErrorCollectingTrelk", *root);
    object->AddComponent<engine::Popup>();
    object->SetActive(false);
    engine::Handle<engine::PopupManager> popups = root->AddComponent<engine::PopupManager>();

    ASSERT_NE(AwaitFailure(app.Resolve<NetworkingManager>().CollectTrelk("abc", true)), nullptr);
    const std::vector<engine::Popup*> visible = popups->VisiblePopups();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->GetPopupName(), "ErrorCollectingTrelk");
}

TEST_F(NetworkingWiringTest, WithoutTheNetworkingInstallersThePlainHolderKeepsTheId) {
    Start(false);
    engine::DiContext& app = module->AppContext();
    EXPECT_EQ(app.TryResolve<NetworkingManager>(), nullptr);
    EXPECT_EQ(app.TryResolve<TrelkDataManager>(), nullptr);
    EXPECT_NE(dynamic_cast<ActiveTrelkIdHolder*>(&app.Resolve<IActiveTrelkIdHolder>()), nullptr);
}

}  // namespace
}  // namespace trelk::testing
