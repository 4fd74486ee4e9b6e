// The discovery scene in the running module on a simulated phone, against the devserver (backend,
// bundles, cloud anchor service): the start view's download (test id, template content, failed
// downloads), resolving (failure and retry, a record without a cloud anchor), the hint picture,
// and the like toggle.

#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/View.h"
#include "module/ar/PersistentCloudAnchorsManager.h"
#include "module/ar/discovery/ARDiscoveryManager.h"
#include "module/ar/discovery/DiscoveryInitView.h"
#include "module/ar/discovery/DiscoveryInstaller.h"
#include "module/ar/discovery/DiscoveryScanningView.h"
#include "module/ar/discovery/TrelkDiscoveredView.h"
#include "module/media/VideoPlayerManager.h"
#include "platform/video/IVideoPlayer.h"
#include "tests/platform/video/VideoTestSupport.h"
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/Settings.h"
#include "module/core/TrelkConstants.h"
#include "module/core/WiringSlots.h"
#include "module/networking/TrelkDataManager.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/ui/ViewShellPopups.h"
#include "module/ui/ViewShellSetup.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/module/ar/discovery/DiscoveryPhones.h"
#include "tests/platform/http/LoopbackServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

namespace O = DiscoveryObjects;

// Gives each test a backend of its own and lets it start phones one after another. The backend and
// the phone's folder outlive a phone, so a second phone in the same test meets what the first one
// stored. Tests follow one path: Publish a record, StartPhone, Open its id, then UntilScanning.
class DiscoverySceneTest : public ::testing::Test {
protected:
    DiscoverySceneTest() : scratch("discovery"), backend(scratch.Path()) {}
    ~DiscoverySceneTest() override {
        // Destroyed here and not with the members, so that the module's teardown runs before the
        // wiring is cleared.
        phone.reset();
        ClearWiring();
    }

    // Stores `record` on the backend (its files uploaded) and returns its id.
    std::string Publish(TrelkData record) { return backend.Upload(ToJson(record)); }

    // The default anchor id is one the anchor service does not know. The trelk still downloads and
    // reaches scanning, but resolving it ends in the failure popup, so tests that need the
    // discovered view send the event themselves.
    static TrelkData Record(const std::string& cloudAnchorId = "no-such-anchor") {
        TrelkData record;
        record.Title = "A trelk";
        record.CloudAnchorId = cloudAnchorId;
        return record;
    }

    void StartPhone(PhoneOptions options = {}) {
        // A room without a name means that the caller chose none. The start pose is then replaced
        // too, since a viewpoint belongs to its room.
        if (options.Room.name.empty()) {
            options.Room = LivingRoom();
            options.Start = Viewpoint(options.Room, "Window");
        }
        // The new phone is fully built before the assignment would release an old one. A test that
        // starts a second phone must therefore reset the first, or two would share the
        // process-wide state and the old one's destructor would uninstall the new one's devices.
        phone = std::make_unique<SimulatedPhone>(backend, scratch.Path() / "phone",
                                                 std::move(options));
    }

    TrelkDataManager& Trelks() { return phone->Resolve<TrelkDataManager>(); }
    DiscoveryInitView& InitView() {
        return phone->Find<DiscoveryInitView>(std::string(ViewShellObjects::Canvas) + "/" +
                                              ViewShellObjects::InitView);
    }
    bool PopupShown(PopupName name) {
        const std::vector<std::string> shown = phone->VisiblePopups();
        return std::find(shown.begin(), shown.end(), ToString(name)) != shown.end();
    }
    // Presses one of the popup's buttons once its show has finished (a showing popup takes no
    // clicks, as on a phone).
    void Answer(PopupName name, const char* button) {
        const std::string popup = std::string(ViewShellObjects::Canvas) + "/" +
                                  ViewShellObjects::Popups + "/" + std::string(ToString(name));
        auto& view = phone->Find<engine::View>(popup);
        // A timeout here leaves only this helper, since ASSERT returns from the function it stands
        // in; the test goes on, already marked as failed.
        ASSERT_TRUE(phone->Run([&] { return view.State() == engine::ViewState::Visible; }));
        phone->Find<engine::Button>(popup + "/" + button).Press();
    }
    template <typename T>
    T& Part(const std::string& path) {
        return phone->Find<T>(std::string(O::Canvas) + "/" + path);
    }
    // Until the start view has the record and the scanning view is up.
    void UntilScanning() {
        // Waits for the record first, so that a download that never ends is told apart from a
        // scanning view that never appears. Each wait has its own limit of 3000 frames.
        ASSERT_TRUE(phone->Run([&] { return InitView().IsTrelkDataReady(); }))
            << "the start view never finished";
        ASSERT_TRUE(phone->Run([&] { return Part<engine::View>(O::ScanningView).IsVisible(); }));
    }

