/*
 * Hosts and resolves cloud anchors with HTTP requests built from a simulated phone's camera poses
 * and session origin. A host or resolve call checks its preconditions, makes the scene object,
 * records an operation and posts the first request without waiting. Update drives the rest: it
 * samples the camera into the map, collects finished requests, hands their answers to Apply and
 * polls operations that are still open. The object's own state decides whether an operation is
 * live, so leaving TaskInProgress, or losing the object, gets it dropped. Sequence numbers on the
 * map tell a resolve which viewpoints it has already sent.
 */
#include "platform/anchors/DesktopCloudAnchorClient.h"

#include "engine/async/MainThreadQueue.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "platform/anchors/ArCloudAnchor.h"
#include "platform/anchors/CloudAnchorProtocol.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

namespace Protocol = CloudAnchorProtocol;

const engine::Logger DesktopCloudAnchorClientLog("DesktopCloudAnchorClient");

Protocol::WirePose ToWire(const Pose& pose) {
    return {pose.position, pose.rotation};
}

std::vector<Protocol::WirePose> ToWire(const std::vector<Pose>& poses) {
    std::vector<Protocol::WirePose> wire;
    wire.reserve(poses.size());
    for (const Pose& pose : poses) {
        wire.push_back(ToWire(pose));
    }
    return wire;
}

}  // namespace

void DesktopCloudAnchorClient::Install(DesktopCloudAnchorSettings settings) {
    // The lambda keeps its own copy of the settings, because it runs later, whenever session
    // objects are built, long after the caller's argument is gone.
    SetArSessionObjectsExtension(ExtensionKey, [settings](const ArSessionObjects& objects) {
        auto client = objects.origin->GetGameObject().AddComponent<DesktopCloudAnchorClient>();
        client->Configure(settings);
        client->SetSession(objects.session.Get());
    });
}

void DesktopCloudAnchorClient::Uninstall() {
    // Replaces the callback under the same key with an empty one; clients already attached to an
    // origin are not touched.
    SetArSessionObjectsExtension(ExtensionKey, {});
}

DesktopCloudAnchorClient::~DesktopCloudAnchorClient() = default;

void DesktopCloudAnchorClient::Configure(DesktopCloudAnchorSettings settings) {
    _settings = std::move(settings);
    // Send appends relative paths such as "host" directly, so the address must end in a slash. An
    // empty address stays empty, since UsableDevice takes that to mean no service is configured.
    if (!_settings.ServiceUrl.empty() && !_settings.ServiceUrl.ends_with('/')) {
        _settings.ServiceUrl += '/';
    }
    _http.reset();  // made again with the new settings at the next request
}

void DesktopCloudAnchorClient::SetSession(ArSession* session) {
    _session = session;
}

SimulatedArDevice* DesktopCloudAnchorClient::Device() const {
    // Falls back to the active session, and to the process's default device only when there is no
    // session at all. A session that has no device yields null here, not the default one.
    const ArSession* session = _session ? _session.Get() : ArSession::Active();
    IArDevice* device = session != nullptr ? session->Device() : ArSession::DefaultDevice();
    // The cast gives null for any other kind of device as well as for no device, so callers need
    // just one null check.
    return dynamic_cast<SimulatedArDevice*>(device);
}

// Host and resolve call this before creating anything, so a refusal leaves neither an object in
// the scene nor an operation behind. The null check has to come before the tracking check, which
// reads the device.
SimulatedArDevice* DesktopCloudAnchorClient::UsableDevice(const char* what) const {
    SimulatedArDevice* device = Device();
    if (_settings.ServiceUrl.empty()) {
        DesktopCloudAnchorClientLog.Warning("Cannot {}: no cloud anchor service is configured",
                                            what);
        return nullptr;
    }
    if (device == nullptr) {
        DesktopCloudAnchorClientLog.Warning(
            "Cannot {}: the session's device is not a simulated phone", what);
        return nullptr;
    }
    if (device->SessionState() != ArSessionState::Tracking) {
        DesktopCloudAnchorClientLog.Warning("Cannot {}: the session is not tracking", what);
        return nullptr;
    }
    return device;
}

