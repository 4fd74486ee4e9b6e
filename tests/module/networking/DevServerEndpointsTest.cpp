// The backend calls against the local backend itself (trelk-devserver, in-process): a record
// the host uploaded comes down by id, the like toggles the caller's collection, a donation is
// registered, and the bearer token decides who may do any of it.

#include "apps/trelk-devserver/DevServer.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/image/ImageCodec.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/TrelkSignals.h"
#include "module/networking/ContentDownloadUtils.h"
#include "module/networking/IPopupPresenter.h"
#include "module/networking/JsonRestClient.h"
#include "module/networking/NetworkingManager.h"
#include "module/records/BackendBodies.h"
#include "module/records/RecordJson.h"
#include "platform/http/HttpClient.h"
#include "tests/module/networking/NetworkingTestSupport.h"
#include "tests/platform/http/TestCertificates.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

namespace fs = std::filesystem;
using TokenSignal = TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal;

// Both tokens are accepted by the server and stand for two different callers, which lets a test
// tell one user's collection state from the total.
const std::string HostToken = "host-user-token-3b1d";
const std::string OtherToken = "other-user-token-8e2a";

// Records the popups in the order they are asked for, so a test can require exactly one, or none.
class EndpointPopups final : public IPopupPresenter {
public:
    void ShowPopup(TrelkConstants::PopupName popup) override { Shown.push_back(popup); }
    std::vector<TrelkConstants::PopupName> Shown;
};

std::string BytesAsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class DevServerEndpointsTest : public NetworkingTest {
protected:
    // Builds the chain from the server up: server, configuration with its address, REST client,
    // then the manager that uses them. Each step reads values set by the one before, so the order
    // matters.
    void SetUp() override {
        devserver::DevServerOptions options;
        options.DataDir = sandbox / "data";
        options.Tokens = {HostToken, OtherToken};
        if (useTls) {
            certificates =
                platform::testing::WriteTestCertificates(sandbox / "tls", {"IP:127.0.0.1"});
            options.TlsCertificate = certificates.ServerCertificate;
            options.TlsKey = certificates.ServerKey;
            http.ExtraCaFile = certificates.CaCertificate.string();
        }
        server = std::make_unique<devserver::DevServer>(options);
        server->Start();

        // The signal is declared before the manager is initialized, since the tests hand over
        // their tokens by firing it on this bus.
        bus.DeclareSignal<TokenSignal>(engine::MissingSubscriberPolicy::Optional);
        ProjectConfiguration project;
        // Read after Start, so the configuration holds the origin of the running server.
        project.ServerAddress = server->Origin();
        project.ApiVersion = server->Options().ApiVersion;
        configuration.SetCurrentConfiguration(project);
        platform::HttpClientFactory transport(http);
        rest = std::make_unique<JsonRestClient>(runtime.Queue(), transport);
        rest->Initialize();
        manager = std::make_unique<NetworkingManager>(configuration, *rest, bus, &popups);
        manager->Initialize();
    }

    // Takes things down in the reverse of SetUp: the manager holds on to the REST client, and both
    // go before the server they talk to.
    void TearDown() override {
        manager.reset();
        rest.reset();
        server.reset();
    }

    // What the host uploads after a publish: the record as the module handed it over, with
    // the photo and the camera picture as real JPEG files.
    std::string Publish() {
        // Returns the new record's id, or an empty string when the upload got no answer or the
        // answer holds no id. Charity 7 is the one the donation test relies on.
        TrelkData record;
        record.Title = "Beach day";
        record.SprayThumbnail = ImageData{"/cache/photo.jpg"};
        record.SprayContext = ImageData{"/cache/context.jpg"};
        record.SprayImage = ImageData{""};
        record.Charity = Charity{7, "https://cdn.example.org/7.png", "Ocean Fund",
                                 "https://donate.example.org/7"};
        record.DataVersion = "2";
        engine::Image photo(12, 20, engine::PixelFormat::RGB8);
        photo.Fill({200, 120, 40, 255});
        const httplib::MultipartFormDataItems parts = {
            {"spray", ToJson(record), "", "application/json"},
            {"screenShot", BytesAsText(engine::EncodeJpeg(photo)), "photo.jpg", "image/jpeg"},
            {"sprayContext", BytesAsText(engine::EncodeJpeg(photo)), "context.jpg", "image/jpeg"},
        };
        // The upload plays the host application, so it uses a plain HTTP client with its own token
        // and leaves the module's client and token untouched.
        httplib::Client host(server->Origin());
        if (useTls) {
            // This client does not share the module's settings and needs the test CA set
            // separately.
            host.set_ca_cert_path(certificates.CaCertificate.c_str());
        }
        const httplib::Result result =
            host.Post("/v1/posts/spray/", {{"Authorization", "Bearer " + HostToken}}, parts);
        // EXPECT is used with a manual return because gtest's ASSERT macros return without a value
        // and cannot stand in a function that returns a string.
        EXPECT_TRUE(result);
        if (!result) {
            return {};
        }
        EXPECT_EQ(result->status, 200) << result->body;
        const auto answer = FromJson<WebResponse<CreateTrelkResponse>>(result->body);
        return answer.Data && answer.Data->TrelkId ? *answer.Data->TrelkId : std::string();
    }

    // A missing answer is reported as a test failure and replaced by an empty response, so callers
    // that go on to read Data have to expect it to be unset.
    [[nodiscard]] WebResponse<TrelkDetailData> Download(const std::string& id) {
        const auto answer = Await(manager->GetTrelkData(id));
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(WebResponse<TrelkDetailData>{});
    }

    // Read by SetUp and Publish; a derived fixture must set it before the base SetUp runs.
    bool useTls = false;
    engine::testing::ScratchFolder scratch;
    // Initialized from scratch, so it has to stay declared after it.
    fs::path sandbox = scratch.Path();
    platform::testing::TestCertificateFiles certificates;
    platform::HttpClientSettings http;
    std::unique_ptr<devserver::DevServer> server;
    engine::SignalBus bus;
    ProjectConfigurationManager configuration;
    std::unique_ptr<JsonRestClient> rest;
    EndpointPopups popups;
    std::unique_ptr<NetworkingManager> manager;
};

