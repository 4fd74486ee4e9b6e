// What the hand-over of a finished trelk costs: the running module (TrelkRuntime with every
// subsystem and the asset pack, drawn on headless Mesa) on a simulated 1080 x 2340 phone in the
// living room, 47 sprite stickers and three imported photos (1536 x 2048) in the content system,
// a photo taken. From StartPublishFlowSignal to the host's "goToPublish":
//
//   BM_PublishHandOver     the whole hand-over, frames stepping meanwhile as fast as they come;
//                          counters: frames it spanned, the longest frame's main-thread work
//                          with the drawing left out (the Render phase and the present) and the
//                          phase that took most of it, the drawing's share of the hand-over
//                          (render_ms: llvmpipe draws on the same CPU cores the encoders use; a
//                          phone's GPU draws beside them) and of the simulated camera's picture
//                          (camera_ms: the AR session's frame, which draws the room; a phone's
//                          camera delivers its picture without the main thread), both left out
//                          of the longest frame
//   BM_Part_*              its parts alone, each the module's own call on the same scene:
//                          Serialize (content into the record, the photos' PNGs), Watermark,
//                          GalleryPng (the stamped photo into the gallery), CameraImage (the
//                          plain camera picture drawn and read back), Jpegs (both JPEG files),
//                          Json (the record written)
//   BM_Vips_PublishShare   libvips doing the picture work of the hand-over in this process on the
//                          same pixels (the photo, the pack's watermark, the camera picture): the
//                          watermark resized and composited, the PNG at the module's level, the
//                          two JPEGs at its quality
//
// After the runs it prints the hand-over against libvips's share (the goal: at most 0.5) and the
// longest main-thread frame (the goal: none above 16 ms).
//
//   build/bench/bench_publish [--print_frames] [--benchmark_filter=...]
//
// --print_frames prints the first hand-over frame by frame, phase by phase.

#include "bench/BenchPictures.h"
#include "bench/CreationStart.h"
#include "bench/VipsYardstick.h"
#include "engine/async/WhenAll.h"
#include "engine/base/FrameLoop.h"
#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"
#include "engine/ui/FlowGraphController.h"
#include "module/ar/ARCreationManager.h"
#include "module/ar/HitData.h"
#include "module/ar/publishing/PublishingManager.h"
#include "module/content/ITrelkContentSystemSerializer.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/NativeController.h"
#include "module/core/TrelkSignals.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationToolsManager.h"
#include "module/media/ScreenshotManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/records/RecordJson.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/ArCameraBackground.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "platform/device/DesktopDevice.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using engine::FramePhase;

constexpr int Width = 1080;
constexpr int Height = 2340;
constexpr int PhotoCount = 3;
constexpr int StickerCount = 50 - PhotoCount;
constexpr int PhotoWidth = 1536;
constexpr int PhotoHeight = 2048;
constexpr int Iterations = 5;

const char* const Stickers[] = {
    "Atlas_Fun_Animals_Stickers[cat_sticker]", "Atlas_Fun_Food_Stickers[pizza_sticker]",
    "Atlas_Nature_Plants_Stickers[tulip_sticker]", "Atlas_Fun_Animals_Stickers[fox_sticker]"};

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// Each frame's main-thread time by phase, the drawing (the Render phase and the present at the
// end of EndOfFrame) kept apart.
class FrameClock {
public:
    static constexpr int PresentOrder = 1'000'000;

