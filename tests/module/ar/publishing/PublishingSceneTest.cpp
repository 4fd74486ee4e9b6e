// Publishing as the user goes through it: the running module on the simulated phone in the living
// room, the creation scene's own flow graph leading from the done button through the tutorial
// clip, the photosphere sweep (gazed at indicator by indicator), the hosting against a local cloud
// anchor service and the photo, to the record handed to the host.

#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/Popup.h"
#include "engine/ui/View.h"
#include "module/ar/publishing/CreationDoneButton.h"
#include "module/ar/publishing/PublishingInstaller.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"
#include "module/mapping/MappingSceneObjects.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereCaptureView.h"
#include "module/mapping/PhotosphereRaycastListener.h"
#include "module/mapping/PhotosphereRaycasting.h"
#include "module/media/VideoPlayerInstaller.h"
#include "module/media/VideoPlayerManager.h"
#include "module/records/RecordJson.h"
#include "module/ui/GenericPopup.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/video/VideoDecoder.h"
#include "tests/module/creation/CreationSceneTestSupport.h"
#include "tests/platform/anchors/CloudAnchorTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

namespace Photosphere = TrelkSignals::Photosphere;

class PublishingSceneTest : public CreationSceneTest {
protected:
    PublishingSceneTest() : anchors(folder / "anchors") {}
    ~PublishingSceneTest() override {
        _connections.clear();
        runtime.reset();
        platform::DesktopCloudAnchorClient::Uninstall();
    }

    // Composing done: a text in the content system, and the creation tools on screen. The cloud
    // anchor service fails the first `hostFailures` hostings.
    void Compose(int hostFailures = 0) {
        if (hostFailures > 0) {
            platform::CloudAnchorProtocol::FaultRequest fault;
            fault.Operation = "host";
            fault.State = platform::CloudAnchorState::ErrorHostingServiceUnavailable;
            fault.Count = hostFailures;
            anchors.options.CloudAnchorFaults = {fault};
            anchors.Restart();
        }
        platform::DesktopCloudAnchorClient::Install(anchors.ClientSettings());
        StartCreating();
        ASSERT_FALSE(HasFatalFailure());
        auto& generator = runtime->Module().Resolve<ITrelkContentSystemGenerator>();
        TrelkContentSystem& system = *Tools().ActiveTrelkContentSystem();
        HitData hit;
        hit.Position = system.GetTransform().Position();
        hit.Normal = engine::Vector3::Up();
        ASSERT_TRUE(generator.AddText(system, "Hello trelk", hit));
        Bus().Fire(TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal(nullptr));
        ASSERT_TRUE(Run([] { return State() == "CreationTools"; })) << State();
        _connections.push_back(Bus().Subscribe<Photosphere::PhotosphereStartedSignal>(
            [this](const Photosphere::PhotosphereStartedSignal&) {
                // What the graph had heard when the sweep started, and when.
                startedAfter.push_back(graphEvents);
                startedAt.push_back(engine::Time::GetTime());
                discoveries = 0;
            }));
        _connections.push_back(Bus().Subscribe<Photosphere::PhotosphereCompletedSignal>(
            [this](const Photosphere::PhotosphereCompletedSignal&) {
                completedAt.push_back(engine::Time::GetTime());
            }));
        _connections.push_back(Bus().Subscribe<Photosphere::IndicatorDiscoveredSignal>(
            [this](const Photosphere::IndicatorDiscoveredSignal&) { ++discoveries; }));
    }

    static std::string State() {
        engine::Handle<engine::FlowGraphController> graph =
            engine::FlowGraphController::Find(std::string(TrelkConstants::CreationSceneName));
        return graph ? graph->CurrentState() : std::string("(no graph)");
    }

