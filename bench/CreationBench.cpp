// Main-thread cost of a frame of the creation scene while the user works on a full trelk: the
// running module (TrelkRuntime with every subsystem and the asset pack) on the simulated phone in
// the living room, 500 sprite stickers on the floor, one of them held by two fingers that drag it
// a pixel and twist it a degree every frame, the creation tools' bar shown.
//
//   BM_CreationFrame/0  the frame without the renderer (the goal: at most 0.83 ms, 5 % of a
//                       60 fps frame); counters give its parts by frame phase:
//                         input_ms   input hub, gesture layer, UI event system
//                         update_ms  services' ticks (the manipulation manager among them) and
//                                    components' Update
//                         late_ms    coroutines, tweens, LateUpdate, end of frame, destruction
//   BM_CreationFrame/1  the same frame drawn by the render pipeline on headless Mesa (llvmpipe
//                       rasterises on the CPU, so this figure includes its drawing); render_ms
//                       is the Render phase
//
// Run: build/bench/bench_creation

#include "bench/CreationStart.h"
#include "engine/base/FrameLoop.h"
#include "engine/base/Screen.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"
#include "engine/ui/FlowGraphController.h"
#include "module/ar/ARCreationManager.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationToolsManager.h"
#include "module/creation/TrelkObjectManipulationManager.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 540;
constexpr int Height = 1170;
constexpr int StickerCount = 500;

const char* const Stickers[] = {
    "Atlas_Fun_Animals_Stickers[cat_sticker]", "Atlas_Fun_Food_Stickers[pizza_sticker]",
    "Atlas_Nature_Plants_Stickers[tulip_sticker]", "Atlas_Fun_Animals_Stickers[fox_sticker]"};

// Times spent in the frame's phases, measured by handlers at each phase's two ends.
struct PhaseClock {
    explicit PhaseClock(engine::FrameLoop& loop) : _loop(loop) {
        for (int p = 0; p < engine::FramePhaseCount; ++p) {
            const auto phase = static_cast<engine::FramePhase>(p);
            _ids.push_back(_loop.Add(phase, [this, p] { _start[p] = Clock::now(); }, -1'000'000));
            _ids.push_back(_loop.Add(phase, [this, p] { spent[p] += Clock::now() - _start[p]; }, 1'000'000));
        }
    }
    ~PhaseClock() {
        for (auto id : _ids) {
            _loop.Remove(id);
        }
    }
    [[nodiscard]] double Ms(engine::FramePhase phase) const {
        return std::chrono::duration<double, std::milli>(spent[static_cast<int>(phase)]).count();
    }
    Clock::duration spent[engine::FramePhaseCount]{};

private:
    engine::FrameLoop& _loop;
    Clock::time_point _start[engine::FramePhaseCount];
    std::vector<engine::FrameLoop::HandlerId> _ids;
};

struct CreationScene {
    std::filesystem::path folder;
    std::unique_ptr<platform::SimulatedArDevice> device;
    std::unique_ptr<trelk::TrelkRuntime> runtime;
    trelk::TrelkObject* held = nullptr;
    engine::Vector2 center;

