/*
 * Carries a creation from the end of the photosphere sweep to the publishing service, driven by
 * bus signals. Initialize connects the signals; the handlers host the session anchor, store the
 * resulting id in the active record and move the view graph on. A publish signal starts a
 * coroutine that serializes the content into that record, gathers a watermarked photo and a camera
 * picture, waits for the sweep's video and hands everything to PublishingManager. The coroutine
 * can outlive this object, so it holds a shared flag, cleared by Dispose and the destructor, and
 * tests it after its waits.
 */
#include "module/ar/publishing/ARPublishingManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "module/ar/ARCreationManager.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/ar/publishing/PublishingManager.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/content/ITrelkContentSystemSerializer.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"
#include "module/mapping/IMappingSystem.h"
#include "module/media/PhotosphereVideoRecorder.h"
#include "module/media/ScreenshotManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/ar/ArCameraBackground.h"

#include <exception>
#include <utility>

namespace trelk {

namespace {

const engine::Logger ARPublishingManagerLog("ARPublishingManager");

namespace Photosphere = TrelkSignals::Photosphere;
namespace CloudAnchors = TrelkSignals::CloudAnchors;

}  // namespace

ARPublishingManager::ARPublishingManager(
    engine::SignalBus& signalBus, IPersistentCloudAnchorsManager& persistentCloudAnchorsManager,
    ARCreationManager* arCreationManager, IMappingSystem* mappingSystem,
    TrelkDataManager& trelkDataManager, PublishingManager& publishingManager,
    IActiveContentSystemSource* creationToolsManager, ScreenshotManager& screenshotManager,
    platform::ArCameraBackground* arCameraBackground,
    ITrelkContentSystemSerializer& trelkContentSystemSerializer)
    : _signalBus(signalBus),
      _persistentCloudAnchorsManager(persistentCloudAnchorsManager),
      _arCreationManager(arCreationManager),
      _mappingSystem(mappingSystem),
      _trelkDataManager(trelkDataManager),
      _publishingManager(publishingManager),
      _creationToolsManager(creationToolsManager),
      _screenshotManager(screenshotManager),
      _arCameraBackground(arCameraBackground),
      _trelkContentSystemSerializer(trelkContentSystemSerializer) {
}

// Covers destruction without a Dispose. The flag lives in shared storage, so a suspended publish
// can still read it after this object is gone.
ARPublishingManager::~ARPublishingManager() {
    *_alive = false;
}

void ARPublishingManager::Initialize() {
    // Completing the sweep and skipping it share one handler, because the following steps are the
    // same. The lambdas capture `this`, so the connections are stored in a member and end with the
    // object at the latest.
    _subscriptions.push_back(_signalBus.Subscribe<Photosphere::PhotosphereCompletedSignal>(
        [this](const Photosphere::PhotosphereCompletedSignal&) { SkipPhotosphereFlow(); }));
    _subscriptions.push_back(_signalBus.Subscribe<Photosphere::SkipPhotosphereSignal>(
        [this](const Photosphere::SkipPhotosphereSignal&) { SkipPhotosphereFlow(); }));
    _subscriptions.push_back(_signalBus.Subscribe<CloudAnchors::CloudAnchorHostSuccessSignal>(
        [this](const CloudAnchors::CloudAnchorHostSuccessSignal& signal) {
            OnCloudAnchorHostSuccess(signal.CloudAnchorTransform, signal.CloudAnchorId);
        }));
    _subscriptions.push_back(_signalBus.Subscribe<CloudAnchors::CloudAnchorHostFailureSignal>(
        [this](const CloudAnchors::CloudAnchorHostFailureSignal& signal) {
            OnCloudAnchorHostFailure(signal.Error);
        }));
    _subscriptions.push_back(_signalBus.Subscribe<CloudAnchors::SkipCloudAnchorHostingSignal>(
        [this](const CloudAnchors::SkipCloudAnchorHostingSignal&) {
            SkipCloudAnchorHostingFlow();
        }));
    _subscriptions.push_back(_signalBus.Subscribe<TrelkSignals::Core::StartPublishFlowSignal>(
        [this](const TrelkSignals::Core::StartPublishFlowSignal&) { PublishTrelk(); }));
}

void ARPublishingManager::Dispose() {
    // Listeners go first, so no further signal can start a publish; clearing the flag then stops
    // one already running. Nothing sets the flag back to true, so an instance that was disposed
    // cannot complete a publish even if Initialize is called again.
    _subscriptions.clear();
    *_alive = false;
}

void ARPublishingManager::HostPersistentCloudAnchor() {
    platform::ArAnchor* anchor =
        _arCreationManager != nullptr ? _arCreationManager->SessionAnchor() : nullptr;
    if (anchor == nullptr) {
        ARPublishingManagerLog.Error("No session anchor to host");
    }
    ++_hostingAttempts;
    _persistentCloudAnchorsManager.HostPersistentCloudAnchor(anchor);
}

void ARPublishingManager::OnCloudAnchorHostSuccess(engine::Transform* transform,
                                                   const std::string& id) {
    // Returning here also withholds the graph event, so the flow does not advance on this signal.
    if (transform == nullptr) {
        ARPublishingManagerLog.Error("Hosted Cloud Anchor passed through NULL transform");
        return;
    }
    // The id is written straight into the active record, the same one PublishTrelkAsync later
    // hands over, so hosting has to succeed before the publish for the id to travel with it.
    if (TrelkData* record = _trelkDataManager.ActiveTrelk()) {
        record->CloudAnchorId = id;
    } else {
        ARPublishingManagerLog.Error("No active trelk to take the cloud anchor id {}", id);
    }
    ARPublishingManagerLog.Info("Hosted Cloud Anchor with ID: {}", id);
    SendViewGraphEvent(ViewGraphEvent::CloudAnchorHostingSuccess);
}

// No graph event is sent, so the flow stays where it is until the user answers the popup. A skip
// comes back as SkipCloudAnchorHostingSignal.
void ARPublishingManager::OnCloudAnchorHostFailure(const std::string& error) {
    ARPublishingManagerLog.Warning("Hosting failed: {}", error);
    ViewShellPopups::Show(PopupName::HostFailurePopup);
}

void ARPublishingManager::SkipPhotosphereFlow() {
    // Sent before hosting begins, so that even an immediate hosting answer, with its own graph
    // event, comes after PhotosphereComplete.
    SendViewGraphEvent(ViewGraphEvent::PhotosphereComplete);
    HostPersistentCloudAnchor();
    if (_mappingSystem != nullptr) {
        _mappingSystem->DisableSystem();
    }
}

void ARPublishingManager::SkipCloudAnchorHostingFlow() {
    // The success event is reused so that the graph needs no separate path for a skip.
    // CloudAnchorId in the record is left untouched.
    SendViewGraphEvent(ViewGraphEvent::CloudAnchorHostingSuccess);
}

void ARPublishingManager::PublishTrelk() {
    engine::Forget(PublishTrelkAsync(), "ARPublishingManager");
}

// Gathers the parts of a publish in order. A missing record, missing content or a failed
// serialization ends it with ReportPublishFailure, whereas a failed photo or camera picture is
// logged and the publish goes on without it. After Dispose it ends silently, with no failure
// report.
engine::Task<void> ARPublishingManager::PublishTrelkAsync() {
    co_await engine::SwitchToMainThread();
    // The coroutine needs its own copy: reading `_alive` through `this` after the object is
    // destroyed would itself be invalid.
    const std::shared_ptr<bool> alive = _alive;
    TrelkData* record = _trelkDataManager.ActiveTrelk();
    if (record == nullptr) {
        _publishingManager.ReportPublishFailure("there is no active trelk to publish");
        co_return;
    }
    TrelkContentSystem* content = _creationToolsManager != nullptr
                                      ? _creationToolsManager->ActiveTrelkContentSystem()
                                      : nullptr;
    if (content == nullptr) {
        _publishingManager.ReportPublishFailure("there is no content to publish");
        co_return;
    }
    try {
        // Must finish before the hand-over, because it fills the record that PublishTrelk
        // receives.
        co_await _trelkContentSystemSerializer.SerializeTrelkData(*content, *record);
    } catch (const std::exception& error) {
        // The exception may arrive after the scene has ended, so the flag is tested before
        // _publishingManager is reached through `this`.
        if (*alive) {
            _publishingManager.ReportPublishFailure(
                std::string("the content could not be written: ") + error.what());
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }

    // A photo or camera picture that cannot be had leaves its slot of the record as it was
    // (PublishingManager logs the missing picture); the trelk is still handed over.
    std::shared_ptr<engine::Texture2D> watermarked;
    try {
        // Without a captured screenshot the whole block is skipped and `watermarked` stays null.
        if (const std::shared_ptr<engine::Texture2D>& photo =
                _screenshotManager.LastCapturedScreenshot()) {
            // The watermark has to be ready before WatermarkScreenshot can apply it. This wait can
            // also outlast the scene, hence the check that follows.
            co_await _screenshotManager.WatermarkReady();
            if (!*alive) {
                co_return;
            }
            // Assigned before the save is attempted, so if saving throws, the catch below logs it
            // and the finished picture still goes to the hand-over.
            watermarked = _screenshotManager.WatermarkScreenshot(*photo);
            // Whether the gallery took it is the screenshot service's to report.
            (void)co_await _screenshotManager.SaveImageToDeviceAsync(watermarked, false);
        }
    } catch (const std::exception& error) {
        ARPublishingManagerLog.Error("The photo could not be watermarked: {}", error.what());
    }
    // Placed after the catch so that it covers both ways out of the block, the completed save and
    // an exception thrown during a wait.
    if (!*alive) {
        co_return;
    }
    std::shared_ptr<engine::Texture2D> cameraImage;
    try {
        // Without a camera background a null material is passed on. If the read throws,
        // `cameraImage` stays null and the publish continues.
        std::shared_ptr<engine::Material> material =
            _arCameraBackground != nullptr ? _arCameraBackground->GetMaterial() : nullptr;
        cameraImage = co_await _screenshotManager.GetRawCameraImage(std::move(material));
    } catch (const std::exception& error) {
        ARPublishingManagerLog.Error("The camera image could not be read: {}", error.what());
    }
    if (!*alive) {
        co_return;
    }
    // The sweep's recording ends as its view hides, and its file is finished a little later; a
    // photo taken at once must not publish the trelk without its video.
    if (_photosphereVideoRecorder != nullptr && _photosphereVideoRecorder->IsFinishing()) {
        ARPublishingManagerLog.Info("Waiting for the photosphere video to be finished");
        PhotosphereVideoRecorder* recorder = _photosphereVideoRecorder;
        // Captures the flag and the recorder pointer by value and leaves `this` out, since the
        // predicate may be evaluated after this object is gone. The flag comes first: once Dispose
        // clears it, the predicate returns true without touching the recorder, the wait ends, and
        // the check below leaves the coroutine.
        const auto finished = [alive, recorder] { return !*alive || !recorder->IsFinishing(); };
        co_await engine::WaitUntil(finished);
        if (!*alive) {
            co_return;
        }
    }
    ARPublishingManagerLog.Info("Calling PublishingManager to publish Trelk");
    // The record is passed by reference and the pictures are moved, as they are not used here
    // again. For example, with no photo taken and a camera read that threw, the call still
    // happens, with two null pictures.
    _publishingManager.PublishTrelk(*record, std::move(watermarked), std::move(cameraImage));
}

}  // namespace trelk