    explicit FrameClock(engine::FrameLoop& loop) : _loop(loop) {
        for (int p = 0; p < engine::FramePhaseCount; ++p) {
            const auto phase = static_cast<FramePhase>(p);
            _ids.push_back(_loop.Add(phase, [this, p] { Begin(p); }, -PresentOrder - 1));
            _ids.push_back(_loop.Add(phase, [this, p] { End(p); }, PresentOrder + 1));
        }
        _ids.push_back(_loop.Add(
            FramePhase::EndOfFrame, [this] { _presentStart = Clock::now(); }, PresentOrder - 1));
        // The AR session's frame: on the simulated phone it draws the room into the camera
        // picture, which a phone's camera delivers without the main thread.
        _ids.push_back(_loop.Add(
            FramePhase::Update, [this] { _cameraStart = Clock::now(); },
            platform::ArSession::FrameOrder - 1));
        _ids.push_back(_loop.Add(
            FramePhase::Update,
            [this] {
                if (!frames.empty()) {
                    frames.back().camera += Clock::now() - _cameraStart;
                }
            },
            platform::ArSession::FrameOrder + 1));
    }
    ~FrameClock() {
        for (auto id : _ids) {
            _loop.Remove(id);
        }
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    struct Frame {
        std::array<Clock::duration, engine::FramePhaseCount> phases{};
        // The Render phase and the present.
        Clock::duration drawing{};
        // The simulated camera's picture (inside the Update phase).
        Clock::duration camera{};
        [[nodiscard]] Clock::duration MainThreadWork() const {
            Clock::duration total{};
            for (const Clock::duration& phase : phases) {
                total += phase;
            }
            return total - drawing - camera;
        }
        // The phase with the most main-thread work, the drawing and the camera left out.
        [[nodiscard]] int LongestPhase() const {
            std::array<Clock::duration, engine::FramePhaseCount> work = phases;
            work[static_cast<int>(FramePhase::Render)] = {};
            work[static_cast<int>(FramePhase::EndOfFrame)] -=
                drawing - phases[static_cast<int>(FramePhase::Render)];
            work[static_cast<int>(FramePhase::Update)] -= camera;
            return static_cast<int>(std::max_element(work.begin(), work.end()) - work.begin());
        }
    };
    std::vector<Frame> frames;

private:
    void Begin(int phase) {
        if (phase == 0) {
            frames.emplace_back();
        }
        _start = Clock::now();
    }
    void End(int phase) {
        if (frames.empty()) {
            return;
        }
        Frame& frame = frames.back();
        const Clock::time_point now = Clock::now();
        frame.phases[phase] += now - _start;
        if (phase == static_cast<int>(FramePhase::Render)) {
            frame.drawing += now - _start;
        } else if (phase == static_cast<int>(FramePhase::EndOfFrame)) {
            frame.drawing += now - _presentStart;
        }
    }

    engine::FrameLoop& _loop;
    Clock::time_point _start;
    Clock::time_point _presentStart;
    Clock::time_point _cameraStart;
    std::vector<engine::FrameLoop::HandlerId> _ids;
};

const char* PhaseName(int phase) {
    static const char* const names[] = {"Input",     "Update",     "Coroutines", "Tweens",
                                        "LateUpdate", "Render",    "EndOfFrame", "Destroy"};
    return phase >= 0 && phase < static_cast<int>(std::size(names)) ? names[phase] : "?";
}

// The creation scene with the content and the photo, up to the moment the user's photo is taken.
struct PublishScene {
    std::filesystem::path folder;
    std::unique_ptr<platform::DesktopDevice> phone;
    std::unique_ptr<platform::SimulatedArDevice> device;
    std::unique_ptr<trelk::TrelkRuntime> runtime;
    trelk::NativeAPIManagerEditor* host = nullptr;
    Clock::time_point handedOverAt;
    trelk::TrelkContentSystem* system = nullptr;

