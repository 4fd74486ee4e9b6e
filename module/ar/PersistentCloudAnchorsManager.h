#pragma once
// Hosts local anchors as cloud anchors (creation) and resolves cloud anchor ids back into tracked
// poses (discovery), through the scene's cloud anchor client, and announces every outcome on the
// event bus. Each request starts a fire-and-forget task on the main thread; the client's cloud
// anchor object then waits in a pending slot (one for hosting, one for resolving; a new request
// replaces the pending one, whose result is never reported), and every frame the manager reads
// the states, resolving first, then hosting. A slot is emptied by the first state that is not
// TaskInProgress, with exactly one success or failure signal.
//
// Failure texts: a failure state found while polling gives the state's name for hosting
// ("ErrorHostingServiceUnavailable") and "CloudAnchor" + the name for resolving
// ("CloudAnchorErrorResolvingCloudIdNotFound"); a request the client refuses gives the localised
// text of CloudAnchorErrorUnableToGenerateAnchor. Hosting failures also go to analytics.
//
// In editor runs AppSettings may short-circuit both: hosting reports success at once with the
// given anchor, resolving with an editor placeholder object (made at initialisation in every
// run), both with DummyEditorCloudAnchorId.
//
// One per AR scene; the scene's context creates, initialises, ticks and disposes it. The
// session's components and the client are those found in the scene and may be missing: without
// a client or anchor manager every request is refused; without a session a resolve waits.
// Main thread only.

#include "engine/async/Cancellation.h"
#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/core/Settings.h"
#include "platform/anchors/CloudAnchorState.h"

#include <string>
#include <string_view>

namespace engine {
class LocalizationTable;
class Transform;
}  // namespace engine
namespace platform {
class ArAnchorManager;
class ArCloudAnchor;
class ArSession;
class ICloudAnchorClient;
}  // namespace platform

namespace trelk {

class ArAnalyticsManager;

class PersistentCloudAnchorsManager final : public IPersistentCloudAnchorsManager,
                                            public engine::IInitializable,
                                            public engine::ITickable,
                                            public engine::IDisposable {
public:
    // Every hosted anchor lives this long.
    static constexpr int CloudAnchorLifetimeDays = 365;
    static constexpr std::string_view DummyEditorCloudAnchorId = "DummyEditorCloudAnchorId";
    static constexpr std::string_view UnableToGenerateAnchorTerm =
        "CloudAnchorErrorUnableToGenerateAnchor";
    static constexpr const char* EditorPlaceholderName = "EditorPlaceholderCloudAnchor";

    // `localization` may be null: the term's name then stands for its text.
    PersistentCloudAnchorsManager(platform::ArAnchorManager* arAnchorManager,
                                  platform::ICloudAnchorClient* cloudAnchorClient,
                                  platform::ArSession* arSession, engine::SignalBus& signalBus,
                                  const AppSettings& appSettings,
                                  ArAnalyticsManager& arAnalyticsManager,
                                  const engine::LocalizationTable* localization);
    ~PersistentCloudAnchorsManager() override;

    void HostPersistentCloudAnchor(platform::ArAnchor* anchor) override;
    void StartResolvingCloudAnchor(const std::string& cloudAnchorId) override;

    // Makes the editor placeholder object.
    void Initialize() override;
    // Polls the pending objects, resolving first.
    void Tick() override;
    // Ends the requests still waiting for the session.
    void Dispose() override;

    // The objects being watched; null when idle.
    [[nodiscard]] platform::ArCloudAnchor* PendingHostingCloudAnchor() const;
    [[nodiscard]] platform::ArCloudAnchor* PendingResolvingCloudAnchor() const;
    // Valid from initialisation until the scene ends.
    [[nodiscard]] engine::Transform* EditorPlaceholderAnchorTransform() const;

    // The error texts of failure states found while polling.
    [[nodiscard]] static std::string HostingFailureText(platform::CloudAnchorState state);
    [[nodiscard]] static std::string ResolvingFailureText(platform::CloudAnchorState state);

private:
    engine::Task<void> HostPersistentCloudAnchorAsync(engine::Handle<platform::ArAnchor> anchor,
                                                      bool nullAnchor);
    engine::Task<void> StartResolvingCloudAnchorAsync(std::string cloudAnchorId);
    [[nodiscard]] bool IsSessionTracking() const;
    [[nodiscard]] std::string UnableToGenerateAnchorText() const;

    void OnAnchorHostSuccess(engine::Transform* transform, const std::string& id);
    void OnFailedToHostCloudAnchor(const std::string& error);
    void OnAnchorResolveSuccess(engine::Transform* transform, const std::string& id);
    void OnFailedToResolveCloudAnchor(const std::string& id, const std::string& error);

    platform::ArAnchorManager* _arAnchorManager;
    platform::ICloudAnchorClient* _cloudAnchorClient;
    platform::ArSession* _arSession;
    engine::SignalBus& _signalBus;
    const AppSettings& _appSettings;
    ArAnalyticsManager& _arAnalyticsManager;
    const engine::LocalizationTable* _localization;
    engine::Handle<engine::Transform> _editorPlaceholderAnchorTransform;
    engine::Handle<platform::ArCloudAnchor> _pendingResolvingCloudAnchor;
    engine::Handle<platform::ArCloudAnchor> _pendingHostingCloudAnchor;
    // The id of the pending resolve, for its failure signal.
    std::string _pendingResolvingCloudAnchorId;
    // Cancelled at disposal: ends the resolves waiting for the session.
    engine::CancellationTokenSource _disposal;
};

}  // namespace trelk
