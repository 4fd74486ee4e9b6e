/*
 * Handles each request in two stages. A coroutine checks the input, asks the client for a cloud
 * anchor object and parks it in a pending slot; Tick later turns the object's final state into an
 * outcome. Refusals and the editor shortcuts bypass the slot, but they end in the same four On...
 * handlers as Tick, so each kind of signal is fired from one place. Initialize has to run before
 * an editor resolve, which reports the placeholder's transform.
 */
#include "module/ar/PersistentCloudAnchorsManager.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/LocalizationTable.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "platform/anchors/ICloudAnchorClient.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArSession.h"

#include <exception>
#include <functional>

namespace trelk {

namespace {

const engine::Logger PersistentCloudAnchorsManagerLog("PersistentCloudAnchorsManager");
constexpr std::string_view OwnerTag = "PersistentCloudAnchorsManager";

namespace Signals = TrelkSignals::CloudAnchors;

// Puts the shared tag in front of the text, as in "[TRELK] Starting anchor hosting"; lines written
// through PersistentCloudAnchorsManagerLog do not get it.
void Trelk(engine::LogLevel level, std::string_view text) {
    engine::Log::Write(level, "[TRELK] " + std::string(text));
}

}  // namespace

// The settings are held by reference, unlike in LocationServiceManager, so a changed editor flag
// applies to the next request. Settings, bus and analytics must outlive the manager. The pointers
// are stored unchecked and tested where they are used.
PersistentCloudAnchorsManager::PersistentCloudAnchorsManager(
    platform::ArAnchorManager* arAnchorManager, platform::ICloudAnchorClient* cloudAnchorClient,
    platform::ArSession* arSession, engine::SignalBus& signalBus, const AppSettings& appSettings,
    ArAnalyticsManager& arAnalyticsManager, const engine::LocalizationTable* localization)
    : _arAnchorManager(arAnchorManager),
      _cloudAnchorClient(cloudAnchorClient),
      _arSession(arSession),
      _signalBus(signalBus),
      _appSettings(appSettings),
      _arAnalyticsManager(arAnalyticsManager),
      _localization(localization) {
}

PersistentCloudAnchorsManager::~PersistentCloudAnchorsManager() = default;

void PersistentCloudAnchorsManager::Initialize() {
    // Until this has run the handle is empty, and EditorPlaceholderAnchorTransform gives null.
    _editorPlaceholderAnchorTransform =
        &engine::GameObject::Create(EditorPlaceholderName)->GetTransform();
}

void PersistentCloudAnchorsManager::Dispose() {
    // Only the session wait of a resolve holds this token. The pending slots are left as they are;
    // their outcomes are reported only while Tick is still called.
    _disposal.Cancel();
}

platform::ArCloudAnchor* PersistentCloudAnchorsManager::PendingHostingCloudAnchor() const {
    return _pendingHostingCloudAnchor.Get();
}

platform::ArCloudAnchor* PersistentCloudAnchorsManager::PendingResolvingCloudAnchor() const {
    return _pendingResolvingCloudAnchor.Get();
}

engine::Transform* PersistentCloudAnchorsManager::EditorPlaceholderAnchorTransform() const {
    return _editorPlaceholderAnchorTransform.Get();
}

std::string PersistentCloudAnchorsManager::HostingFailureText(platform::CloudAnchorState state) {
    return std::string(platform::ToString(state));
}

// The prefix gives the text the same form as UnableToGenerateAnchorTerm, but unlike that term it
// is not looked up in the localisation table.
std::string PersistentCloudAnchorsManager::ResolvingFailureText(platform::CloudAnchorState state) {
    return "CloudAnchor" + std::string(platform::ToString(state));
}

std::string PersistentCloudAnchorsManager::UnableToGenerateAnchorText() const {
    return _localization != nullptr ? _localization->Get(UnableToGenerateAnchorTerm)
                                    : std::string(UnableToGenerateAnchorTerm);
}

bool PersistentCloudAnchorsManager::IsSessionTracking() const {
    // Without a session from the constructor, the active one is looked up on every call, so a
    // session that starts later can still release a waiting resolve.
    const platform::ArSession* session =
        _arSession != nullptr ? _arSession : platform::ArSession::Active();
    return session != nullptr && session->IsTracking();
}

void PersistentCloudAnchorsManager::HostPersistentCloudAnchor(platform::ArAnchor* anchor) {
    // Whether the caller passed null is recorded before the pointer becomes a handle; the
    // coroutine tests both this flag and the handle, which it reads only after the thread switch.
    engine::Forget(HostPersistentCloudAnchorAsync(anchor, anchor == nullptr), OwnerTag);
}

engine::Task<void> PersistentCloudAnchorsManager::HostPersistentCloudAnchorAsync(
    engine::Handle<platform::ArAnchor> anchor, bool nullAnchor) {
    co_await engine::SwitchToMainThread();
    // The shortcut needs neither client nor anchor manager and leaves the pending slot alone:
    // success is announced from this coroutine, not from Tick.
    if (TrelkUtils::IsEditor() && _appSettings.AutoHostCloudAnchorsInEditor) {
        OnAnchorHostSuccess(anchor ? &anchor->GetTransform() : nullptr,
                            std::string(DummyEditorCloudAnchorId));
        co_return;
    }
    Trelk(engine::LogLevel::Info, "Starting anchor hosting");
    if (nullAnchor || !anchor) {
        Trelk(engine::LogLevel::Error, "Cannot host Cloud Anchor: the anchor is invalid");
        co_return;
    }

    // Starts as null so that a missing client, a missing anchor manager, an exception and a null
    // answer from the client all meet in the single failure branch below.
    platform::ArCloudAnchor* cloudAnchor = nullptr;
    if (_cloudAnchorClient != nullptr && _arAnchorManager != nullptr) {
        try {
            cloudAnchor = _cloudAnchorClient->HostCloudAnchor(*_arAnchorManager, *anchor,
                                                              CloudAnchorLifetimeDays);
        } catch (const std::exception& e) {
            // Caught here so that a throwing client still leads to a failure signal; otherwise the
            // exception would leave this coroutine and the requester would hear nothing.
            Trelk(engine::LogLevel::Error, std::string("Hosting Cloud Anchor threw: ") + e.what());
            cloudAnchor = nullptr;
        }
    }
    if (cloudAnchor == nullptr) {
        Trelk(engine::LogLevel::Error, "Failed to host Cloud Anchor");
        OnFailedToHostCloudAnchor(UnableToGenerateAnchorText());
        co_return;
    }
    Trelk(engine::LogLevel::Info, "Assigned pending cloud anchor for hosting");
    // Nothing is announced here. Even an object that has already finished waits for the next Tick
    // to read its state.
    _pendingHostingCloudAnchor = cloudAnchor;
}

void PersistentCloudAnchorsManager::StartResolvingCloudAnchor(const std::string& cloudAnchorId) {
    engine::Forget(StartResolvingCloudAnchorAsync(cloudAnchorId), OwnerTag);
}

// Takes the id by value: the caller's string may be gone long before the session tracks, and the
// id is still needed after that wait.
engine::Task<void> PersistentCloudAnchorsManager::StartResolvingCloudAnchorAsync(
    std::string cloudAnchorId) {
    co_await engine::SwitchToMainThread();
    PersistentCloudAnchorsManagerLog.Info("StartResolvingCloudAnchor with CloudAnchorId: " +
                                          cloudAnchorId);
    // Comes before the empty check and the session wait, so the given id plays no part. The dummy
    // id reaches only the log, since the success signal carries just the transform.
    if (TrelkUtils::IsEditor() && _appSettings.AutoResolveCloudAnchorInEditor) {
        Trelk(engine::LogLevel::Info,
              "Resolving is short-circuited in the editor: the placeholder stands for the anchor");
        OnAnchorResolveSuccess(_editorPlaceholderAnchorTransform.Get(),
                               std::string(DummyEditorCloudAnchorId));
        co_return;
    }
    // Checked before the wait, so that an empty id is refused at once and not only when the
    // session tracks.
    if (cloudAnchorId.empty()) {
        Trelk(engine::LogLevel::Error, "Cannot resolve empty Cloud Anchor ID");
        co_return;
    }

    Trelk(engine::LogLevel::Info, "Waiting for the AR session to track before resolving");
    // A named predicate (see WaitUntil); it is never called once the token is cancelled.
    const std::function<bool()> tracking = [this] { return IsSessionTracking(); };
    // Several resolves can wait here together. If A and then B store their objects before the next
    // Tick, B's replaces A's and only B's outcome is reported.
    co_await engine::WaitUntil(tracking, _disposal.Token());

    Trelk(engine::LogLevel::Info, "Attempting to resolve Cloud Anchor with ID: " + cloudAnchorId);
    platform::ArCloudAnchor* cloudAnchor = nullptr;
    if (_cloudAnchorClient != nullptr && _arAnchorManager != nullptr) {
        try {
            cloudAnchor =
                _cloudAnchorClient->ResolveCloudAnchorId(*_arAnchorManager, cloudAnchorId);
        } catch (const std::exception& e) {
            Trelk(engine::LogLevel::Error,
                  std::string("Resolving Cloud Anchor threw: ") + e.what());
            cloudAnchor = nullptr;
        }
    }
    // Same funnel as in hosting, but the failure also carries the requested id, so a listener can
    // tell which resolve was refused.
    if (cloudAnchor == nullptr) {
        Trelk(engine::LogLevel::Error, "Failed to resolve Cloud Anchor with ID: " + cloudAnchorId);
        OnFailedToResolveCloudAnchor(cloudAnchorId, UnableToGenerateAnchorText());
        co_return;
    }
    // Object and id are set together with no suspension between them, so Tick finds the id that
    // belongs to the object.
    _pendingResolvingCloudAnchor = cloudAnchor;
    _pendingResolvingCloudAnchorId = cloudAnchorId;
}

// Each slot is handled on its own, so one call can report both a resolve and a hosting outcome. A
// state of TaskInProgress leaves the slot for the next frame.
void PersistentCloudAnchorsManager::Tick() {
    if (platform::ArCloudAnchor* resolving = _pendingResolvingCloudAnchor.Get()) {
        // Read once, so that the test for completion, the choice of handler and the failure text
        // all rest on the same value.
        const platform::CloudAnchorState state = resolving->State();
        if (state != platform::CloudAnchorState::TaskInProgress) {
            // Copied because the member is cleared before the handlers run. Emptying the slot
            // first means that a request started by a listener during the signal cannot have its
            // new pending object wiped here.
            const std::string id = _pendingResolvingCloudAnchorId;
            _pendingResolvingCloudAnchor = nullptr;
            _pendingResolvingCloudAnchorId.clear();
            if (state == platform::CloudAnchorState::Success) {
                OnAnchorResolveSuccess(&resolving->GetTransform(), id);
            } else {
                OnFailedToResolveCloudAnchor(id, ResolvingFailureText(state));
            }
        }
    }
    if (platform::ArCloudAnchor* hosting = _pendingHostingCloudAnchor.Get()) {
        const platform::CloudAnchorState state = hosting->State();
        if (state != platform::CloudAnchorState::TaskInProgress) {
            _pendingHostingCloudAnchor = nullptr;
            if (state == platform::CloudAnchorState::Success) {
                // No id is stored for hosting: it comes from the finished object itself, and a
                // hosting failure signal has no id to carry.
                OnAnchorHostSuccess(&hosting->GetTransform(), hosting->CloudAnchorId());
            } else {
                OnFailedToHostCloudAnchor(HostingFailureText(state));
            }
        }
    }
}

void PersistentCloudAnchorsManager::OnAnchorHostSuccess(engine::Transform* transform,
                                                        const std::string& id) {
    Trelk(engine::LogLevel::Info, "Succeeded to host Cloud Anchor with ID: " + id);
    _signalBus.Fire(Signals::CloudAnchorHostSuccessSignal{transform, id});
}

// Both refused requests and failures found by Tick pass through here, so analytics sees each of
// them, recorded before the signal goes out.
void PersistentCloudAnchorsManager::OnFailedToHostCloudAnchor(const std::string& error) {
    _arAnalyticsManager.FailedToHostAnchor(error);
    Trelk(engine::LogLevel::Error, "Failed to host Cloud Anchor with error: " + error);
    _signalBus.Fire(Signals::CloudAnchorHostFailureSignal{error});
}

void PersistentCloudAnchorsManager::OnAnchorResolveSuccess(engine::Transform* transform,
                                                           const std::string& id) {
    Trelk(engine::LogLevel::Info, "Succeeded to resolve Cloud Anchor with ID: " + id);
    // The id is used for the log line only; a listener gets the transform and cannot tell from the
    // signal which id was resolved.
    _signalBus.Fire(Signals::CloudAnchorResolveSuccessSignal{transform});
}

// Unlike a hosting failure, this one is not sent to analytics.
void PersistentCloudAnchorsManager::OnFailedToResolveCloudAnchor(const std::string& id,
                                                                 const std::string& error) {
    Trelk(engine::LogLevel::Error,
          "Failed to resolve Cloud Anchor with ID: " + id + " with error: " + error);
    _signalBus.Fire(Signals::CloudAnchorResolveFailureSignal{id, error});
}

}  // namespace trelk
