#include "module/scenes/TrelkRuntime.h"

#include "engine/animation/AnimatorManager.h"
#include "engine/di/DiContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/EventSystem.h"
#include "module/scenes/TrelkSubsystems.h"

#include <stdexcept>
#include <utility>

namespace trelk {

namespace {

// The engine services, bound under their own types in the app-wide context (not owned).
class EngineServicesInstaller final : public engine::Installer {
public:
    explicit EngineServicesInstaller(TrelkRuntime& runtime) : _runtime(runtime) {}

    void InstallBindings(engine::DiContext& context) override {
        context.BindInstance(_runtime.Input());
        context.BindInstance(_runtime.Events());
        context.BindInstance(_runtime.Tweens());
        context.BindInstance(_runtime.Animators());
        if (engine::RenderPipeline* pipeline = _runtime.Pipeline()) {
            context.BindInstance(*pipeline);
        }
    }

private:
    TrelkRuntime& _runtime;
};

std::unique_ptr<engine::Runtime> MakeEngineRuntime(const std::optional<double>& fixedDelta) {
    if (fixedDelta) {
        if (!(*fixedDelta > 0.0)) {
            throw std::invalid_argument("TrelkRuntime: a fixed delta must be positive");
        }
        return std::make_unique<engine::testing::Runtime>(*fixedDelta);
    }
    return std::make_unique<engine::Runtime>();
}

}  // namespace

std::function<void(TrelkModule&)> TrelkRuntimeOptions::DefaultWiring() {
    return [](TrelkModule& module) { UseTrelkSubsystems(module); };
}

TrelkRuntime::TrelkRuntime(TrelkRuntimeOptions options)
    : _fixedDelta(options.FixedDelta), _runtime(MakeEngineRuntime(options.FixedDelta)) {
    if (_fixedDelta) {
        _fixed = static_cast<engine::testing::Runtime*>(_runtime.get());
    }
    engine::FrameLoop& loop = _runtime->Loop();
    _input = std::make_unique<engine::InputHub>(loop, &_touches);
    _events = std::make_unique<engine::EventSystem>(loop, *_input);
    _tweens = std::make_unique<engine::TweenManager>(loop);
    _animators = std::make_unique<engine::AnimatorManager>(loop);
    if (options.Render) {
        _pipeline = std::make_unique<engine::RenderPipeline>(loop);
    }
    options.Module.EngineServices = [this] {
        return std::make_unique<EngineServicesInstaller>(*this);
    };
    _module = std::make_unique<TrelkModule>(_runtime->GetWorld(), std::move(options.Module));
    if (options.Wiring) {
        options.Wiring(*_module);
    }
}

TrelkRuntime::~TrelkRuntime() {
    _module.reset();
    _pipeline.reset();
    _animators.reset();
    _tweens.reset();
    _events.reset();
    _input.reset();
    _runtime.reset();
}

void TrelkRuntime::Start() {
    _module->Start();
}

void TrelkRuntime::Step() {
    if (_fixed == nullptr) {
        throw std::logic_error("TrelkRuntime::Step: this run is paced in real time");
    }
    _fixed->Step();
}

void TrelkRuntime::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        Step();
    }
}

bool TrelkRuntime::RunUntil(const std::function<bool()>& done, int maxFrames) {
    if (_fixed == nullptr) {
        throw std::logic_error("TrelkRuntime::RunUntil: this run is paced in real time");
    }
    return _fixed->RunUntil(done, maxFrames);
}

void TrelkRuntime::RunFrame(double deltaSeconds) {
    if (_fixed != nullptr) {
        throw std::logic_error("TrelkRuntime::RunFrame: this run steps with a fixed delta");
    }
    _runtime->RunFrame(deltaSeconds);
}

int64_t TrelkRuntime::RunRealtime(const std::function<bool()>& keepRunning) {
    if (_fixed != nullptr) {
        throw std::logic_error("TrelkRuntime::RunRealtime: this run steps with a fixed delta");
    }
    return _runtime->RunRealtime(keepRunning);
}

}  // namespace trelk