    engine::Button& ButtonAt(const std::string& name) {
        engine::Handle<engine::GameObject> object = runtime->GetWorld().Find(name);
        if (!object || !object->GetComponent<engine::Button>()) {
            throw std::runtime_error("no button " + name);
        }
        return *object->GetComponent<engine::Button>();
    }
    // Presses the button once it takes presses (its view shown, its group interactive).
    void Press(const std::string& name) {
        engine::Button& button = ButtonAt(name);
        ASSERT_TRUE(Run([&] {
            return button.GetGameObject().ActiveInHierarchy() && button.IsInteractable();
        })) << name;
        button.Press();
    }

    // The done button, then the tutorial clip closed with its skip button: the sweep's view.
    void OpenSweep() {
        Press(PublishingObjects::DoneButton);
        ASSERT_TRUE(Run([] { return Shown(VideoPlayerObjects::View.data()); }))
            << "the tutorial clip did not come up; state " << State();
        EXPECT_EQ(State(), "PhotosphereTutorial");
        EXPECT_TRUE(startedAfter.empty()) << "the sweep started under the clip";
        Press(std::string(VideoPlayerObjects::SkipButton));
        ASSERT_TRUE(Run([] { return Shown(MappingObjects::CaptureView); })) << State();
        EXPECT_EQ(State(), "Photosphere");
    }

    // The data of each analytics event of that name the host received, in order.
    std::vector<nlohmann::json> EventData(const std::string& name) {
        std::vector<nlohmann::json> found;
        for (const HostCall& call : Host().CallsTo("logEvent")) {
            if (call.arguments.at(0) == name) {
                found.push_back(nlohmann::json::parse(call.arguments.at(1)));
            }
        }
        return found;
    }

    // The hosting failure's popup while it is on screen.
    static GenericPopup* FailurePopup() {
        engine::Popup* popup = ViewShellPopups::Get(PopupName::HostFailurePopup).Get();
        return popup != nullptr && popup->GetGameObject().ActiveInHierarchy()
                   ? dynamic_cast<GenericPopup*>(popup)
                   : nullptr;
    }

    PhotosphereRaycasting& Raycasting() {
        return *runtime->Module().Resolve<trelk::Photosphere>().Raycasting();
    }

    // Turns the phone, where it stands, towards the indicator and holds it there until it fills
    // (the first one may have filled already: the sweep starts looking at it).
    void Gaze(int index) {
        LookAt(index);
        ASSERT_TRUE(Run([&] { return discoveries > index; }, 600))
            << "indicator " << index << " never filled";
    }
    // Turns the phone, where it stands, to look at the indicator.
    void LookAt(int index) {
        PhotosphereRaycastListener& indicator = *Raycasting().Listeners().at(index);
        const engine::Vector3 target =
            device->SessionToRoomPoint(platform::ArSessionOrigin::Active()->WorldToSessionPoint(
                indicator.GetTransform().Position()));
        device->SetCameraPose(
            platform::testing::LookingAt(device->CameraRoomPose().position, target));
    }
    // The whole sweep: the first indicator, then right, then left.
    void SweepAll() {
        for (int index = 0; index < 3; ++index) {
            Gaze(index);
        }
    }

    platform::testing::LocalCloudAnchorService anchors;
    // For each PhotosphereStartedSignal, the graph events sent before it.
    std::vector<std::vector<std::string>> startedAfter;
    // Game times of the sweep's starts and completions.
    std::vector<double> startedAt;
    std::vector<double> completedAt;
    // Indicators filled in the current sweep.
    int discoveries = 0;

private:
    std::vector<engine::Connection> _connections;
};

