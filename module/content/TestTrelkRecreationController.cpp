/*
 * Rebuilds a trelk in a test scene from JSON text or from an id whose record is downloaded. Both
 * routes end in RecreateTrelkAsync, which makes an empty content system, moves it to the
 * configured offset and fills it from the record. Inject must run first, because the generator is
 * used without a null check. Bad input and failed downloads are logged and end the attempt before
 * anything is generated.
 */
#include "module/content/TestTrelkRecreationController.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/Settings.h"
#include "module/core/TrelkSignals.h"
#include "module/networking/NetworkingManager.h"
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"

namespace trelk {
namespace {
const engine::Logger TestTrelkRecreationControllerLog("TestTrelkRecreationController");
constexpr const char* RecreationTag = "TestTrelkRecreationController";
}  // namespace

void TestTrelkRecreationController::Inject(engine::Resolver& resolver) {
    _generator = &resolver.Resolve<ITrelkContentSystemGenerator>();
    _signalBus = &resolver.Resolve<engine::SignalBus>();
    _appSettings = &resolver.Resolve<AppSettings>();
    // Optional, unlike the three above: without it the JSON route still works, and the id route
    // logs an error.
    _networkingManager = resolver.TryResolve<NetworkingManager>();
}

void TestTrelkRecreationController::GenerateSprayFromJson() {
    if (_sprayDataJson.empty()) {
        TestTrelkRecreationControllerLog.Error("SprayDataJson cannot be NULL");
        return;
    }
    std::shared_ptr<TrelkData> data;
    // Only RecordError is handled here; any other exception leaves the method.
    try {
        data = std::make_shared<TrelkData>(FromJson<TrelkData>(_sprayDataJson));
    } catch (const RecordError& error) {
        TestTrelkRecreationControllerLog.Error(
            "SprayDataJson did not convert into SprayData. Please check Json is valid.");
        TestTrelkRecreationControllerLog.Error("{}", error.what());
        return;
    }
    engine::Forget(RecreateTrelkAsync(std::move(data)), RecreationTag);
}

void TestTrelkRecreationController::GenerateSprayFromId() {
    if (_sprayId.empty()) {
        TestTrelkRecreationControllerLog.Error("SpratId cannot be NULL");
        return;
    }
    engine::Forget(FetchAndRecreateAsync(_sprayId), RecreationTag);
}

// `id` is taken by value because the coroutine runs on after its caller returns, when `_sprayId`
// may have changed.
engine::Task<void> TestTrelkRecreationController::FetchAndRecreateAsync(std::string id) {
    engine::Handle<TestTrelkRecreationController> self(this);
    if (_signalBus != nullptr && _appSettings != nullptr) {
        // Fired before the request starts, so the debug token is announced ahead of the download.
        _signalBus->Fire(TrelkSignals::Networking::FirebaseAccessTokenRefreshedSignal{
            _appSettings->DebugAuthToken});
    }
    if (_networkingManager == nullptr) {
        TestTrelkRecreationControllerLog.Error("Error downloading spray data for Spray ID: {}", id);
        co_return;
    }
    auto fetching = _networkingManager->GetTrelkData(id);
    auto response = co_await std::move(fetching);
    // The download may finish on another thread, while the handle check and the scene work below
    // belong on the main thread.
    co_await engine::SwitchToMainThread();
    // The component may have been destroyed during the wait, so no member may be touched before
    // this check.
    if (!self) {
        co_return;
    }
    if (!response || !response->Data || !response->Data->TrelkData) {
        TestTrelkRecreationControllerLog.Error("Error downloading spray data for Spray ID: {}", id);
        co_return;
    }
    // The record is copied, so the rebuild owns its data independently of the response.
    engine::Forget(RecreateTrelkAsync(std::make_shared<TrelkData>(*response->Data->TrelkData)),
                   RecreationTag);
}

engine::Task<void> TestTrelkRecreationController::RecreateTrelkAsync(
    std::shared_ptr<TrelkData> data) {
    engine::Handle<TestTrelkRecreationController> self(this);
    // Generator and offset are read before the first wait, so nothing after it goes through
    // `this`.
    ITrelkContentSystemGenerator* generator = _generator;
    const engine::Vector3 offset = _defaultTrelkContentSystemOffset;
    engine::Task<engine::Handle<TrelkContentSystem>> making = generator->GenerateNewSystem();
    engine::Handle<TrelkContentSystem> system = co_await std::move(making);
    system->GetTransform().SetPosition(offset);
    engine::Task<engine::Handle<TrelkContentSystem>> filling =
        generator->Recreate(system, std::move(data));
    (void)co_await std::move(filling);
}

}  // namespace trelk
