/*
 * Checks which signals the installer declares, in what order and with which policy for a missing
 * subscriber. Install works on any object with a DeclareSignal template, so the tests pass a
 * recorder that forwards to a real bus and keeps a list of what it saw. For each declaration the
 * recorder also stores a function that fires the signal, which lets a plain loop fire signals of
 * many types. The last test goes through InstallBindings, the path that uses the bus given to the
 * installer's constructor.
 */
#include "module/core/SignalsInstaller.h"

#include "engine/base/log.h"
#include "engine/di/DiContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trelk {
namespace {

using engine::MissingSubscriberPolicy;
constexpr auto Required = MissingSubscriberPolicy::Required;
constexpr auto Optional = MissingSubscriberPolicy::Optional;

// The defaulted comparison covers name and policy. Comparing the two vectors of declarations
// depends on it, so a changed policy fails as surely as a changed name.
struct Declaration {
    std::string name;
    MissingSubscriberPolicy policy;
    friend bool operator==(const Declaration&, const Declaration&) = default;
};

// A sample value of each signal, for firing it.
template <typename T>
T Sample() {
    // The two signals named here are built from an argument, the others from empty braces. Because
    // the test is if constexpr inside a template, the branches not chosen are not compiled for T.
    // A new signal without a default value needs a branch of its own.
    if constexpr (std::is_same_v<T, TrelkSignals::CreationTools::SetManipulationStateSignal>) {
        return T(true);
    } else if constexpr (std::is_same_v<
                             T,
                             TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal>) {
        return T(nullptr);
    } else {
        return T{};
    }
}

// Declares on a real bus like the installer's caller, and remembers each declaration in order
// together with a way to fire that signal.
struct RecordingDeclarer {
    // Held by reference, so the bus must outlive the recorder and the functions stored in fires.
    engine::SignalBus& bus;
    std::vector<Declaration> declarations;
    std::vector<std::function<void()>> fires;

    // Appends one entry to each list, so index i in declarations and in fires means the same
    // signal. The signal's type is known just here; the lambda keeps it for later.
    template <typename T>
    void DeclareSignal(MissingSubscriberPolicy policy) {
        bus.DeclareSignal<T>(policy);
        declarations.push_back({std::string(T::Name), policy});
        // The lambda captures this, so the recorder must stay where it is once Install has run: a
        // moved or copied one would carry functions that point to the old object.
        fires.push_back([this] { bus.Fire<T>(Sample<T>()); });
    }
};

// The full expected list, compared element by element, so a signal that is added, dropped or moved
// needs the same change here. Four entries are Required: the first three and DiscoverTrelkSignal.
const std::vector<Declaration> ExpectedDeclarations = {
    // Core application
    {"ApplicationInitCompleteSignal", Required},
    {"AppInitViewHiddenSignal", Required},
    {"ExitArModuleSignal", Required},
    {"StartResolvingSignal", Optional},
    {"StartPublishFlowSignal", Optional},
    // Networking
    {"FirebaseAccessTokenRefreshedSignal", Optional},
    // Analytics
    {"LogEvent", Optional},
    // Anchors
    {"SessionAnchorGeneratedSignal", Optional},
    // Cloud anchors
    {"CloudAnchorHostSuccessSignal", Optional},
    {"CloudAnchorHostFailureSignal", Optional},
    {"CloudAnchorResolveSuccessSignal", Optional},
    {"CloudAnchorResolveFailureSignal", Optional},
    {"SkipCloudAnchorHostingSignal", Optional},
    // Trelks
    {"DiscoverTrelkSignal", Required},
    {"TrelkDiscoveredSignal", Optional},
    {"TrelkPublishedSignal", Optional},
    {"TrelkPublishFailedSignal", Optional},
    // Photo capture
    {"RequestScreenshotCaptureSignal", Optional},
    {"ScreenshotCaptureCompleteSignal", Optional},
    // Photosphere
    {"IndicatorDiscoveredSignal", Optional},
    {"PhotosphereStartedSignal", Optional},
    {"PhotosphereCompletedSignal", Optional},
    {"RestartPhotosphereSignal", Optional},
    {"SkipPhotosphereSignal", Optional},
    // Video capture
    {"VideoCaptureStartedSignal", Optional},
    {"VideoCaptureFinishedSignal", Optional},
    // Creation tools
    {"FontSelectionChangedSignal", Optional},
    {"FontColorSelectionChangedSignal", Optional},
    {"SetActiveTrelkTextSignal", Optional},
    {"StickerSelectedFromMenuSignal", Optional},
    {"TrelkObjectTrashedSignal", Optional},
    {"TrelkObjectDragStartedSignal", Optional},
    {"TrelkObjectDraggingSignal", Optional},
    {"TrelkObjectDragStoppedSignal", Optional},
    {"TrelkContentSystemContentUpdatedSignal", Optional},
    {"SetManipulationStateSignal", Optional},
    {"SelectedObjectChangedSignal", Optional},
};

TEST(SignalsInstaller, DeclaresEverySignalWithItsPolicyInOrder) {
    engine::SignalBus bus;
    RecordingDeclarer recorder{bus, {}, {}};
    SignalsInstaller::Install(recorder);
    EXPECT_EQ(recorder.declarations, ExpectedDeclarations);
}

TEST(SignalsInstaller, OnlyRequiredSignalsWarnWhenFiredWithoutSubscribers) {
    engine::SignalBus bus;
    RecordingDeclarer recorder{bus, {}, {}};
    SignalsInstaller::Install(recorder);
    ASSERT_EQ(recorder.fires.size(), recorder.declarations.size());
    // The bus has no subscribers, so the policy alone decides what is logged. The capture is made
    // anew in each pass, which keeps a warning about one signal from counting for the next.
    for (size_t i = 0; i < recorder.fires.size(); ++i) {
        const Declaration& declaration = recorder.declarations[i];
        engine::ScopedLogCapture capture;
        recorder.fires[i]();
        const bool warned = capture.Contains(engine::LogLevel::Warning, declaration.name);
        EXPECT_EQ(warned, declaration.policy == Required) << declaration.name;
        // For an optional signal the log must stay completely empty; the check above would miss a
        // line of another level or one without the signal's name.
        if (declaration.policy == Optional) {
            EXPECT_TRUE(capture.Texts().empty()) << declaration.name;
        }
    }
}

TEST(SignalsInstaller, InstallerDeclaresOnTheBusItWasGiven) {
    engine::SignalBus bus;
    SignalsInstaller installer(bus);
    engine::DiContext context("App");
    installer.InstallBindings(context);
    // Tests one signal from the start of the list and one from its end, which shows that
    // installation ran through on this bus. The order and policies are covered by the first test.
    EXPECT_TRUE(bus.IsDeclared<TrelkSignals::Core::ExitArModuleSignal>());
    EXPECT_TRUE(bus.IsDeclared<TrelkSignals::CreationTools::SelectedObjectChangedSignal>());
    // Manipulation changes fired before the creation scene exists are ignored quietly.
    engine::ScopedLogCapture capture;
    bus.Fire(TrelkSignals::CreationTools::SetManipulationStateSignal(false));
    EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
}  // namespace trelk