// Builds the HTTP client on first use, because it needs the current main-thread queue, and throws
// std::logic_error if there is none. The token is fixed into the default headers here, so new
// settings take effect only because Configure discards the old client.
HttpClient& DesktopCloudAnchorClient::Http() {
    if (!_http) {
        engine::MainThreadQueue* queue = engine::MainThreadQueue::Current();
        if (queue == nullptr) {
            throw std::logic_error("DesktopCloudAnchorClient: no main-thread queue");
        }
        _http = std::make_unique<HttpClient>(*queue, _settings.Http);
        _http->SetDefaultHeader("Accept", "application/json");
        if (!_settings.BearerToken.empty()) {
            _http->SetDefaultHeader("Authorization", "Bearer " + _settings.BearerToken);
        }
    }
    return *_http;
}

// Bypasses the MapSampleSeconds spacing and leaves _lastSample alone, so it neither waits for nor
// delays the regular camera samples. The time comes from the device clock where there is one,
// because Forget measures age against that clock.
void DesktopCloudAnchorClient::AddMapViewpoint(const Pose& cameraSessionPose) {
    SimulatedArDevice* device = Device();
    const double now = device != nullptr ? device->DeviceTime() : engine::Time::GetTime();
    _map.push_back({cameraSessionPose, now, _nextSequence++});
}

void DesktopCloudAnchorClient::RecordCamera(SimulatedArDevice& device) {
    if (device.SessionNumber() != _mapSession) {
        // A new session space: poses of the old one would mislead the service.
        _map.clear();
        // _nextSequence is not reset with the map: a resolve begun earlier remembers the last
        // number it sent, and restarted numbers would fall below it and never be uploaded.
        _mapSession = device.SessionNumber();
        _lastSample = -1.0;
    }
    const double now = device.DeviceTime();
    // A negative _lastSample means nothing is sampled yet, so the first tracked frame is taken at
    // once. The small tolerance keeps rounding from rejecting a frame that is exactly due. With
    // 1/30 s spacing at 60 frames a second, samples fall on every second frame.
    if (device.SessionState() == ArSessionState::Tracking &&
        device.CameraTrackingState() == TrackingState::Tracking &&
        (_lastSample < 0.0 || now - _lastSample >= _settings.MapSampleSeconds - 1e-6)) {
        _map.push_back({device.CameraPose(), now, _nextSequence++});
        _lastSample = now;
    }
    Forget(now);
}

// Stops at the first viewpoint young enough, relying on the map being in time order with the
// oldest in front. With a 30 s window and now = 45, times below 15 go and 15 itself stays.
void DesktopCloudAnchorClient::Forget(double now) {
    while (!_map.empty() && now - _map.front().time > _settings.MapWindowSeconds) {
        _map.pop_front();
    }
}

// Viewpoints numbered above `after`, oldest first. Numbering starts at 1, so 0 selects the whole
// map; with 41 to 43 newly added, Window(40) returns just those three.
std::vector<DesktopCloudAnchorClient::Viewpoint> DesktopCloudAnchorClient::Window(
    uint64_t after) const {
    std::vector<Viewpoint> window;
    for (const Viewpoint& viewpoint : _map) {
        if (viewpoint.sequence > after) {
            window.push_back(viewpoint);
        }
    }
    // The newest ones when there are more than a request may carry.
    if (window.size() > Protocol::MaxViewpoints) {
        window.erase(window.begin(),
                     window.end() - static_cast<std::ptrdiff_t>(Protocol::MaxViewpoints));
    }
    return window;
}

std::vector<Pose> DesktopCloudAnchorClient::MapViewpoints() const {
    std::vector<Pose> poses;
    for (const Viewpoint& viewpoint : Window(0)) {
        poses.push_back(viewpoint.pose);
    }
    return poses;
}

// Can be lower than the size of _operations, because finished or orphaned entries stay there until
// the end of an Update.
size_t DesktopCloudAnchorClient::PendingOperationCount() const {
    return static_cast<size_t>(
        std::count_if(_operations.begin(), _operations.end(), [](const auto& o) {
            return o.anchor && o.anchor->State() == CloudAnchorState::TaskInProgress;
        }));
}