TEST_F(DevServerEndpointsTest, AnUploadedRecordComesDownByIdWithItsPictures) {
    const std::string id = Publish();
    ASSERT_FALSE(id.empty());
    bus.Fire(TokenSignal{HostToken});

    const WebResponse<TrelkDetailData> answer = Download(id);
    EXPECT_EQ(answer.Code, 200);
    ASSERT_TRUE(answer.Data && answer.Data->TrelkData);
    const TrelkData& record = *answer.Data->TrelkData;
    // The id was given by the server, not by the uploaded record, which left it unset.
    EXPECT_EQ(record.Id, id);
    EXPECT_EQ(record.Title, "Beach day");
    ASSERT_TRUE(record.Charity);
    EXPECT_EQ(record.Charity->Id, 7);
    EXPECT_FALSE(answer.Data->IsCollected);
    EXPECT_EQ(answer.Data->CollectionCount, 0);

    // The discovery hint picture, from the address the backend gave.
    ASSERT_TRUE(record.SprayContext && record.SprayContext->Url);
    // The call names no client and therefore uses the REST client that SetUp initialized. The size
    // 12 x 20 is that of the JPEG sent by Publish.
    const auto hint = Await(ContentDownloadUtils::DownloadImage(*record.SprayContext->Url));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Width(), 12);
    EXPECT_EQ(hint->Height(), 20);
}