TEST_F(PublishingSceneTest, TheGraphLeadsFromTheDoneButtonThroughSweepAndHostingToTheHandOver) {
    Compose();
    ASSERT_FALSE(HasFatalFailure());
    OpenSweep();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(startedAfter.size(), 1u);

    SweepAll();
    ASSERT_FALSE(HasFatalFailure());
    // Completion hosts the session anchor; success brings the photo step.
    ASSERT_TRUE(Run([] { return Shown(MappingObjects::CaptureHintView); })) << State();
    EXPECT_EQ(State(), "PhotoCapture");
    EXPECT_FALSE(engine::View::Find(MappingObjects::CaptureView)->IsVisible());
    EXPECT_EQ(GraphEventsNamed("PhotosphereComplete"), 1);
    EXPECT_EQ(GraphEventsNamed("CloudAnchorHostingSuccess"), 1);

    const double hintShownAt = engine::Time::GetTime();
    Press(MappingObjects::CaptureButton);
    ASSERT_TRUE(Run([&] { return Host().CountOf("goToPublish") > 0; })) << State();
    // The photo step's report: the tap, how long the hint was up, and the photo.
    EXPECT_EQ(EventsNamed("create_trelk_photoshoot_tapped"), 1);
    const std::vector<nlohmann::json> spent = EventData("create_trelk_photoshoot_time_spent");
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_GE(spent[0].at("time").get<double>(), 0.0);
    EXPECT_LE(spent[0].at("time").get<double>(), engine::Time::GetTime() - hintShownAt + 0.5);
    const std::vector<nlohmann::json> taken = EventData("create_trelk_photoshoot_taken");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].at("segmentation"), false);
    // The flash over, the graph hears of the photo.
    EXPECT_TRUE(Run([] { return State() == "Publishing"; })) << State();
    const std::vector<HostCall> calls = Host().CallsTo("goToPublish");
    ASSERT_EQ(calls.size(), 1u);
    const TrelkData record = FromPublishedJson(calls[0].arguments.at(0));
    ASSERT_TRUE(record.CloudAnchorId.has_value());
    EXPECT_FALSE(record.CloudAnchorId->empty());
    ASSERT_TRUE(record.StickersTextInformation.has_value());
    ASSERT_EQ(record.StickersTextInformation->size(), 1u);
    EXPECT_EQ(record.StickersTextInformation->at(0)->Text, "Hello trelk");
    ASSERT_TRUE(record.SprayThumbnail.has_value());
    EXPECT_TRUE(std::filesystem::exists(record.SprayThumbnail->Url.value()));
    EXPECT_EQ(startedAfter.size(), 1u);

    // The sweep's recording is the record's video: a file in the cache's video folder, as long
    // as the sweep took (from its start to its completion, in game time).
    ASSERT_TRUE(record.Video.has_value());
    const std::filesystem::path video(record.Video->VideoUrl.value_or(""));
    EXPECT_EQ(std::filesystem::weakly_canonical(video.parent_path()),
              std::filesystem::weakly_canonical(folder / "cache" / "Videos"));
    ASSERT_EQ(completedAt.size(), 1u);
    const double sweepMs = (completedAt[0] - startedAt[0]) * 1000.0;
    EXPECT_NEAR(record.Video->Duration, sweepMs, 1000.0 / 30);
    // The file is that recording: an MP4 no longer than the entry says (the encoder may drop
    // frames at the end when the machine is busy, never add any).
    const auto decoder = platform::VideoDecoder::OpenFile(video);
    EXPECT_GT(decoder->Info().DurationSeconds, 0.0);
    EXPECT_LE(decoder->Info().DurationSeconds * 1000.0, record.Video->Duration + 1000.0 / 30);
    EXPECT_EQ(record.Video->Height, 1280);
}