// The pose is set as a local one under the manager's object, so session coordinates apply
// unchanged wherever that object stands in the world. No state is set here: ArCloudAnchor has to
// start in TaskInProgress, or the next Update would ignore the operation.
ArCloudAnchor* DesktopCloudAnchorClient::MakeCloudAnchor(ArAnchorManager& anchorManager,
                                                         const Pose& sessionPose) {
    engine::Handle<engine::GameObject> object =
        engine::GameObject::Create("CloudAnchor", anchorManager.GetGameObject());
    object->GetTransform().SetLocalPositionAndRotation(sessionPose.position, sessionPose.rotation);
    return object->AddComponent<ArCloudAnchor>().Get();
}

ArCloudAnchor* DesktopCloudAnchorClient::HostCloudAnchor(ArAnchorManager& anchorManager,
                                                         ArAnchor& anchor, int lifetimeDays) {
    // Checked before the device, so a bad lifetime throws even when the request would have been
    // refused with null anyway.
    if (lifetimeDays < Protocol::MinLifetimeDays || lifetimeDays > Protocol::MaxLifetimeDays) {
        throw std::invalid_argument("a cloud anchor lives 1 to 365 days, not " +
                                    std::to_string(lifetimeDays));
    }
    SimulatedArDevice* device = UsableDevice("host a cloud anchor");
    if (device == nullptr) {
        return nullptr;
    }
    // The pose comes from the device's record of the anchor, not from the scene object's
    // transform. An unregistered anchor is not looked up at all.
    const std::optional<Pose> anchorPose =
        anchor.IsRegistered() ? device->AnchorPose(anchor.GetTrackableId()) : std::nullopt;
    if (!anchorPose) {
        DesktopCloudAnchorClientLog.Warning(
            "Cannot host a cloud anchor: the session does not know the local anchor yet");
        return nullptr;
    }
    // Brings the map up to date before it is uploaded: viewpoints from an earlier session are
    // dropped and the present camera pose is added if a sample is due. Calling it again in the
    // same frame as Update adds no second sample while the spacing has not elapsed.
    RecordCamera(*device);

    Protocol::HostRequest request;
    request.WorldId = device->Room().name;
    request.LifetimeDays = lifetimeDays;
    request.Anchor = ToWire(*anchorPose);
    request.SessionOrigin = ToWire(device->SessionOriginInRoom());
    request.Viewpoints = ToWire(MapViewpoints());

    ArCloudAnchor* cloudAnchor = MakeCloudAnchor(anchorManager, *anchorPose);
    Operation& operation = _operations.emplace_back();
    operation.kind = Kind::Host;
    operation.anchor = cloudAnchor;
    Send(operation, "host", Protocol::ToJson(request));
    return cloudAnchor;
}

ArCloudAnchor* DesktopCloudAnchorClient::ResolveCloudAnchorId(ArAnchorManager& anchorManager,
                                                              const std::string& cloudAnchorId) {
    if (cloudAnchorId.empty()) {
        return nullptr;
    }
    SimulatedArDevice* device = UsableDevice("resolve a cloud anchor");
    if (device == nullptr) {
        return nullptr;
    }
    RecordCamera(*device);
    // One snapshot serves both the request and uploadedUpTo below, so the recorded number matches
    // what is really sent.
    const std::vector<Viewpoint> window = Window(0);

    Protocol::ResolveRequest request;
    request.CloudAnchorId = cloudAnchorId;
    request.WorldId = device->Room().name;
    request.SessionOrigin = ToWire(device->SessionOriginInRoom());
    for (const Viewpoint& viewpoint : window) {
        request.Viewpoints.push_back(ToWire(viewpoint.pose));
    }

    // The identity pose is a placeholder until a successful answer supplies the real one. The id
    // is set at once, and Update quotes it if the id turns out to be malformed.
    ArCloudAnchor* cloudAnchor = MakeCloudAnchor(anchorManager, Pose::Identity());
    cloudAnchor->SetCloudAnchorId(cloudAnchorId);
    Operation& operation = _operations.emplace_back();
    operation.kind = Kind::Resolve;
    operation.anchor = cloudAnchor;
    // With an empty map this is 0, so the first poll sends whatever has been recorded by then.
    operation.uploadedUpTo = window.empty() ? 0 : window.back().sequence;
    // An id no anchor can have is not found, without asking; the state changes in Update.
    if (!Protocol::IsValidId(cloudAnchorId)) {
        operation.deferredEnd = CloudAnchorState::ErrorResolvingCloudIdNotFound;
        return cloudAnchor;
    }
    Send(operation, "resolve", Protocol::ToJson(request));
    return cloudAnchor;
}

