#pragma once
// The surface-creation prototype scene's service and store: a creation kept on the device
// instead of the backend. It remembers the last hosted cloud anchor id (from every hosting that
// succeeds in the scene) and, when the hosting view asks, the template objects of the scene with
// their poses relative to that cloud anchor, both in the persistent preferences, so that the
// resolving view can put them back around the resolved anchor, also after a restart.
//
// Stored values (empty text when none):
//   "TrelkProto_CloudAnchorId"  the id
//   "TrelkProto_ContentJson"    a HostedContentModel as JSON without indentation:
//     {"ContentModels":[{"RuntimeKey":"Box","Position":{"x":0,"y":0,"z":0.5},
//                        "Rotation":{"x":0,"y":0,"z":0,"w":1}}]}
// The stored JSON is outside input (the preferences file): content that cannot be read gives an
// error line and no models, and is left as it is.
//
// One per prototype scene; its context creates, initialises and disposes it. Main thread only.

#include "engine/base/math.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Preferences;
class Transform;
}  // namespace engine

namespace trelk {

class ARFocalTarget;

// One template object: its template's key and its pose relative to the cloud anchor.
struct ContentModel {
    std::string RuntimeKey;
    engine::Vector3 Position;
    engine::Quaternion Rotation = engine::Quaternion::Identity();

    friend bool operator==(const ContentModel&, const ContentModel&) = default;
};

struct HostedContentModel {
    std::vector<ContentModel> ContentModels;
};

class HostedContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] std::string ToJson(const HostedContentModel& model);
// Throws HostedContentError naming what is wrong.
[[nodiscard]] HostedContentModel ReadHostedContent(std::string_view json);

class SurfaceCreationPrototypeManager final : public engine::IInitializable,
                                              public engine::IDisposable {
public:
    static constexpr std::string_view KeyCloudAnchorId = "TrelkProto_CloudAnchorId";
    static constexpr std::string_view KeyContentJson = "TrelkProto_ContentJson";

    // `arFocalTarget` may be null (a scene without a reticle).
    SurfaceCreationPrototypeManager(engine::SignalBus& signalBus, ARFocalTarget* arFocalTarget,
                                    engine::Preferences& preferences);
    ~SurfaceCreationPrototypeManager() override;

    // Listens to hostings, switches the manipulation toolkit's gaze pointer off and sets the
    // reticle searching.
    void Initialize() override;
    void Dispose() override;

    [[nodiscard]] std::string CloudAnchorId() const;
    void SetCloudAnchorId(std::string_view id);
    [[nodiscard]] std::string ContentJson() const;
    void SetContentJson(std::string_view json);

    // Both values become the empty text.
    void ClearHostedData();
    // Stores every template object of the scene with its pose relative to the cloud anchor.
    void SerializeAllContent(const engine::Transform& cloudAnchorTransform);
    // The stored models; none when nothing (readable) is stored.
    [[nodiscard]] std::vector<ContentModel> DeserializeContent() const;

    void OnCloudAnchorHostSuccess(
        const TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal& signal);

private:
    engine::SignalBus& _signalBus;
    engine::Connection _onHostSuccess;
    engine::Handle<ARFocalTarget> _arFocalTarget;
    engine::Preferences& _preferences;
};

}  // namespace trelk