TEST_F(PublishingSceneTest, ARestartAfterAFailedHostingSendsRestartHostingThenStartsTheSweepOnce) {
    Compose(1);
    ASSERT_FALSE(HasFatalFailure());
    OpenSweep();
    ASSERT_FALSE(HasFatalFailure());
    SweepAll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Run([&] { return FailurePopup() != nullptr || State() != "Hosting"; }));
    ASSERT_EQ(State(), "Hosting");
    ASSERT_NE(FailurePopup(), nullptr);
    graphEvents.clear();
    engine::Button& retry = *FailurePopup()->PositiveButton();
    ASSERT_TRUE(Run([&] { return retry.IsInteractable(); }));
    retry.Press();
    ASSERT_TRUE(Run([] { return Shown(MappingObjects::CaptureView); })) << State();
    EXPECT_EQ(State(), "Photosphere");
    ASSERT_EQ(startedAfter.size(), 2u) << "one start per show, one more per restart";
    const std::vector<std::string>& before = startedAfter[1];
    EXPECT_NE(std::find(before.begin(), before.end(), "RestartHosting"), before.end());

    // The restarted sweep is a clean one, and this time hosting succeeds.
    for (const auto& indicator : Raycasting().Listeners()) {
        EXPECT_FALSE(indicator->IsDiscovered());
    }
    SweepAll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Run([] { return Shown(MappingObjects::CaptureHintView); })) << State();
    EXPECT_EQ(startedAfter.size(), 2u);
}

// About 17 s of game time (two shows, each with its full delay): the slowest of these tests.
TEST_F(PublishingSceneTest, TheSkipButtonComesAFullDelayAfterEachShowAndSkipsTheSweep) {
    Compose(1);
    ASSERT_FALSE(HasFatalFailure());
    OpenSweep();
    ASSERT_FALSE(HasFatalFailure());
    engine::Transform* skipAt = engine::View::Find(MappingObjects::CaptureView)
                                    ->GetTransform()
                                    .Find(MappingObjects::SkipButton);
    ASSERT_NE(skipAt, nullptr);
    engine::GameObject& skip = skipAt->GetGameObject();
    EXPECT_FALSE(skip.ActiveSelf());
    // Half the delay on the first show, then the sweep, a failed hosting and a retry.
    ASSERT_TRUE(Run([&] { return engine::Time::GetTime() >= startedAt[0] + 5.0; }));
    EXPECT_FALSE(skip.ActiveSelf());
    SweepAll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Run([&] { return FailurePopup() != nullptr; })) << State();
    // The sweep's time, from the show to its completion, in whole seconds.
    ASSERT_EQ(completedAt.size(), 1u);
    const std::vector<nlohmann::json> spent = EventData("create_trelk_photosphere_time_spent");
    ASSERT_EQ(spent.size(), 1u);
    const nlohmann::json& data = spent[0];
    EXPECT_EQ(data.at("time"), std::trunc(completedAt[0] - startedAt[0]) * 1000);
    EXPECT_EQ(data.at("skipped"), false);
    EXPECT_GE(data.at("time").get<int>(), 5000);

    engine::Button& retry = *FailurePopup()->PositiveButton();
    ASSERT_TRUE(Run([&] { return retry.IsInteractable(); }));
    retry.Press();
    ASSERT_EQ(startedAt.size(), 2u);
    ASSERT_GE(startedAt[1] - startedAt[0], 5.0);
    EXPECT_FALSE(skip.ActiveSelf());

    // The first show's delay would end within 5 s of the second show: it must not count.
    ASSERT_TRUE(Run([&] { return skip.ActiveSelf(); }));
    const double shownAfter = engine::Time::GetTime() - startedAt[1];
    EXPECT_GE(shownAfter, PhotosphereCaptureView::SkipButtonShowDelay - 1e-3);
    EXPECT_LE(shownAfter, PhotosphereCaptureView::SkipButtonShowDelay + 0.05);
    engine::CanvasGroup& group = *skip.GetComponent<engine::CanvasGroup>();
    EXPECT_LT(group.Alpha(), 1.0f) << "it fades in";

    // Skipping hosts what the phone has seen; the service now accepts it.
    engine::Button& button = *skip.GetComponent<engine::Button>();
    ASSERT_TRUE(Run([&] { return group.Alpha() >= 1.0f && button.IsInteractable(); }));
    button.Press();
    ASSERT_TRUE(Run([] { return Shown(MappingObjects::CaptureHintView); })) << State();
    EXPECT_EQ(GraphEventsNamed("PhotosphereComplete"), 2);
}