// Fills the operation's single request slot, which must be empty: callers pass either a new
// operation or one whose last answer Update has already taken out.
void DesktopCloudAnchorClient::Send(Operation& operation, const std::string& path,
                                    std::string body) {
    operation.request =
        Http().Post(_settings.ServiceUrl + path, std::move(body), "application/json");
}

void DesktopCloudAnchorClient::Update() {
    SimulatedArDevice* device = Device();
    if (device != nullptr) {
        // Runs before the operations so that a poll sent in this frame already carries this
        // frame's viewpoint.
        RecordCamera(*device);
    }
    const double now = engine::Time::GetTime();
    for (Operation& operation : _operations) {
        const bool inProgress =
            operation.anchor && operation.anchor->State() == CloudAnchorState::TaskInProgress;
        if (operation.request) {
            if (!operation.request->IsCompleted()) {
                continue;
            }
            HttpResult result = std::move(*operation.request).Result();
            // Emptied even when the result is discarded because the object is gone; the sweep
            // below keeps any operation whose slot is still filled.
            operation.request.reset();
            if (inProgress) {
                Apply(operation, std::move(result));
                // Counted from when the answer is applied, not from when the request was sent, so
                // a slow service is not polled faster. An answer handled at 12.0 with a 0.1 s
                // interval allows the next poll at 12.1.
                operation.nextPoll = now + _settings.PollIntervalSeconds;
            }
            continue;  // one exchange per frame at most
        }
        if (!inProgress) {
            continue;
        }
        if (operation.deferredEnd) {
            // This is where a malformed id fails, so the caller receives the object in progress
            // first and sees its state change only in a later step.
            End(operation, *operation.deferredEnd,
                "'" + operation.anchor->CloudAnchorId() + "' is not a cloud anchor id");
        } else if (now + 1e-9 >= operation.nextPoll && !operation.operationId.empty() &&
                   device != nullptr) {
            Poll(operation, *device);
        }
    }
    // Operations whose object is gone or finished need nothing more.
    std::erase_if(_operations, [](const Operation& operation) {
        return !operation.request &&
               (!operation.anchor || operation.anchor->State() != CloudAnchorState::TaskInProgress);
    });
}

// Hosting sent its whole map with the first request, so its polls carry no viewpoints. A resolve
// adds those recorded since its last upload, which gives the service more to match while the phone
// moves.
void DesktopCloudAnchorClient::Poll(Operation& operation, SimulatedArDevice& device) {
    Protocol::PollRequest request;
    if (operation.kind == Kind::Resolve) {
        request.SessionOrigin = ToWire(device.SessionOriginInRoom());
        const std::vector<Viewpoint> fresh = Window(operation.uploadedUpTo);
        for (const Viewpoint& viewpoint : fresh) {
            request.Viewpoints.push_back(ToWire(viewpoint.pose));
        }
        if (!fresh.empty()) {
            // Advanced on sending, without waiting for the answer. Nothing is lost by that,
            // because a request that fails ends the whole operation. When more are new than one
            // request may carry, the older surplus is skipped for good.
            operation.uploadedUpTo = fresh.back().sequence;
        }
    }
    Send(operation, "operations/" + operation.operationId, Protocol::ToJson(request));
}