    explicit CreationScene(bool render) {
        engine::Screen::SetResolution(Width, Height);
        if (!engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(Width, Height));
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trelk-bench-creation-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        trelk::TrelkRuntimeOptions options;
        options.Module.PreferencesFile = folder / "prefs.sqlite";
        options.Module.TemporaryCacheFolder = folder / "cache";
        options.Render = render;
        platform::SimulatedArDeviceOptions phone;
        phone.RenderCameraImage = render;
        phone.ImageWidth = Width;
        phone.ImageHeight = Height;
        const platform::SimulatedRoom room = bench::LivingRoom();
        phone.StartPose = room.FindViewpoint("Door")->pose;
        device = std::make_unique<platform::SimulatedArDevice>(room, phone);
        platform::ArSession::SetDefaultDevice(device.get());
        runtime = std::make_unique<trelk::TrelkRuntime>(std::move(options));
        runtime->Start();
        trelk::TrelkContentSystem& system =
            bench::StartCreating(*runtime, *device, {Width / 2.0f, Height / 2.0f});
        auto& tools = runtime->Module().Resolve<trelk::CreationToolsManager>();
        for (int i = 0; i < StickerCount; ++i) {
            tools.AddSpriteStickerToTrelkContentSystem(Stickers[i % 4]);
        }
        Require(runtime->RunUntil(
            [&] {
                for (const auto& sticker : system.Stickers()) {
                    // Loaded, with its collider, and sized to the camera's distance.
                    if (sticker->OurCollider() == nullptr ||
                        sticker->GetTransform().LocalScale() == engine::Vector3::One()) {
                        return false;
                    }
                }
                return true;
            },
            50'000'000));
        // A grid on the floor behind the anchor, 15 cm apart, small; the last one stays in front
        // of it, nearest the camera (collider depth grows with the layer, so a tall collider in
        // front would take the touch).
        for (int i = 0; i < StickerCount; ++i) {
            engine::Transform& t = system.Stickers()[static_cast<size_t>(i)]->GetTransform();
            t.SetLocalScale({0.1f, 0.1f, 0.1f});
            if (i < StickerCount - 1) {
                const float x = static_cast<float>(i % 25 - 12) * 0.15f;
                const float z = static_cast<float>(i / 25 + 1) * 0.15f;
                t.SetPosition(t.Position() + system.GetTransform().Rotation() * engine::Vector3(x, 0, z));
            }
        }
        runtime->RunFrames(2);
        held = system.Stickers().back().Get();
        const engine::Vector3 screen = engine::Camera::Main()->WorldToScreenPoint(held->GetTransform().Position());
        // The first finger on the sticker selects it; the second joins 40 px to its right, and
        // the two turn about their middle.
        runtime->Touches().BeginTouch(0, {screen.x, screen.y});
        runtime->Step();
        runtime->Touches().BeginTouch(1, {screen.x + 40.0f, screen.y});
        runtime->Step();
        center = {screen.x + 20.0f, screen.y};
        Require(runtime->Module().Resolve<trelk::TrelkObjectManipulationManager>().SelectedTrelkObject() == held);
    }
    ~CreationScene() {
        runtime.reset();
        platform::ArSession::SetDefaultDevice(nullptr);
        device.reset();
        trelk::ClearWiring();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static void Require(bool condition) {
        if (!condition) {
            throw std::runtime_error("the creation scene did not come up");
        }
    }
};

void BM_CreationFrame(benchmark::State& state) {
    const bool render = state.range(0) != 0;
    CreationScene scene(render);
    PhaseClock phases(scene.runtime->Loop());
    const engine::Quaternion before = scene.held->GetTransform().Rotation();
    float turned = 0.0f;
    int frame = 0;
    for (auto _ : state) {
        // A degree of twist and a pixel of drag back and forth, every frame.
        const float angle = static_cast<float>(frame % 40 - 20) * 3.14159265f / 180.0f;
        const engine::Vector2 arm(20.0f * std::cos(angle), 20.0f * std::sin(angle));
        const engine::Vector2 drag(0.0f, static_cast<float>(frame % 20 < 10 ? frame % 10 : 10 - frame % 10));
        scene.runtime->Touches().MoveTouch(0, scene.center + drag - arm);
        scene.runtime->Touches().MoveTouch(1, scene.center + drag + arm);
        scene.runtime->Step();
        turned = std::max(turned, engine::Quaternion::Angle(before, scene.held->GetTransform().Rotation()));
        ++frame;
    }
    const double frames = static_cast<double>(state.iterations());
    using P = engine::FramePhase;
    state.counters["input_ms"] = phases.Ms(P::Input) / frames;
    state.counters["update_ms"] = phases.Ms(P::Update) / frames;
    state.counters["late_ms"] = (phases.Ms(P::Coroutines) + phases.Ms(P::Tweens) + phases.Ms(P::LateUpdate) +
                                 phases.Ms(P::EndOfFrame) + phases.Ms(P::Destroy)) /
                                frames;
    state.counters["render_ms"] = phases.Ms(P::Render) / frames;
    state.counters["objects"] = StickerCount;
    // The held sticker's largest turn from where it started: the gesture really drives it.
    state.counters["held_turned_deg"] = turned;
}
BENCHMARK(BM_CreationFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
