#pragma once
// Declares every signal of the catalogue on the app-wide bus, in ten steps, each signal with its
// missing-subscriber policy. Only the signals whose absence of a listener means a broken flow
// (start-up, the end of an AR scene's init, the exit, a discovery request) are Required; every
// other signal is Optional, because its listeners live in scenes that may not be loaded.
//
// The steps are templates over the declaring object so that a test can record the exact sequence;
// the bus is the only declarer in the module.

#include "engine/di/Installer.h"
#include "engine/di/SignalBus.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

class SignalsInstaller final : public engine::Installer {
public:
    // `bus` must outlive the installer's run; the app-wide context owns it.
    explicit SignalsInstaller(engine::SignalBus& bus) : _bus(bus) {}

    void InstallBindings(engine::DiContext& context) override;

    // The ten steps in order.
    template <typename TDeclarer>
    static void Install(TDeclarer& declarer) {
        InstallCoreApplicationSignals(declarer);
        InstallNetworkingSignals(declarer);
        InstallAnalyticsSignals(declarer);
        InstallAnchorSignals(declarer);
        InstallCloudAnchorSignals(declarer);
        InstallTrelkSignals(declarer);
        InstallPhotoCaptureSignals(declarer);
        InstallPhotosphereSignals(declarer);
        InstallVideoCaptureSignals(declarer);
        InstallCreationToolsSignals(declarer);
    }

    template <typename TDeclarer>
    static void InstallCoreApplicationSignals(TDeclarer& d) {
        namespace S = TrelkSignals::Core;
        d.template DeclareSignal<S::ApplicationInitCompleteSignal>(Required);
        d.template DeclareSignal<S::AppInitViewHiddenSignal>(Required);
        d.template DeclareSignal<S::ExitArModuleSignal>(Required);
        d.template DeclareSignal<S::StartResolvingSignal>(Optional);
        d.template DeclareSignal<S::StartPublishFlowSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallNetworkingSignals(TDeclarer& d) {
        d.template DeclareSignal<TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal>(
            Optional);
    }

    template <typename TDeclarer>
    static void InstallAnalyticsSignals(TDeclarer& d) {
        d.template DeclareSignal<TrelkSignals::Analytics::LogEvent>(Optional);
    }

    template <typename TDeclarer>
    static void InstallAnchorSignals(TDeclarer& d) {
        d.template DeclareSignal<TrelkSignals::Anchors::SessionAnchorGeneratedSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallCloudAnchorSignals(TDeclarer& d) {
        namespace S = TrelkSignals::CloudAnchors;
        d.template DeclareSignal<S::CloudAnchorHostSuccessSignal>(Optional);
        d.template DeclareSignal<S::CloudAnchorHostFailureSignal>(Optional);
        d.template DeclareSignal<S::CloudAnchorResolveSuccessSignal>(Optional);
        d.template DeclareSignal<S::CloudAnchorResolveFailureSignal>(Optional);
        d.template DeclareSignal<S::SkipCloudAnchorHostingSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallTrelkSignals(TDeclarer& d) {
        namespace S = TrelkSignals::Trelks;
        d.template DeclareSignal<S::DiscoverTrelkSignal>(Required);
        d.template DeclareSignal<S::TrelkDiscoveredSignal>(Optional);
        d.template DeclareSignal<S::TrelkPublishedSignal>(Optional);
        d.template DeclareSignal<S::TrelkPublishFailedSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallPhotoCaptureSignals(TDeclarer& d) {
        namespace S = TrelkSignals::Screenshot;
        d.template DeclareSignal<S::RequestScreenshotCaptureSignal>(Optional);
        d.template DeclareSignal<S::ScreenshotCaptureCompleteSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallPhotosphereSignals(TDeclarer& d) {
        namespace S = TrelkSignals::Photosphere;
        d.template DeclareSignal<S::IndicatorDiscoveredSignal>(Optional);
        d.template DeclareSignal<S::PhotosphereStartedSignal>(Optional);
        d.template DeclareSignal<S::PhotosphereCompletedSignal>(Optional);
        d.template DeclareSignal<S::RestartPhotosphereSignal>(Optional);
        d.template DeclareSignal<S::SkipPhotosphereSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallVideoCaptureSignals(TDeclarer& d) {
        namespace S = TrelkSignals::VideoCapture;
        d.template DeclareSignal<S::VideoCaptureStartedSignal>(Optional);
        d.template DeclareSignal<S::VideoCaptureFinishedSignal>(Optional);
    }

    template <typename TDeclarer>
    static void InstallCreationToolsSignals(TDeclarer& d) {
        namespace S = TrelkSignals::CreationTools;
        d.template DeclareSignal<S::FontSelectionChangedSignal>(Optional);
        d.template DeclareSignal<S::FontColorSelectionChangedSignal>(Optional);
        d.template DeclareSignal<S::SetActiveTrelkTextSignal>(Optional);
        d.template DeclareSignal<S::StickerSelectedFromMenuSignal>(Optional);
        d.template DeclareSignal<S::TrelkObjectTrashedSignal>(Optional);
        d.template DeclareSignal<S::TrelkObjectDragStartedSignal>(Optional);
        d.template DeclareSignal<S::TrelkObjectDraggingSignal>(Optional);
        d.template DeclareSignal<S::TrelkObjectDragStoppedSignal>(Optional);
        d.template DeclareSignal<S::TrelkContentSystemContentUpdatedSignal>(Optional);
        d.template DeclareSignal<S::SetManipulationStateSignal>(Optional);
        d.template DeclareSignal<S::SelectedObjectChangedSignal>(Optional);
    }

private:
    static constexpr auto Required = engine::MissingSubscriberPolicy::Required;
    static constexpr auto Optional = engine::MissingSubscriberPolicy::Optional;

    engine::SignalBus& _bus;
};

}  // namespace trelk