    // Members are destroyed in reverse order, so the log capture, declared first, outlasts the
    // backend and the folder. The folder stands before the backend, which is built from its path.
    engine::ScopedLogCapture log;
    ScratchFolder scratch;
    LocalBackend backend;
    std::unique_ptr<SimulatedPhone> phone;
};

TEST_F(DiscoverySceneTest, WithoutATrelkIdTheConfiguredTestTrelkIsOpened) {
    const std::string id = Publish(Record());
    ASSERT_FALSE(id.empty());
    PhoneOptions options;
    // Capturing id by reference is fine because the phone's constructor calls the hook, within
    // StartPhone, while id is still in scope.
    options.Settings = [&](AppSettings& settings) { settings.TestSprayID = id; };
    StartPhone(std::move(options));
    EXPECT_FALSE(Trelks().ActiveTrelkId().has_value());
    // Loads the scene directly and not through Open, since the host's command would supply an id
    // and the configured one would not be needed.
    phone->runtime->Scenes().LoadScene(std::string(TrelkConstants::DiscoverySceneName));
    UntilScanning();
    ASSERT_NE(Trelks().ActiveTrelk(), nullptr);
    EXPECT_EQ(Trelks().ActiveTrelk()->Id, id);
    EXPECT_EQ(Trelks().ActiveTrelk()->Title, "A trelk");
    EXPECT_TRUE(log.Contains("SprayData downloaded for Spray ID: " + id));
}

TEST_F(DiscoverySceneTest, TemplateContentIsDownloadedOnlyWhenTheRecordHasTemplates) {
    struct Case {
        std::vector<std::string> templates;
        bool downloads;
    };
    // The download's report is a debug line.
    const engine::LogLevel level = engine::Log::MinimumLevel();
    // The minimum level belongs to the whole process and not to this fixture, so the old one is
    // put back after the loop.
    engine::Log::SetMinimumLevel(engine::LogLevel::Debug);
    for (const Case& c : {Case{{}, false}, Case{{"TemplateBox", "TemplateSign"}, true}}) {
        TrelkData record = Record();
        std::vector<Shared<TemplateSticker>> stickers;
        for (const std::string& key : c.templates) {
            TemplateSticker sticker;
            sticker.RuntimeKey = JsonValue::FromString(key);
            stickers.push_back(sticker);
        }
        // The list is set only when it has stickers, so the first case publishes a record whose
        // list was never assigned, not one with an empty list.
        if (!stickers.empty()) {
            record.CustomContent.TemplateStickers = stickers;
        }
        const std::string id = Publish(record);
        // The capture covers the whole test, so it is emptied for each round to leave only lines
        // from this round's phone.
        log.Sink().Clear();
        StartPhone();
        phone->Open(id);
        UntilScanning();
        EXPECT_EQ(log.Contains("Template content downloaded for Spray ID " + id), c.downloads)
            << c.templates.size() << " templates";
        phone.reset();
    }
    engine::Log::SetMinimumLevel(level);
}