TEST_F(DevServerEndpointsTest, TheLikeTogglesTheCallersCollection) {
    const std::string id = Publish();
    bus.Fire(TokenSignal{HostToken});

    // AwaitFailure gives the task's exception, if there was one, and an empty ErrorText means the
    // call succeeded.
    EXPECT_EQ(ErrorText(AwaitFailure(manager->CollectTrelk(id, true))), "");
    EXPECT_TRUE(Download(id).Data->IsCollected);
    EXPECT_EQ(Download(id).Data->CollectionCount, 1);

    bus.Fire(TokenSignal{OtherToken});
    // IsCollected belongs to the caller and CollectionCount to the record: the second user sees
    // false while the count is 1, adds to reach 2, and removes to leave the first user's 1.
    EXPECT_FALSE(Download(id).Data->IsCollected);
    EXPECT_EQ(ErrorText(AwaitFailure(manager->CollectTrelk(id, true))), "");
    EXPECT_EQ(Download(id).Data->CollectionCount, 2);

    EXPECT_EQ(ErrorText(AwaitFailure(manager->CollectTrelk(id, false))), "");
    EXPECT_FALSE(Download(id).Data->IsCollected);
    EXPECT_EQ(Download(id).Data->CollectionCount, 1);
    EXPECT_TRUE(popups.Shown.empty());
}

TEST_F(DevServerEndpointsTest, ADonationToTheRecordsCharityIsRegisteredAndAWrongOneIsIgnored) {
    const std::string id = Publish();
    bus.Fire(TokenSignal{HostToken});
    EXPECT_EQ(ErrorText(AwaitFailure(manager->DonationFormCreate(id, 7))), "");
    EXPECT_EQ(server->Database().DonationCount(id), 1);
    EXPECT_EQ(ErrorText(AwaitFailure(manager->DonationFormCreate(id, 8))), "");  // 400, silent
    // The record's charity is 7, so the call with 8 is turned down by the server. The count stays
    // at 1, and the caller gets neither an exception nor a popup.
    EXPECT_EQ(server->Database().DonationCount(id), 1);
    EXPECT_TRUE(popups.Shown.empty());
}

TEST_F(DevServerEndpointsTest, WithoutAValidTokenNothingIsGivenAndACollectShowsItsPopup) {
    const std::string id = Publish();
    // An empty token and an unknown one must behave alike: the download gives nothing and shows no
    // popup, while the collect completes normally, shows one popup and leaves the count at 0.
    for (const std::string& token : {std::string(), std::string("unknown-token")}) {
        SCOPED_TRACE(token.empty() ? "no token" : token);
        popups.Shown.clear();
        bus.Fire(TokenSignal{token});
        EXPECT_FALSE(Await(manager->GetTrelkData(id)).has_value());
        EXPECT_EQ(ErrorText(AwaitFailure(manager->CollectTrelk(id, true))), "");
        EXPECT_EQ(popups.Shown, std::vector{TrelkConstants::PopupName::ErrorCollectingTrelk});
        EXPECT_EQ(server->Database().CollectionCount(id), 0);
    }
    // With a valid token the empty result comes from the unknown id, not from the authorization.
    bus.Fire(TokenSignal{HostToken});
    EXPECT_FALSE(Await(manager->GetTrelkData("no-such-trelk")).has_value());
}

class DevServerHttpsEndpointsTest : public DevServerEndpointsTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which reads the flag to choose the certificates and the
        // client's CA file.
        useTls = true;
        DevServerEndpointsTest::SetUp();
    }
};

TEST_F(DevServerHttpsEndpointsTest, TheBackendOverHttpsWithItsCaConfiguredAnswers) {
    // rfind with position 0 can match only at the start, so this is a prefix test. It makes sure
    // the rest of the test really runs over TLS.
    ASSERT_EQ(server->Origin().rfind("https://", 0), 0u);
    const std::string id = Publish();
    bus.Fire(TokenSignal{HostToken});
    const WebResponse<TrelkDetailData> answer = Download(id);
    ASSERT_TRUE(answer.Data && answer.Data->TrelkData);
    EXPECT_EQ(answer.Data->TrelkData->Id, id);
}

}  // namespace
}  // namespace trelk::testing
