#pragma once
// The desktop's cloud anchor client: an ICloudAnchorClient on the AR session's origin that
// speaks to trelk-devserver's cloud anchor service (CloudAnchorProtocol.h), so that two
// simulated phones, in one process or two, share anchors. Install() puts one on every AR
// session's objects built from then on, as a phone's AR extension would be there.
//
// What it adds to the interface's promises:
// - It stands on the simulated phone of its session (the session's device, else the process's
//   default one): the world's id is the phone's room, and each request carries where the
//   phone's session lies in that room (the ground truth only this service may use). With
//   another device, or without a service address, every request is refused (null).
// - The map: every frame in which the phone tracks, the camera's session pose is kept (at most
//   one sample per MapSampleSeconds), for MapWindowSeconds; a session reset forgets it, as the
//   session space changes. AddMapViewpoint adds a viewpoint at once. Hosting uploads the map
//   (the newest MaxViewpoints); a resolve uploads it, then with each poll what is new since.
// - Each operation has at most one request in flight; the next poll starts no sooner than
//   PollIntervalSeconds of game time after an answer, in the client's Update. Answers are
//   applied in that Update, so a state never changes inside the module's own step.
// - A request that gets no answer (no server, connection lost) ends hosting in
//   ErrorHostingServiceUnavailable and a resolve in ErrorInternal; 401 gives
//   ErrorNotAuthorized, 429 ErrorResourceExhausted, any other refusal or an answer it cannot read
//   ErrorInternal, each with one warning line (never the token). A service that never answers
//   leaves the operation in progress.
// - A succeeded cloud anchor object gets an ArAnchor, so the session tracks it from then on.
//
// Main thread only; the HTTP client's worker carries the requests. Destroying the client (with
// its scene) abandons its operations.

#include "engine/async/Task.h"
#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "platform/anchors/CloudAnchorState.h"
#include "platform/anchors/ICloudAnchorClient.h"
#include "platform/http/HttpClient.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ArSession;
class SimulatedArDevice;

struct DesktopCloudAnchorSettings {
    // The service's address, ending in "/cloud-anchors/".
    std::string ServiceUrl;
    // Sent as the bearer token. A secret: never logged.
    std::string BearerToken;
    HttpClientSettings Http;
    // Game seconds from an answer to the next poll of the same operation.
    float PollIntervalSeconds = 0.1f;
    // Seconds of camera viewpoints kept for the map.
    float MapWindowSeconds = 30.0f;
    // Seconds between two kept camera samples.
    float MapSampleSeconds = 1.0f / 30.0f;
    // Metres (session space) added to where every resolved anchor lands: a resolve that comes
    // out that far off, for runs that check what users on other phones see. Zero in real use.
    engine::Vector3 ResolvedPositionError = engine::Vector3::Zero();
};

class DesktopCloudAnchorClient final : public engine::Component, public ICloudAnchorClient {
public:
    static constexpr const char* ExtensionKey = "desktop cloud anchor client";

    // Every AR session's objects made from now on get a client with these settings, on the
    // origin object; Uninstall stops that.
    static void Install(DesktopCloudAnchorSettings settings);
    static void Uninstall();

    DesktopCloudAnchorClient() = default;
    ~DesktopCloudAnchorClient() override;

    void Configure(DesktopCloudAnchorSettings settings);
    // The session whose device it stands on; null: the active session.
    void SetSession(ArSession* session);

    [[nodiscard]] ArCloudAnchor* HostCloudAnchor(ArAnchorManager& anchorManager, ArAnchor& anchor,
                                                 int lifetimeDays) override;
    [[nodiscard]] ArCloudAnchor* ResolveCloudAnchorId(ArAnchorManager& anchorManager,
                                                      const std::string& cloudAnchorId) override;
    void AddMapViewpoint(const Pose& cameraSessionPose) override;

    // The map as the next hosting would upload it: session poses, oldest first.
    [[nodiscard]] std::vector<Pose> MapViewpoints() const;
    // Operations whose object is still in progress.
    [[nodiscard]] size_t PendingOperationCount() const;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    enum class Kind { Host, Resolve };
    struct Viewpoint {
        Pose pose;
        double time = 0.0;  // the device's seconds
        uint64_t sequence = 0;
    };
    struct Operation {
        Kind kind = Kind::Host;
        engine::Handle<ArCloudAnchor> anchor;
        std::string operationId;
        std::optional<engine::Task<HttpResult>> request;
        double nextPoll = 0.0;      // game time
        uint64_t uploadedUpTo = 0;  // resolve: the newest viewpoint sent
        // Refused without a request; ended in the next Update.
        std::optional<CloudAnchorState> deferredEnd;
    };

    [[nodiscard]] SimulatedArDevice* Device() const;
    // The device, when the client can make a request with it now; logs why not otherwise.
    [[nodiscard]] SimulatedArDevice* UsableDevice(const char* what) const;
    void RecordCamera(SimulatedArDevice& device);
    void Forget(double now);
    [[nodiscard]] std::vector<Viewpoint> Window(uint64_t after) const;
    ArCloudAnchor* MakeCloudAnchor(ArAnchorManager& anchorManager, const Pose& sessionPose);
    void Send(Operation& operation, const std::string& path, std::string body);
    void Poll(Operation& operation, SimulatedArDevice& device);
    void Apply(Operation& operation, HttpResult result);
    void End(Operation& operation, CloudAnchorState state, const std::string& why);
    HttpClient& Http();

    DesktopCloudAnchorSettings _settings;
    engine::Handle<ArSession> _session;
    std::unique_ptr<HttpClient> _http;
    std::deque<Viewpoint> _map;
    uint64_t _nextSequence = 1;
    uint64_t _mapSession = 0;
    double _lastSample = -1.0;
    std::vector<Operation> _operations;
};

}  // namespace platform
