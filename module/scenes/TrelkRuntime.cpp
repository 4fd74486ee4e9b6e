/*
 * Assembles a run of the module: the constructor builds the engine services on one frame loop,
 * fills in the platform services the options leave out, and hands everything to the module. Start
 * then starts the module and, when drawing, sets up the process-wide UI fonts. A run is either
 * fixed-delta or real-time for its whole life, and the frame methods check which. The destructor
 * releases things by hand, so that users go before what they point to.
 */
#include "module/scenes/TrelkRuntime.h"
#include "module/scenes/VideoAdapter.h"

#include "engine/animation/AnimatorManager.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/async/Forget.h"
#include "engine/async/Scheduler.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/input/GestureLayer.h"
#include "engine/render/Font.h"
#include "engine/render/GestureCamera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/UiFonts.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/EventSystem.h"
#include "module/scenes/TrelkSubsystems.h"
#include "platform/audio/RecordingAudioPlayer.h"
#include "platform/device/DesktopDeviceInfo.h"
#include "platform/http/HttpClient.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace trelk {

namespace {

const engine::Logger TrelkRuntimeLog("TrelkRuntime");

// The engine services, bound under their own types in the app-wide context (not owned).
class EngineServicesInstaller final : public engine::Installer {
public:
    explicit EngineServicesInstaller(TrelkRuntime& runtime) : _runtime(runtime) {}

    void InstallBindings(engine::DiContext& context) override {
        context.BindInstance(_runtime.Input());
        context.BindInstance(_runtime.Gestures());
        context.BindInstance(_runtime.Events());
        context.BindInstance(_runtime.Tweens());
        context.BindInstance(_runtime.Animators());
        // The pipeline is null when rendering is off; nothing is bound then, so services that draw
        // must treat it as optional.
        if (engine::RenderPipeline* pipeline = _runtime.Pipeline()) {
            context.BindInstance(*pipeline);
        }
    }

private:
    TrelkRuntime& _runtime;
};

std::unique_ptr<engine::Runtime> MakeEngineRuntime(const std::optional<double>& fixedDelta) {
    if (fixedDelta) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values: NaN > 0.0 is false, and the negation makes it throw.
        if (!(*fixedDelta > 0.0)) {
            throw std::invalid_argument("TrelkRuntime: a fixed delta must be positive");
        }
        return std::make_unique<engine::testing::Runtime>(*fixedDelta);
    }
    return std::make_unique<engine::Runtime>();
}

// Registers the pack's UI fonts once the catalogue has them. Holds no reference to the runtime:
// it may outlive a load the runtime's end cancels.
engine::Task<void> RegisterUiFonts(engine::AssetCatalog& catalog) {
    auto fonts = catalog.LoadAssets<engine::FontAsset>("UIFonts");
    auto defaults = catalog.LoadAssets<engine::FontAsset>("DefaultFont");
    co_await fonts;
    co_await defaults;
    // Failure is read from the handle after the wait. A failed "UIFonts" load ends the task here,
    // so the default font is not set either.
    if (!fonts.Succeeded()) {
        // A run that ends before the fonts arrive is not a failure of the pack.
        const engine::Scheduler* scheduler = engine::Scheduler::TryCurrent();
        // Two signs count as an ending run: the load was closed, or the scheduler is shutting
        // down. The scheduler may already be gone, hence the null check.
        const bool ending = fonts.ErrorKind() == engine::AssetErrorKind::Closed ||
                            (scheduler != nullptr && scheduler->IsShuttingDown());
        if (!ending) {
            TrelkRuntimeLog.Error("The UI fonts did not load: {}", fonts.Error());
        }
        co_return;
    }
    for (const auto& asset : fonts.Result()) {
        // The try block sits inside the loop, so one unusable font is logged and the remaining
        // ones are still registered.
        try {
            engine::UiFonts::Register(
                asset->Name(), engine::Font::LoadFromMemory(asset->SharedData(), asset->Name()));
        } catch (const std::exception& error) {
            TrelkRuntimeLog.Error("The UI font \"{}\" is not usable: {}", asset->Name(),
                                  error.what());
        }
    }
    // This follows the loop because the default is looked up by name among the registered fonts.
    // Only the first "DefaultFont" asset counts; a failed or empty load costs no more than the
    // warning.
    if (defaults.Succeeded() && !defaults.Result().empty()) {
        engine::UiFonts::SetDefault(engine::UiFonts::Find(defaults.Result().front()->Name()));
    } else {
        TrelkRuntimeLog.Warning("The pack names no default UI font");
    }
}

std::shared_ptr<engine::Font> LoadEmojiFont(const std::filesystem::path& path) {
    // Shared while in use rather than read again: the file is large (about 11 MB).
    static std::map<std::filesystem::path, std::weak_ptr<engine::Font>> loaded;
    // Indexing creates an empty entry for a new path; locking that, or one whose font has been
    // released, gives null and falls through to loading. The map has no lock of its own, so calls
    // must stay on one thread.
    if (auto font = loaded[path].lock()) {
        return font;
    }
    std::error_code error;
    // The error_code overload makes an unreadable path count as "not a file" instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        TrelkRuntimeLog.Warning(
            "No colour emoji font at \"{}\": emoji in UI texts show as missing glyphs",
            path.string());
        return nullptr;
    }
    try {
        auto font = engine::Font::Load(path);
        loaded[path] = font;
        return font;
    } catch (const std::exception& error) {
        TrelkRuntimeLog.Warning("The colour emoji font \"{}\" is not usable: {}", path.string(),
                                error.what());
        return nullptr;
    }
}

}  // namespace

