#pragma once
// The creation scene's side of publishing, between the photosphere and the hand-over:
//   - when the sweep completes or is skipped, the flow graph hears "PhotosphereComplete", the
//     session anchor is hosted as a cloud anchor and the mapping system is switched off;
//   - a hosted anchor's id goes into the active record and the graph hears
//     "CloudAnchorHostingSuccess"; a failed hosting shows the "HostFailurePopup" (retry restarts
//     the photosphere, skip goes on without a cloud anchor id);
//   - once the photo is taken (StartPublishFlowSignal) the live content is written into the very
//     record that is handed over, the photo is watermarked and saved to the gallery, the plain
//     camera picture is read, and PublishingManager takes over.
//
// A creation-scene service; main thread. Collaborators are given at construction and must outlive
// it; the ones marked optional may be missing from a scene, and the step that needs one then ends
// with an error line. A publish still running when the scene ends stops at its next step.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class SignalBus;
class Transform;
}  // namespace engine

namespace platform {
class ArCameraBackground;
}

namespace trelk {

class ARCreationManager;
class IActiveContentSystemSource;
class IMappingSystem;
class IPersistentCloudAnchorsManager;
class ITrelkContentSystemSerializer;
class PhotosphereVideoRecorder;
class PublishingManager;
class ScreenshotManager;
class TrelkDataManager;

class ARPublishingManager final : public engine::IInitializable, public engine::IDisposable {
public:
    // Optional: `arCreationManager` (no session anchor: nothing is hosted), `mappingSystem`,
    // `creationToolsManager` (no content to write), `arCameraBackground` (no camera picture).
    ARPublishingManager(engine::SignalBus& signalBus,
                        IPersistentCloudAnchorsManager& persistentCloudAnchorsManager,
                        ARCreationManager* arCreationManager, IMappingSystem* mappingSystem,
                        TrelkDataManager& trelkDataManager, PublishingManager& publishingManager,
                        IActiveContentSystemSource* creationToolsManager,
                        ScreenshotManager& screenshotManager,
                        platform::ArCameraBackground* arCameraBackground,
                        ITrelkContentSystemSerializer& trelkContentSystemSerializer);
    ~ARPublishingManager() override;

    // Subscribes to the photosphere's completion and skip, the hosting results, the hosting skip
    // and the publish start; Dispose releases them.
    void Initialize() override;
    void Dispose() override;

    // Hosts the session anchor (answered by the hosting signals).
    void HostPersistentCloudAnchor();
    // A null transform is logged and changes nothing.
    void OnCloudAnchorHostSuccess(engine::Transform* transform, const std::string& id);
    void OnCloudAnchorHostFailure(const std::string& error);
    // The sweep is over (completed or skipped): "PhotosphereComplete", hosting, mapping off.
    void SkipPhotosphereFlow();
    // Goes on as after a hosting success, without a cloud anchor id.
    void SkipCloudAnchorHostingFlow();
    // PublishTrelkAsync, fire-and-forget.
    void PublishTrelk();
    [[nodiscard]] engine::Task<void> PublishTrelkAsync();

    // The sweep's recorder (optional): the hand-over waits for the sweep's video file, so that the
    // record carries its video entry.
    void SetPhotosphereVideoRecorder(PhotosphereVideoRecorder* recorder) {
        _photosphereVideoRecorder = recorder;
    }

    // Times the session anchor was handed to hosting (diagnostics and tests).
    [[nodiscard]] int HostingAttempts() const { return _hostingAttempts; }

private:
    engine::SignalBus& _signalBus;
    IPersistentCloudAnchorsManager& _persistentCloudAnchorsManager;
    ARCreationManager* _arCreationManager;
    IMappingSystem* _mappingSystem;
    TrelkDataManager& _trelkDataManager;
    PublishingManager& _publishingManager;
    IActiveContentSystemSource* _creationToolsManager;
    ScreenshotManager& _screenshotManager;
    platform::ArCameraBackground* _arCameraBackground;
    ITrelkContentSystemSerializer& _trelkContentSystemSerializer;
    PhotosphereVideoRecorder* _photosphereVideoRecorder = nullptr;
    std::vector<engine::Connection> _subscriptions;
    int _hostingAttempts = 0;
    // Cleared by Dispose; a publish still running then stops at its next step.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