// Checks in layers: transport, envelope, HTTP status, then the operation's answer, and the first
// failure ends the operation. Update calls it only while the object is alive and in progress,
// which is why the anchor handle can be dereferenced further down.
void DesktopCloudAnchorClient::Apply(Operation& operation, HttpResult result) {
    const bool hosting = operation.kind == Kind::Host;
    if (!result) {
        End(operation,
            hosting ? CloudAnchorState::ErrorHostingServiceUnavailable
                    : CloudAnchorState::ErrorInternal,
            "the service did not answer: " + result.Error().Message);
        return;
    }
    const HttpResponse& response = result.Response();
    Protocol::Envelope envelope;
    try {
        // Read before the status is looked at, because a refusal's message is inside the envelope.
        // A 401 whose body cannot be read therefore ends in ErrorInternal, not ErrorNotAuthorized.
        envelope = Protocol::ReadEnvelope(response.Body);
    } catch (const Protocol::ProtocolError& e) {
        End(operation, CloudAnchorState::ErrorInternal,
            "HTTP " + std::to_string(response.StatusCode) +
                " with an unreadable answer: " + e.what());
        return;
    }
    if (response.StatusCode != 200) {
        const CloudAnchorState state =
            response.StatusCode == 401   ? CloudAnchorState::ErrorNotAuthorized
            : response.StatusCode == 429 ? CloudAnchorState::ErrorResourceExhausted
                                         : CloudAnchorState::ErrorInternal;
        End(operation, state,
            "the service refused (" + std::to_string(response.StatusCode) +
                "): " + envelope.Message);
        return;
    }
    Protocol::OperationAnswer answer;
    try {
        answer = Protocol::ReadOperationAnswer(envelope.DataJson);
        // The first answer is accepted with whatever id it brings, as none is known yet; every
        // later one must repeat it.
        if (!operation.operationId.empty() && answer.OperationId != operation.operationId) {
            throw Protocol::ProtocolError("the answer is for another operation");
        }
        // Only a resolve needs the pose: a hosted object already stands at its local anchor's pose
        // and simply stays there if none is sent.
        if (!hosting && answer.State == CloudAnchorState::Success && !answer.Pose) {
            throw Protocol::ProtocolError("a resolved anchor came without its pose");
        }
    } catch (const Protocol::ProtocolError& e) {
        End(operation, CloudAnchorState::ErrorInternal,
            std::string("the service's answer cannot be read: ") + e.what());
        return;
    }
    operation.operationId = answer.OperationId;
    ArCloudAnchor& anchor = *operation.anchor;
    if (answer.State == CloudAnchorState::TaskInProgress) {
        return;
    }
    if (answer.State != CloudAnchorState::Success) {
        End(operation, answer.State, "the service answered " + std::string(ToString(answer.State)));
        return;
    }
    anchor.SetCloudAnchorId(answer.CloudAnchorId);
    if (answer.Pose) {
        // The configured offset shifts resolves only. With an offset of (0.5, 0, 0), an answer at
        // (1, 0, 2) lands at (1.5, 0, 2), while a hosted anchor would stay at (1, 0, 2).
        const engine::Vector3 error =
            hosting ? engine::Vector3::Zero() : _settings.ResolvedPositionError;
        anchor.GetTransform().SetLocalPositionAndRotation(answer.Pose->Position + error,
                                                          answer.Pose->Rotation);
    }
    // From here on the session keeps it where it is, as a phone tracks a resolved anchor.
    anchor.GetGameObject().AddComponent<ArAnchor>();
    // Set last, so that whoever sees Success also finds the id, the final pose and the ArAnchor in
    // place.
    anchor.SetState(CloudAnchorState::Success);
    DesktopCloudAnchorClientLog.Info("{} cloud anchor {}", hosting ? "Hosted" : "Resolved",
                                     answer.CloudAnchorId);
}

// Logs the reason and sets the state but leaves the operation in the list, since callers still
// hold a reference to it; Update's closing sweep removes it.
void DesktopCloudAnchorClient::End(Operation& operation, CloudAnchorState state,
                                   const std::string& why) {
    DesktopCloudAnchorClientLog.Warning("{} ends in {}: {}",
                                        operation.kind == Kind::Host ? "Hosting" : "Resolving",
                                        ToString(state), why);
    if (ArCloudAnchor* anchor = operation.anchor.Get()) {
        anchor->SetState(state);
    }
}

// Sets no state on the anchor objects, so any that outlive this client keep the one they had, even
// TaskInProgress.
void DesktopCloudAnchorClient::OnDestroy() {
    // Requests still open end cancelled; their answers go nowhere.
    _operations.clear();
    _http.reset();
}

}  // namespace platform