std::filesystem::path TrelkRuntimeOptions::DefaultEmojiFont() {
    // The first existing file wins. When neither exists the result is an empty path, which
    // LoadEmojiFont answers with a warning and no font.
    for (const char* candidate : {"/system/fonts/NotoColorEmoji.ttf",
                                  "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

std::function<void(TrelkModule&)> TrelkRuntimeOptions::DefaultWiring() {
    return [](TrelkModule& module) { UseTrelkSubsystems(module); };
}

TrelkRuntime::TrelkRuntime(TrelkRuntimeOptions options)
    : _fixedDelta(options.FixedDelta),
      _emojiFont(std::move(options.EmojiFont)),
      _render(options.Render),
      _runtime(MakeEngineRuntime(options.FixedDelta)) {
    if (_fixedDelta) {
        // The downcast is sound because MakeEngineRuntime builds a testing runtime exactly when a
        // fixed delta is given. From here on, a null _fixed means a real-time run.
        _fixed = static_cast<engine::testing::Runtime*>(_runtime.get());
    }
    _runtime->Tasks().SetWorkersInLockstep(options.WorkersInLockstep);
    engine::FrameLoop& loop = _runtime->Loop();
    // The hub comes before the gesture layer and the event system, which both take a reference to
    // it. It is given a pointer to _touches, a member of this object.
    _input = std::make_unique<engine::InputHub>(loop, &_touches);
    _gestures = std::make_unique<engine::GestureLayer>(loop, *_input);
    _gestures->SetRaySource(engine::MainCameraRays());
    _events = std::make_unique<engine::EventSystem>(loop, *_input);
    _tweens = std::make_unique<engine::TweenManager>(loop);
    _animators = std::make_unique<engine::AnimatorManager>(loop);
    if (options.Render) {
        _pipeline = std::make_unique<engine::RenderPipeline>(loop);
    }
    // The default applies only when both services are missing. With a movie player but no
    // recorders, for example, the caller's pair is kept and the recorders stay null.
    if (options.Module.Video.Recorders == nullptr && options.Module.Video.MoviePlayer == nullptr) {
        _video = std::make_unique<VideoAdapter>();
        options.Module.Video = _video->Services();
    }
    // The options carry raw pointers, while the default made here is owned by this object. The
    // same holds for the device source and the audio output below.
    if (options.Module.Http == nullptr) {
        _http = std::make_unique<platform::HttpClientFactory>();
        options.Module.Http = _http.get();
    }
    if (options.Module.DeviceInfo == nullptr) {
        _deviceInfo = std::make_unique<platform::DesktopDeviceInfo>();
        options.Module.DeviceInfo = _deviceInfo.get();
    }
    if (options.Module.Audio == nullptr) {
        _audio = std::make_unique<platform::RecordingAudioPlayer>();
        options.Module.Audio = _audio.get();
    }
    // The installer reads the services through this object's accessors, so all of them are built
    // before the module can ask. The captured pointer stays valid because the class cannot be
    // copied or moved.
    options.Module.EngineServices = [this] {
        return std::make_unique<EngineServicesInstaller>(*this);
    };
    // The module options are moved away here, so every default has to be filled in above. Wiring
    // is a separate member and is still usable afterwards.
    _module = std::make_unique<TrelkModule>(_runtime->GetWorld(), std::move(options.Module));
    if (options.Wiring) {
        options.Wiring(*_module);
    }
}

TrelkRuntime::~TrelkRuntime() {
    // The module goes first: it was given raw pointers to the adapters released next and
    // references to the engine services released after them.
    _module.reset();
    _video.reset();
    _http.reset();
    _deviceInfo.reset();
    _audio.reset();
    // The fonts are process-wide, so a run that never set them up leaves them alone.
    if (_usesUiFonts) {
        // The next run of the process registers its own.
        engine::UiFonts::Clear();
        engine::Font::SetDefaultFallbackFonts({});
    }
    _pipeline.reset();
    _animators.reset();
    _tweens.reset();
    _events.reset();
    _gestures.reset();
    _input.reset();
    // The engine runtime goes last because the services above were built on its frame loop.
    _runtime.reset();
}

void TrelkRuntime::Start() {
    // The module must start first: UseUiFonts looks for the catalogue in the app-wide context,
    // which this call builds.
    _module->Start();
    if (_render) {
        UseUiFonts();
    }
}

void TrelkRuntime::UseUiFonts() {
    // Set before any font is touched, so that teardown also clears a setup that stopped halfway.
    _usesUiFonts = true;
    if (auto emoji = LoadEmojiFont(_emojiFont)) {
        engine::Font::SetDefaultFallbackFonts({emoji});
    }
    // Without a catalogue the pack's fonts are skipped. The load is left to finish on later
    // frames, so Start does not wait for it, and the task is given only the catalogue.
    if (auto* catalog = _module->AppContext().TryResolve<engine::AssetCatalog>()) {
        engine::Forget(RegisterUiFonts(*catalog), "TrelkRuntime");
    }
}

void TrelkRuntime::Step() {
    if (_fixed == nullptr) {
        throw std::logic_error("TrelkRuntime::Step: this run is paced in real time");
    }
    _fixed->Step();
}

void TrelkRuntime::RunFrames(int frames) {
    // Zero or a negative count runs no frame, and then the check in Step is not reached either.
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
    // The opposite guard to Step's: a caller's own delta would break the even time steps that a
    // fixed-delta run promises.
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