TEST_F(DiscoverySceneTest, AFailedDownloadShowsItsPopupBuildsNothingAndItsAnswerExits) {
    // The address comes from a function so that it is worked out when the case runs. The closed
    // port is then picked just before use, which leaves little time for another process to take
    // it.
    struct Case {
        const char* what;
        std::function<std::string()> server;  // the server address to use
    };
    platform::testing::LoopbackServer failing;
    // The pattern accepts any id, and the body is well-formed JSON, so this case fails by its
    // status and error code and not by a parsing error.
    failing.Server().Get(R"(/v1/posts/spray/(.+)/)",
                         [](const httplib::Request&, httplib::Response& response) {
                             response.status = 500;
                             response.set_content(R"({"code":500,"msg":"boom","data":null})",
                                                  "application/json");
                         });
    failing.Start();
    const std::vector<Case> cases = {
        {"unknown id", [&] { return backend.Origin(); }},
        {"connection refused",
         [] { return "http://127.0.0.1:" + std::to_string(platform::testing::ClosedLoopbackPort()); }},
        {"server error", [&] { return failing.BaseUrl(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartPhone();
        ProjectConfiguration configuration;
        configuration.ServerAddress = c.server();
        // Replaces the server the phone's constructor had set. The module has started and received
        // its token by then, so the faulty server is met only from here on. The bundle address was
        // fixed when the runtime was made and still points at the backend.
        phone->Resolve<ProjectConfigurationManager>().SetCurrentConfiguration(configuration);
        phone->Open("unknown-trelk");
        ASSERT_TRUE(phone->Run([&] { return PopupShown(PopupName::ErrorDownloadingSprayDataPopup); }));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 "Error downloading spray data for Spray ID: unknown-trelk"));
        // The checks below are for things that must not happen. Running on for 30 frames gives a
        // late effect time to show itself.
        phone->Frames(30);
        // Nothing of the trelk: no record, the start view stays, no resolving, no content.
        EXPECT_EQ(Trelks().ActiveTrelkDetails(), nullptr);
        EXPECT_FALSE(InitView().IsTrelkDataReady());
        EXPECT_FALSE(Part<engine::View>(O::ScanningView).IsVisible());
        EXPECT_EQ(phone->Resolve<PersistentCloudAnchorsManager>().PendingResolvingCloudAnchor(),
                  nullptr);
        EXPECT_FALSE(phone->Resolve<ARDiscoveryManager>().GetTrelkContentSystem());

        Answer(PopupName::ErrorDownloadingSprayDataPopup, "Positive");
        ASSERT_TRUE(phone->Run([&] { return phone->host->CountOf("exitArScene") == 1; }));
        phone.reset();
    }
}

// Goes through two failures of the same id: the first is answered with a retry, the second by
// leaving. The popup's message must carry the service's own error name.
TEST_F(DiscoverySceneTest, AResolveFailureOffersARetryThatResolvesTheSameIdTimedFromTheRetry) {
    const std::string id = Publish(Record("no-such-anchor"));
    StartPhone();
    phone->Open(id);
    UntilScanning();
    auto& anchors = phone->Resolve<PersistentCloudAnchorsManager>();
    auto& discovery = phone->Resolve<ARDiscoveryManager>();
    ASSERT_TRUE(phone->Run([&] { return PopupShown(PopupName::DiscoveryFailurePopup); }));
    // Read before the retry, which sets the time anew and would leave nothing to compare with.
    const float firstStart = discovery.StartResolvingStartTime();
    const std::string message =
        phone->Find<engine::Text>(std::string(ViewShellObjects::Canvas) + "/" +
                                  ViewShellObjects::Popups + "/DiscoveryFailurePopup/Message")
            .GetText();
    EXPECT_NE(message.find("CloudIdNotFound"), std::string::npos) << message;

    phone->Frames(60);  // the user reads the popup for a second
    Answer(PopupName::DiscoveryFailurePopup, "Positive");
    // The retry starts some frames after the button press, so the pending anchor is waited for
    // before its id is read.
    ASSERT_TRUE(phone->Run([&] { return anchors.PendingResolvingCloudAnchor() != nullptr; }));
    EXPECT_EQ(anchors.PendingResolvingCloudAnchor()->CloudAnchorId(), "no-such-anchor");
    // A start time kept from the first attempt would equal firstStart and fail here. If the first
    // attempt began at 2.0, for example, the retry must report 3.0 or later.
    EXPECT_GE(discovery.StartResolvingStartTime(), firstStart + 1.0f);
    // The id is still unknown, so the retry fails as well and brings the popup back for its other
    // answer.
    ASSERT_TRUE(phone->Run([&] { return PopupShown(PopupName::DiscoveryFailurePopup); }));

    // Its negative answer leaves the module.
    Answer(PopupName::DiscoveryFailurePopup, "Negative");
    ASSERT_TRUE(phone->Run([&] { return phone->host->CountOf("exitArScene") == 1; }));
}

TEST_F(DiscoverySceneTest, ARecordWithoutACloudAnchorSaysSoInsteadOfScanningForEver) {
    TrelkData record = Record();
    // This differs from the unknown id of the default record: there is nothing to ask the service
    // about, so the message must be the manager's own and not a service error.
    record.CloudAnchorId = std::nullopt;
    const std::string id = Publish(record);
    StartPhone();
    phone->Open(id);
    UntilScanning();
    ASSERT_TRUE(phone->Run([&] { return PopupShown(PopupName::DiscoveryFailurePopup); }));
    EXPECT_EQ(phone->Find<engine::Text>(std::string(ViewShellObjects::Canvas) + "/" +
                                        ViewShellObjects::Popups +
                                        "/DiscoveryFailurePopup/Message")
                  .GetText(),
              ARDiscoveryManager::NoCloudAnchorMessage);
}

// Follows the picture from a local file through the upload and the phone's download to the view.
// 4000 / 10 is 400 and stays; 1 / 5000 is 0.0002 and is raised to 0.001.
TEST_F(DiscoverySceneTest, TheHintPictureKeepsItsAspectWithinLimitsAndCoversItsFrame) {
    struct Case {
        int width;
        int height;
        float aspect;
    };
    for (const Case& c : {Case{4000, 10, 400.0f}, Case{1, 5000, 0.001f}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::filesystem::path file =
            scratch.Path() / ("hint-" + std::to_string(c.width) + ".png");
        engine::Image picture(c.width, c.height, engine::PixelFormat::RGBA8);
        const std::vector<uint8_t> png = engine::EncodePng(picture);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before Publish reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        TrelkData record = Record();
        record.SprayContext = ImageData{file.string()};
        const std::string id = Publish(record);
        StartPhone();
        phone->Open(id);
        UntilScanning();
        auto& view = Part<DiscoveryScanningView>(O::ScanningView);
        // The picture is loaded separately from the record, so it may arrive after the scanning
        // view is up.
        ASSERT_TRUE(phone->Run([&] { return view.HintImage()->GetTexture() != nullptr; }));
        EXPECT_FLOAT_EQ(view.HintFitter()->AspectRatio(), c.aspect);
        EXPECT_EQ(view.HintFitter()->Mode(), engine::AspectMode::EnvelopeParent);
        // The limits apply to the fitter's ratio only. The texture keeps the real size, so its
        // width is 1 in the second case although the ratio was raised.
        EXPECT_EQ(view.HintImage()->GetTexture()->Width(), c.width);
        phone.reset();
    }
}

TEST_F(DiscoverySceneTest, LikeThenUnlikeCallsTheBackendTwiceShowsTwoPopupsAndEndsNotCollected) {
    const std::string id = Publish(Record());
    StartPhone();
    phone->Open(id);
    UntilScanning();
    auto& database = backend.Server().Database();
    engine::Toggle& like = Part<engine::Toggle>(O::LikeToggle);
    EXPECT_FALSE(like.IsOn());

    // Setting the toggle from code notifies its listeners, as the popups and the events counted
    // below show, so it stands in for a tap.
    like.SetIsOn(true);
    // Checked without running a frame: the record changes at once, before the backend has
    // answered. The backend's own count is waited for on the next line.
    EXPECT_TRUE(Trelks().ActiveTrelkDetails()->IsCollected);
    ASSERT_TRUE(phone->Run([&] { return database.CollectionCount(id) == 1; }));
    ASSERT_TRUE(phone->Run([&] { return PopupShown(PopupName::SprayAddedToCollection); }));

    like.SetIsOn(false);
    ASSERT_TRUE(phone->Run([&] { return database.CollectionCount(id) == 0; }));
    ASSERT_TRUE(phone->Run([&] { return PopupShown(PopupName::SprayRemovedFromCollection); }));
    EXPECT_FALSE(Trelks().ActiveTrelkDetails()->IsCollected);
    EXPECT_FALSE(PopupShown(PopupName::ErrorCollectingTrelk));

    // The first-tool event is sent once although the toggle was used twice, while like and unlike
    // are each reported for themselves.
    EXPECT_EQ(phone->EventCount("discover_first_tool_selected"), 1);
    EXPECT_EQ(phone->EventCount("discover_like_tapped"), 1);
    EXPECT_EQ(phone->EventCount("discover_unlike_tapped"), 1);
}

// Each round uses two phones. The first sets the state on the backend, through a like or by doing
// nothing; the second opens the trelk afresh and must show that state.
TEST_F(DiscoverySceneTest, TheLikeToggleShowsWhetherTheUserHasTheTrelkWithoutCallingTheBackend) {
    const std::string id = Publish(Record());
    for (const bool liked : {true, false}) {
        SCOPED_TRACE(liked ? "in the collection" : "not in it");
        StartPhone();
        phone->Open(id);
        UntilScanning();
        engine::Toggle& like = Part<engine::Toggle>(O::LikeToggle);
        if (liked) {
            like.SetIsOn(true);
            // The phone may be destroyed only after the like has reached the backend, or the
            // second phone could open the trelk too early and read the old state.
            ASSERT_TRUE(phone->Run([&] { return backend.Server().Database().CollectionCount(id) == 1; }));
        }
        phone.reset();

        // The next time the trelk is opened the toggle shows what the backend says.
        StartPhone();
        phone->Open(id);
        UntilScanning();
        // The record's anchor cannot be resolved, so the event is sent by hand to bring up the
        // discovered view.
        ASSERT_TRUE(SendViewGraphEvent(ViewGraphEvent::SprayDiscovered));
        ASSERT_TRUE(phone->Run([&] { return Part<engine::View>(O::DiscoveredView).IsVisible(); }));
        EXPECT_EQ(Part<engine::Toggle>(O::LikeToggle).IsOn(), liked);
        // Setting the toggle to the backend's answer must not count as a tap. No like event and an
        // unchanged collection count show that its listeners did not act on it.
        EXPECT_EQ(phone->EventCount("discover_like_tapped"), 0);
        EXPECT_EQ(backend.Server().Database().CollectionCount(id), liked ? 1 : 0);
        if (liked) {
            // Back to not collected for the next round.
            Part<engine::Toggle>(O::LikeToggle).SetIsOn(false);
            // Both rounds share one id, and the second expects a count of 0, so the unlike must
            // have arrived before this phone goes.
            ASSERT_TRUE(phone->Run([&] { return backend.Server().Database().CollectionCount(id) == 0; }));
        }
        phone.reset();
    }
}

TEST_F(DiscoverySceneTest, TheVideoHintPlaysTheTrelksVideo) {
    TrelkData record = Record();
    VideoData video;
    // The url is a local path, so Publish sends the clip along as the previewVideo part. The size
    // matches the width and height given to the record below.
    video.VideoUrl = platform::testing::RecordPatternClip(scratch.Path() / "trelk.mp4", 64, 48, 15).string();
    video.Duration = 500;
    video.Width = 64;
    video.Height = 48;
    record.Video = video;
    const std::string id = Publish(record);
    PhoneOptions options;
    options.Render = true;
    StartPhone(std::move(options));
    phone->Open(id);
    UntilScanning();
    auto& scanning = Part<engine::View>(O::ScanningView);
    // UntilScanning asks only whether the view is visible. The button is pressed once the state is
    // Visible, that is, when the show has finished.
    ASSERT_TRUE(phone->Run([&] { return scanning.State() == engine::ViewState::Visible; }));
    Part<engine::Button>(O::PlayVideoHintButton).Press();
    platform::IVideoPlayer* player = phone->Resolve<VideoPlayerManager>().VideoPlayer();
    // Checked before the wait, whose condition calls the player on each frame.
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(phone->Run([&] { return player->IsPlaying(); })) << "the trelk's video never played";
    EXPECT_EQ(phone->EventCount("discover_video_hint_tapped"), 1);
    EXPECT_FALSE(PopupShown(PopupName::VideoPlaybackErrorPopup));
}

// Covers the charity's whole way: from the record to the name on screen, then to the browser and
// the backend's donation count. The panels are looked up by path because that finds hidden objects
// too.
TEST_F(DiscoverySceneTest, TheDiscoveredScreenHidesTheCharityPanelAndDonatingOpensTheCharityAndTellsTheBackend) {
    TrelkData record = Record();
    Charity charity;
    charity.Id = 7;
    charity.Name = "Trees for the street";
    charity.URL = "https://charity.example/give";
    record.Charity = charity;
    const std::string id = Publish(record);
    StartPhone();
    phone->Open(id);
    UntilScanning();
    // The trelk found, as the discovery manager tells the flow graph.
    ASSERT_TRUE(SendViewGraphEvent(ViewGraphEvent::SprayDiscovered));
    auto& discovered = Part<engine::View>(O::DiscoveredView);
    ASSERT_TRUE(phone->Run([&] { return discovered.State() == engine::ViewState::Visible; }));
    // Reads the object's own flag, so a hidden parent could not make this pass by accident.
    EXPECT_FALSE(phone->Object(std::string(O::Canvas) + "/" + O::CharityPanel).ActiveSelf());
    EXPECT_FALSE(phone->Object(std::string(O::Canvas) + "/" + O::CharityTipsPanel).ActiveSelf());
    EXPECT_EQ(Part<engine::Text>(O::CharityName).GetText(), "Trees for the street");
    auto& view = Part<TrelkDiscoveredView>(O::DiscoveredView);
    view.ShowCharityTipsUI(true);
    EXPECT_TRUE(phone->Object(std::string(O::Canvas) + "/" + O::CharityTipsPanel).ActiveSelf());

    view.OnDonate();
    // The desktop device records the opened page during the call, so it can be checked without
    // running a frame. The donation travels over HTTP and has to be waited for.
    const auto opened = phone->device->Record().Find("browser", "open-url");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Subject, "https://charity.example/give");
    ASSERT_TRUE(phone->Run([&] { return backend.Server().Database().DonationCount(id) == 1; }));
}

}  // namespace
}  // namespace trelk::testing