    PublishScene() {
        engine::Screen::SetResolution(Width, Height);
        if (!engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(Width, Height));
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trelk-bench-publish-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr, "no scratch folder");
        folder = pattern;
        phone = std::make_unique<platform::DesktopDevice>(folder / "device");
        trelk::TrelkRuntimeOptions options;
        options.Module.PreferencesFile = folder / "prefs.sqlite";
        options.Module.TemporaryCacheFolder = folder / "cache";
        options.Module.Device = phone->Services();
        options.Module.NativeApi = [this] {
            auto bridge = std::make_unique<trelk::NativeAPIManagerEditor>();
            bridge->SetObserver([this](const trelk::HostCall& call) {
                if (call.method == "goToPublish") {
                    handedOverAt = Clock::now();
                }
            });
            host = bridge.get();
            return std::unique_ptr<trelk::INativeAPIManager>(std::move(bridge));
        };
        platform::SimulatedArDeviceOptions camera;
        const platform::SimulatedRoom room = bench::LivingRoom();
        camera.StartPose = room.FindViewpoint("Door")->pose;
        device = std::make_unique<platform::SimulatedArDevice>(room, camera);
        platform::ArSession::SetDefaultDevice(device.get());
        runtime = std::make_unique<trelk::TrelkRuntime>(std::move(options));
        runtime->Start();
        system = &bench::StartCreating(*runtime, *device, {Width / 2.0f, Height / 2.0f});
        auto& tools = Module().Resolve<trelk::CreationToolsManager>();
        for (int i = 0; i < StickerCount; ++i) {
            tools.AddSpriteStickerToTrelkContentSystem(Stickers[i % 4]);
        }
        const engine::Transform& origin = system->GetTransform();
        for (int i = 0; i < PhotoCount; ++i) {
            auto photo = engine::Texture2D::FromImage(
                engine::bench::TestPicture(PhotoWidth + i * 8, PhotoHeight));
            trelk::HitData place;
            place.Position = origin.Position() +
                             origin.Rotation() * engine::Vector3((i - 1) * 0.4f, 0.0f, 0.3f);
            place.Rotation = origin.Rotation();
            tools.AddUserImageToTrelkContentSystem(std::move(photo), place);
        }
        Require(runtime->RunUntil(
                    [&] {
                        if (system->Stickers().size() != StickerCount ||
                            system->UserImportedImages().size() != PhotoCount) {
                            return false;
                        }
                        // Loaded, with its collider.
                        return std::all_of(system->Stickers().begin(), system->Stickers().end(),
                                           [](const auto& sticker) {
                                               return sticker->OurCollider() != nullptr;
                                           });
                    },
                    100'000),
                "the content did not load");
        trelk::TrelkDataManager& data = Module().Resolve<trelk::TrelkDataManager>();
        if (data.ActiveTrelk() == nullptr) {
            data.GenerateNewTrelk();
        }
        // The user's photo, and the watermark it is stamped with.
        auto& screenshots = Module().Resolve<trelk::ScreenshotManager>();
        Bus().Fire(trelk::TrelkSignals::Screenshot::RequestScreenshotCaptureSignal{});
        Require(runtime->RunUntil([&] { return screenshots.LastCapturedScreenshot() != nullptr; },
                                  100),
                "no photo");
        Await(screenshots.WatermarkReady());
        Module().Resolve<trelk::PublishingManager>().SetLogJson(false);
        // The module's lines (one per saved file, the watermark's steps) would break up the
        // table; the module sets its level as it starts.
        engine::Log::SetMinimumLevel(engine::LogLevel::Warning);
    }
    ~PublishScene() {
        runtime.reset();
        platform::ArSession::SetDefaultDevice(nullptr);
        device.reset();
        phone.reset();
        trelk::ClearWiring();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PublishScene(const PublishScene&) = delete;
    PublishScene& operator=(const PublishScene&) = delete;

    trelk::TrelkModule& Module() { return runtime->Module(); }
    engine::SignalBus& Bus() { return Module().Resolve<engine::SignalBus>(); }
    // Steps frames until the task ends; its result.
    template <typename T>
    T Await(engine::Task<T> task) {
        Require(runtime->RunUntil([&] { return task.IsCompleted(); }, 10'000), "a task hung");
        return std::move(task).Result();
    }
    [[nodiscard]] std::shared_ptr<engine::Material> CameraBackgroundMaterial() {
        auto* background = Module().TryResolve<platform::ArCameraBackground>();
        return background != nullptr ? background->GetMaterial() : nullptr;
    }
};

std::unique_ptr<PublishScene> scene;

PublishScene& Scene() {
    if (!scene) {
        scene = std::make_unique<PublishScene>();
    }
    return *scene;
}

struct HandOverFigures {
    double longestFrameMs = 0.0;
    double handOverMs = 0.0;
    double drawingMs = 0.0;
    double cameraMs = 0.0;
};
HandOverFigures handOver;
// --print_frames: each frame of the first hand-over, phase by phase.
bool printFrames = false;

void PrintFrames(const FrameClock& clock) {
    std::printf("frame  main-thread ms (drawing, camera apart):");
    for (int p = 0; p < engine::FramePhaseCount; ++p) {
        std::printf(" %10s", PhaseName(p));
    }
    std::printf("   drawing    camera\n");
    for (std::size_t i = 0; i < clock.frames.size(); ++i) {
        const FrameClock::Frame& frame = clock.frames[i];
        std::printf("%5zu  %31.1f", i, Ms(frame.MainThreadWork()));
        for (int p = 0; p < engine::FramePhaseCount; ++p) {
            std::printf(" %10.1f", Ms(frame.phases[p]));
        }
        std::printf(" %9.1f %9.1f\n", Ms(frame.drawing), Ms(frame.camera));
    }
}

void BM_PublishHandOver(benchmark::State& state) {
    PublishScene& s = Scene();
    double longest = 0.0;
    int longestPhase = 0;
    double drawing = 0.0;
    double camera = 0.0;
    double total = 0.0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const std::size_t before = s.host->CountOf("goToPublish");
        FrameClock clock(s.runtime->Loop());
        // Fired inside a frame, as the capture button's click is.
        Clock::time_point start;
        s.runtime->Queue().Post([&] {
            start = Clock::now();
            s.Bus().Fire(trelk::TrelkSignals::Core::StartPublishFlowSignal{});
        });
        Require(s.runtime->RunUntil([&] { return s.host->CountOf("goToPublish") > before; },
                                    10'000),
                "no goToPublish");
        const double elapsed = Ms(s.handedOverAt - start);
        state.SetIterationTime(elapsed / 1000.0);
        total += elapsed;
        if (printFrames && frames == 0) {
            PrintFrames(clock);
        }
        frames += clock.frames.size();
        for (const FrameClock::Frame& frame : clock.frames) {
            drawing += Ms(frame.drawing);
            camera += Ms(frame.camera);
            if (Ms(frame.MainThreadWork()) > longest) {
                longest = Ms(frame.MainThreadWork());
                longestPhase = frame.LongestPhase();
            }
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames) / runs;
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame_phase"] = longestPhase;
    state.counters["render_ms"] = drawing / runs;
    state.counters["camera_ms"] = camera / runs;
    state.SetLabel(std::string("longest frame's main phase: ") + PhaseName(longestPhase));
    handOver = {longest, total / runs, drawing / runs, camera / runs};
}

// One part, timed from its call to its task's end with frames stepping meanwhile.
template <typename Part>
void TimePart(benchmark::State& state, Part part) {
    PublishScene& s = Scene();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        part(s);
        state.SetIterationTime(Ms(Clock::now() - start) / 1000.0);
    }
}

std::shared_ptr<engine::Texture2D> Watermarked(PublishScene& s) {
    auto& screenshots = s.Module().Resolve<trelk::ScreenshotManager>();
    return screenshots.WatermarkScreenshot(*screenshots.LastCapturedScreenshot());
}

void BM_Part_Serialize(benchmark::State& state) {
    TimePart(state, [](PublishScene& s) {
        trelk::TrelkData record;
        s.Await(s.Module().Resolve<trelk::ITrelkContentSystemSerializer>().SerializeTrelkData(
            *s.system, record));
        Require(record.ImportedImages && record.ImportedImages->size() == PhotoCount, "photos not serialized");
    });
}

void BM_Part_Watermark(benchmark::State& state) {
    TimePart(state, [](PublishScene& s) { Watermarked(s)->Destroy(); });
}

void BM_Part_GalleryPng(benchmark::State& state) {
    PublishScene& s = Scene();
    std::shared_ptr<engine::Texture2D> photo = Watermarked(s);
    TimePart(state, [&](PublishScene&) {
        Require(s.Await(s.Module().Resolve<trelk::ScreenshotManager>().SaveImageToDeviceAsync(
                    photo, false)),
                "the gallery did not take the photo");
    });
    photo->Destroy();
}

void BM_Part_CameraImage(benchmark::State& state) {
    TimePart(state, [](PublishScene& s) {
        std::shared_ptr<engine::Texture2D> camera = s.Await(
            s.Module().Resolve<trelk::ScreenshotManager>().GetRawCameraImage(
                s.CameraBackgroundMaterial()));
        Require(camera != nullptr, "no camera picture");
        camera->Destroy();
    });
}

void BM_Part_Jpegs(benchmark::State& state) {
    PublishScene& s = Scene();
    auto& screenshots = s.Module().Resolve<trelk::ScreenshotManager>();
    std::shared_ptr<engine::Texture2D> photo = Watermarked(s);
    std::shared_ptr<engine::Texture2D> camera =
        s.Await(screenshots.GetRawCameraImage(s.CameraBackgroundMaterial()));
    Require(camera != nullptr, "no camera picture");
    auto& publisher = s.Module().Resolve<trelk::PublishingManager>();
    TimePart(state, [&](PublishScene&) {
        trelk::TrelkData record;
        std::vector<engine::Task<void>> pictures;
        pictures.push_back(publisher.SaveTrelkScreenshotImage(record, photo));
        pictures.push_back(publisher.SaveTrelkContextImage(record, camera));
        s.Await(engine::WhenAll(std::move(pictures)));
        Require(record.SprayThumbnail.has_value() && record.SprayContext.has_value(),
                "a JPEG was not written");
    });
    photo->Destroy();
    camera->Destroy();
}

void BM_Part_Json(benchmark::State& state) {
    PublishScene& s = Scene();
    trelk::TrelkData record = *s.Module().Resolve<trelk::TrelkDataManager>().ActiveTrelk();
    s.Await(s.Module().Resolve<trelk::ITrelkContentSystemSerializer>().SerializeTrelkData(
        *s.system, record));
    std::size_t bytes = 0;
    TimePart(state, [&](PublishScene&) {
        const std::string json = trelk::ToJson(record);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    });
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Vips_PublishShare(benchmark::State& state) {
    PublishScene& s = Scene();
    auto& screenshots = s.Module().Resolve<trelk::ScreenshotManager>();
    const bench::VipsPicture photo(screenshots.LastCapturedScreenshot()->GetImage());
    std::shared_ptr<engine::Texture2D> camera =
        s.Await(screenshots.GetRawCameraImage(s.CameraBackgroundMaterial()));
    Require(camera != nullptr, "no camera picture");
    const bench::VipsPicture cameraPicture(camera->GetImage());
    camera->Destroy();
    const std::filesystem::path watermarkFile =
        std::filesystem::path(TRELK_BINARY_DIR) / "assets/pack/textures/Watermark.png";
    const bench::VipsPicture watermark(
        engine::LoadImageFile(watermarkFile).ConvertTo(engine::PixelFormat::RGBA8));
    std::size_t bytes = 0;
    for (auto _ : state) {
        VipsImage* stamped = bench::VipsWatermarked(photo.picture, watermark.picture);
        bytes = bench::VipsPng(stamped, engine::DefaultPngCompressionLevel);
        bytes += bench::VipsJpeg(stamped, engine::DefaultJpegQuality);
        bytes += bench::VipsJpeg(cameraPicture.picture, engine::DefaultJpegQuality);
        g_object_unref(stamped);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Manual time: each part's wall time from its call to its end, frames stepping meanwhile.
BENCHMARK(BM_PublishHandOver)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Part_Serialize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Part_Watermark)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Part_GalleryPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Part_CameraImage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Part_Jpegs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Part_Json)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Iterations);
BENCHMARK(BM_Vips_PublishShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Iterations);

}  // namespace

int main(int argc, char** argv) {
    if (!bench::StartVips(argv[0])) {
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--print_frames") {
            printFrames = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_publish: %s\n", error.what());
        status = 1;
    }
    const bench::SummaryReporter::Result* vips = reporter.Find("BM_Vips_PublishShare");
    if (reporter.Find("BM_PublishHandOver") != nullptr) {
        std::printf("hand-over: %.1f ms over its frames, of which drawing %.1f ms and the "
                    "simulated camera %.1f ms; longest main-thread frame without them %.1f ms "
                    "(goal: at most 16)\n",
                    handOver.handOverMs, handOver.drawingMs, handOver.cameraMs,
                    handOver.longestFrameMs);
        if (vips != nullptr) {
            std::printf("libvips's share: %.1f ms; hand-over / libvips %.2f, without the drawing "
                        "and the simulated camera %.2f (goal: at most 0.5)\n",
                        vips->milliseconds, handOver.handOverMs / vips->milliseconds,
                        (handOver.handOverMs - handOver.drawingMs - handOver.cameraMs) /
                            vips->milliseconds);
        }
    }
    scene.reset();
    benchmark::Shutdown();
    vips_shutdown();
    return status;
}
