#pragma once
// Test-scene component: rebuilds a trelk from a record given as JSON or fetched by id, at a fixed
// world offset. Failures are error lines; nothing escapes into the frame loop.

#include "engine/async/Task.h"
#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"

#include <memory>
#include <string>

namespace engine {
class SignalBus;
}

namespace trelk {

class ITrelkContentSystemGenerator;
class NetworkingManager;
struct AppSettings;
struct TrelkData;

class TestTrelkRecreationController final : public engine::Component, public engine::IInjectable {
public:
    void SetSprayDataJson(std::string json) { _sprayDataJson = std::move(json); }
    void SetSprayId(std::string id) { _sprayId = std::move(id); }
    void SetDefaultTrelkContentSystemOffset(engine::Vector3 offset) {
        _defaultTrelkContentSystemOffset = offset;
    }

    // The generator, the event bus and the app settings (required); the networking manager
    // (optional: GenerateSprayFromId then logs that it cannot fetch).
    void Inject(engine::Resolver& resolver) override;

    void GenerateSprayFromJson();
    void GenerateSprayFromId();

private:
    engine::Task<void> RecreateTrelkAsync(std::shared_ptr<TrelkData> data);
    engine::Task<void> FetchAndRecreateAsync(std::string id);

    std::string _sprayDataJson;
    std::string _sprayId;
    engine::Vector3 _defaultTrelkContentSystemOffset;
    ITrelkContentSystemGenerator* _generator = nullptr;
    NetworkingManager* _networkingManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    const AppSettings* _appSettings = nullptr;
};

}  // namespace trelk
