#include "jni/ModuleRunner.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/Screen.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/base/FramePacer.h"
#include "module/core/AssetCatalogInstaller.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/host/JniEnvironment.h"

#include <pthread.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

namespace trelk {

namespace {

const engine::Logger ModuleRunnerLog("ModuleRunner");

thread_local bool OnModuleThread = false;

void NameThisThread(const std::string& name) {
    // Linux keeps 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace

ModuleRunner::ModuleRunner(ModuleRunnerOptions options) : _options(std::move(options)) {
    std::promise<void> started;
    std::future<void> result = started.get_future();
    _thread =
        std::thread([this, promise = std::move(started)]() mutable { Run(std::move(promise)); });
    try {
        result.get();
    } catch (...) {
        _thread.join();
        throw;
    }
}

ModuleRunner::~ModuleRunner() {
    if (IsOnModuleThread() && _thread.joinable()) {
        // Joining would wait forever; this is a contract violation of the owner.
        ModuleRunnerLog.Error("The module runner was destroyed on its own thread");
        std::abort();
    }
    Stop();
}

bool ModuleRunner::IsOnModuleThread() {
    return OnModuleThread;
}

void ModuleRunner::Stop() {
    if (!_thread.joinable()) {
        return;
    }
    if (IsOnModuleThread()) {
        throw std::logic_error("the module cannot be stopped from its own thread");
    }
    {
        std::lock_guard lock(_mutex);
        _stopRequested = true;
    }
    _wake.notify_all();
    _thread.join();
}

bool ModuleRunner::Post(std::function<void()> work) {
    engine::MainThreadQueue::Sender sender;
    {
        std::lock_guard lock(_mutex);
        sender = _sender;
    }
    return sender.Post(std::move(work));
}

bool ModuleRunner::PostLifecycle(std::function<void(engine::ApplicationLifecycle&)> raise) {
    return Post([this, raise = std::move(raise)] {
        if (_lifecycle != nullptr) {
            raise(*_lifecycle);
        }
    });
}

void ModuleRunner::Run(std::promise<void> started) {
    OnModuleThread = true;
    NameThisThread(_options.ThreadName);
    bool reported = false;
    try {
        // Declared first so that it outlives the runtime, whose teardown may still call Java.
        std::optional<platform::ScopedJniAttachment> attachment;
        if (platform::JniEnvironment::Vm() != nullptr) {
            attachment.emplace(_options.ThreadName);
        }
        if (_options.OnStart) {
            _options.OnStart();
        }
        // The bridge is an entry point: it installs the device the module draws with (headless at
        // the host's screen size until a host hands over a window surface), or takes over the one
        // an earlier start of the module left, whose thread has ended.
        if (engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Get().AdoptThread();
        } else {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(
                engine::Screen::Width(), engine::Screen::Height()));
        }
        struct ReleaseDevice {
            ~ReleaseDevice() { engine::GraphicsDevice::Get().ReleaseThread(); }
        } releaseDevice;
        // A host names the settings folder of the asset pack it ships; the pack is then the
        // catalogue. Settings from elsewhere go with the catalogue folder of the options.
        if (auto pack = AssetPackOfSettings(_options.Module.SettingsFolder)) {
            _options.Module.AssetCatalogFolder = *pack;
        }
        TrelkRuntimeOptions runtimeOptions;
        runtimeOptions.Module = std::move(_options.Module);
        runtimeOptions.FixedDelta.reset();
        auto runtime = std::make_unique<TrelkRuntime>(std::move(runtimeOptions));
        _lifecycle = &runtime->Engine().Lifecycle();
        runtime->Start();
        {
            std::lock_guard lock(_mutex);
            _sender = runtime->Queue().GetSender();
        }
        started.set_value();
        reported = true;

        RunFrames(*runtime);

        {
            std::lock_guard lock(_mutex);
            _sender = {};
        }
        _lifecycle = nullptr;
        runtime.reset();
    } catch (...) {
        _lifecycle = nullptr;
        if (!reported) {
            started.set_exception(std::current_exception());
        } else {
            try {
                throw;
            } catch (const std::exception& error) {
                ModuleRunnerLog.Error("Tearing the module down failed: {}", error.what());
            } catch (...) {
                ModuleRunnerLog.Error("Tearing the module down failed");
            }
        }
    }
    OnModuleThread = false;
}

void ModuleRunner::RunFrames(TrelkRuntime& runtime) {
    engine::FramePacer pacer(engine::FramePacer::Clock::now());
    while (true) {
        {
            std::unique_lock lock(_mutex);
            if (_wake.wait_until(lock, pacer.NextFrameDue(), [this] { return _stopRequested; })) {
                return;
            }
        }
        const int target = engine::Time::TargetFrameRate();
        // A phone's module thread never spins unpaced: no rate set means the default one.
        const double delta = pacer.BeginFrame(engine::FramePacer::Clock::now(),
                                              target > 0 ? target : DefaultFrameRate);
        try {
            if (_options.OnFrame) {
                _options.OnFrame();
            }
            runtime.RunFrame(delta);
        } catch (const std::exception& error) {
            // One bad frame must not end the module; the next frame runs as usual.
            ModuleRunnerLog.Error("A frame failed: {}", error.what());
        }
        _framesRun.fetch_add(1);
    }
}

}  // namespace trelk