TEST_F(PublishingSceneTest, TheHelpClipPlaysOverTheSweepWithoutRestartingIt) {
    Compose();
    ASSERT_FALSE(HasFatalFailure());
    OpenSweep();
    ASSERT_FALSE(HasFatalFailure());
    Gaze(0);
    ASSERT_FALSE(HasFatalFailure());
    Press(MappingObjects::HelpButton);
    ASSERT_TRUE(Run([] { return Shown(VideoPlayerObjects::View.data()); }));
    EXPECT_EQ(EventsNamed("create_trelk_photosphere_help_tapped"), 1);
    EXPECT_EQ(runtime->Module().Resolve<VideoPlayerManager>().CachedVideoAssetRef().Key,
              "PhotosphereHelpClip");
    // Closing it (the clip's "VideoPlayerHidden") leaves the sweep where it was.
    Press(std::string(VideoPlayerObjects::SkipButton));
    ASSERT_TRUE(
        Run([] { return !engine::View::Find(VideoPlayerObjects::View.data())->IsVisible(); }));
    EXPECT_EQ(State(), "Photosphere");
    EXPECT_TRUE(Shown(MappingObjects::CaptureView));
    EXPECT_EQ(startedAt.size(), 1u);
    Gaze(1);
    Gaze(2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Run([] { return Shown(MappingObjects::CaptureHintView); })) << State();
}

TEST_F(PublishingSceneTest,
       TheSweepAroundTheReticleFillsInOrderAQuarterSecondEachAndCompletesOnce) {
    Compose();
    ASSERT_FALSE(HasFatalFailure());
    OpenSweep();
    ASSERT_FALSE(HasFatalFailure());
    // Looking at a side indicator from the start: once the gaze tests begin, it does not fill
    // before the first one has.
    LookAt(1);
    ASSERT_TRUE(Run([&] {
        return engine::Time::GetTime() >=
               startedAt[0] + PhotosphereCaptureView::MappingSystemRaycastDelay + 0.5;
    }));
    EXPECT_EQ(discoveries, 0);
    EXPECT_EQ(Raycasting().Listeners().at(1)->FillAmount(), 0.0f);

    // The first fills in a quarter of a second: 15 frames at 60 fps.
    LookAt(0);
    PhotosphereRaycastListener& first = *Raycasting().Listeners().at(0);
    int filling = 0;
    for (int frame = 0; frame < 120 && discoveries == 0; ++frame) {
        runtime->Step();
        filling += first.FillAmount() > 0.0f ? 1 : 0;
    }
    EXPECT_EQ(discoveries, 1);
    EXPECT_EQ(filling, 15);
    Gaze(1);
    Gaze(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(completedAt.size(), 1u);

    // Looking on at the first indicator while hosting runs completes nothing more.
    LookAt(0);
    EXPECT_TRUE(Run([] { return Shown(MappingObjects::CaptureHintView); })) << State();
    EXPECT_EQ(completedAt.size(), 1u);
    EXPECT_EQ(GraphEventsNamed("PhotosphereComplete"), 1);
}

TEST_F(PublishingSceneTest, ATutorialClipThatCannotBeLoadedLeadsStraightToTheSweep) {
    Compose();
    ASSERT_FALSE(HasFatalFailure());
    engine::Button& done = ButtonAt(PublishingObjects::DoneButton);
    done.GetGameObject().GetComponent<CreationDoneButton>()->photosphereTutorialVideo =
        AssetReference{"NoSuchTutorialClip"};
    Press(PublishingObjects::DoneButton);
    ASSERT_TRUE(Run([] { return Shown(MappingObjects::CaptureView); })) << State();
    EXPECT_EQ(State(), "Photosphere");
    EXPECT_FALSE(engine::View::Find(VideoPlayerObjects::View.data())->IsVisible());
    EXPECT_EQ(startedAt.size(), 1u);
}

}  // namespace
}  // namespace trelk::testing
