// Cost of recording video: 10 s of 720 x 1280 at 30 fps at the recorder's bitrate (5,909,760 bit/s)
// and keyframe interval (3 s), encoded by the project's Mp4Recorder on one thread and, in the
// same run on the same raw frames, by Debian's ffmpeg (-c:v libx264) at the same preset and
// settings. For each x264 preset it reports:
//   cpu_s, ffmpeg_cpu_s   CPU seconds of the whole encode (process CPU for ours, the child's for
//                         ffmpeg)
//   cpu_ratio             ours / ffmpeg's (the goal: at most 1.1)
//   realtime_x            video seconds per CPU second of ours (the goal: at least 2 on one core)
//   psnr_db, ffmpeg_psnr_db  quality of each file against the source frames (RGB PSNR)
//   main_ms_per_frame     main-thread CPU of CommitFrame per frame (the goal: at most 1 ms)
// BM_MaterialInputMainThread measures the whole main-thread side of the material input on the
// headless GPU: drawing the feed, the read-back and the commit, per recorded frame.
//
//   build/bench/bench_video                        every preset
//   build/bench/bench_video --benchmark_filter=superfast
//
// Needs ffmpeg on PATH (scripts/debian-packages.txt); without it the ffmpeg half reports 0.

#include "engine/image/Image.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Runtime.h"
#include "platform/video/MaterialTextureRenderInput.h"
#include "platform/video/Mp4Recorder.h"
#include "platform/video/RealtimeClock.h"
#include "platform/video/VideoDecoder.h"
#include "tests/platform/video/VideoTestSupport.h"

#include "bench/BenchCpu.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int Width = 720;
constexpr int Height = 1280;
constexpr int FrameRate = 30;
constexpr int Seconds = 10;
constexpr int Frames = FrameRate * Seconds;
constexpr int UniqueFrames = Frames / 2;  // played forward, then backward
constexpr int Bitrate = 5'909'760;
constexpr int KeyframeInterval = 3;

// A camera pan over a scene of gradients, rings and fine texture, with sensor grain that
// changes every frame: encodes like a phone's camera feed, not like a flat colour.
const std::vector<engine::Image>& SourceFrames() {
    static const std::vector<engine::Image> frames = [] {
        const int sceneWidth = Width + 2 * UniqueFrames;
        const int sceneHeight = Height + UniqueFrames;
        std::vector<std::uint8_t> scene(static_cast<std::size_t>(sceneWidth) * sceneHeight * 3);
        for (int y = 0; y < sceneHeight; ++y) {
            for (int x = 0; x < sceneWidth; ++x) {
                const double u = static_cast<double>(x) / sceneWidth;
                const double v = static_cast<double>(y) / sceneHeight;
                const double ring = 0.5 + 0.5 * std::sin(60.0 * std::hypot(u - 0.4, v - 0.6));
                const double checks = ((x / 24 + y / 24) % 2 == 0) ? 1.0 : 0.8;
                std::uint8_t* p = &scene[(static_cast<std::size_t>(y) * sceneWidth + x) * 3];
                p[0] = static_cast<std::uint8_t>(255.0 * u * ring * checks);
                p[1] = static_cast<std::uint8_t>(255.0 * v * checks);
                p[2] = static_cast<std::uint8_t>(255.0 * (1.0 - u) * (1.0 - ring * 0.5));
            }
        }
        std::vector<engine::Image> out;
        out.reserve(UniqueFrames);
        std::uint32_t noise = 12345;
        for (int f = 0; f < UniqueFrames; ++f) {
            engine::Image image(Width, Height, engine::PixelFormat::RGBA8);
            for (int y = 0; y < Height; ++y) {
                std::uint8_t* row = image.Row(y);
                const std::uint8_t* source =
                    &scene[(static_cast<std::size_t>(y + f) * sceneWidth + 2 * f) * 3];
                for (int x = 0; x < Width; ++x) {
                    noise = noise * 1664525U + 1013904223U;
                    const int grain = static_cast<int>(noise >> 29) - 4;
                    for (int c = 0; c < 3; ++c) {
                        const int level = source[x * 3 + c] + grain;
                        row[x * 4 + c] =
                            static_cast<std::uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
                    }
                    row[x * 4 + 3] = 255;
                }
            }
            out.push_back(std::move(image));
        }
        return out;
    }();
    return frames;
}

const engine::Image& Frame(int index) {
    return index < UniqueFrames ? SourceFrames()[index]
                                : SourceFrames()[Frames - 1 - index];
}

using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

std::filesystem::path Scratch() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-video-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// RGB PSNR of the file's frames against the source. `flipped`: the file holds the frames with
// their rows in the opposite order (ffmpeg reads raw rows top-down; ours are bottom-up).
double Psnr(const std::filesystem::path& file, bool flipped) {
    auto decoder = platform::VideoDecoder::OpenFile(file);
    platform::VideoFrame frame;
    double squared = 0.0;
    std::int64_t samples = 0;
    int index = 0;
    while (decoder->ReadFrame(frame) && index < Frames) {
        const engine::Image& source = Frame(index++);
        for (int y = 0; y < Height; ++y) {
            const std::uint8_t* a = frame.Pixels.Row(flipped ? Height - 1 - y : y);
            const std::uint8_t* b = source.Row(y);
            for (int x = 0; x < Width * 4; ++x) {
                if (x % 4 == 3) {
                    continue;
                }
                const double d = static_cast<double>(a[x]) - static_cast<double>(b[x]);
                squared += d * d;
                ++samples;
            }
        }
    }
    if (samples == 0 || index != Frames) {
        return 0.0;
    }
    const double mse = squared / static_cast<double>(samples);
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct OwnRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double mainMsPerFrame = 0;
    std::int64_t dropped = 0;
    std::filesystem::path file;
};

OwnRun EncodeOwn(const std::string& preset) {
    platform::MediaRecorderSettings settings;
    settings.Width = Width;
    settings.Height = Height;
    settings.FrameRate = FrameRate;
    settings.Bitrate = Bitrate;
    settings.KeyframeInterval = KeyframeInterval;
    platform::Mp4RecorderOptions options;
    options.Preset = preset;
    options.Threads = 1;
    OwnRun run;
    run.file = Scratch() / ("own-" + preset + ".mp4");
    const double cpuStart = ProcessCpuSeconds(RUSAGE_SELF);
    const auto wallStart = std::chrono::steady_clock::now();
    double mainCpu = 0.0;
    {
        platform::Mp4Recorder recorder(settings, run.file, options);
        const std::int64_t step = 1'000'000'000 / FrameRate;
        for (int i = 0; i < Frames; ++i) {
            // The benchmark wants every frame encoded: it waits for room instead of dropping.
            while (recorder.QueuedFrameCount() >= options.QueueCapacity) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            const double before = ThreadCpuSeconds();
            recorder.CommitFrame(Frame(i).Pixels(), i * step);
            mainCpu += ThreadCpuSeconds() - before;
        }
        (void)recorder.FinishWritingBlocking();
        run.dropped = recorder.DroppedFrameCount();
    }
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    run.cpuSeconds = ProcessCpuSeconds(RUSAGE_SELF) - cpuStart;
    run.mainMsPerFrame = mainCpu * 1000.0 / Frames;
    return run;
}

struct FfmpegRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::filesystem::path file;
    bool ok = false;
};

FfmpegRun EncodeWithFfmpeg(const std::string& preset) {
    FfmpegRun run;
    const std::string ffmpeg = platform::testing::FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        return run;
    }
    run.file = Scratch() / ("ffmpeg-" + preset + ".mp4");
    const std::string size = std::to_string(Width) + "x" + std::to_string(Height);
    std::vector<std::string> args = {
        ffmpeg, "-v", "error", "-y", "-threads", "1", "-filter_threads", "1", "-f", "rawvideo",
        "-pix_fmt", "rgba", "-s", size, "-r", std::to_string(FrameRate), "-i", "pipe:0",
        "-an", "-c:v", "libx264", "-threads", "1", "-preset", preset, "-tune", "zerolatency",
        "-b:v", std::to_string(Bitrate), "-g", std::to_string(KeyframeInterval * FrameRate),
        "-pix_fmt", "yuv420p", "-movflags", "+faststart", run.file.string()};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const double cpuStart = ProcessCpuSeconds(RUSAGE_CHILDREN);
    const auto wallStart = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (spawned != 0) {
        ::close(pipeFds[1]);
        return run;
    }
    ::signal(SIGPIPE, SIG_IGN);
    bool written = true;
    for (int i = 0; i < Frames && written; ++i) {
        const auto pixels = Frame(i).Pixels();
        std::size_t offset = 0;
        while (offset < pixels.size()) {
            const ssize_t n = ::write(pipeFds[1], pixels.data() + offset, pixels.size() - offset);
            if (n <= 0) {
                written = false;
                break;
            }
            offset += static_cast<std::size_t>(n);
        }
    }
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    run.cpuSeconds = ProcessCpuSeconds(RUSAGE_CHILDREN) - cpuStart;
    run.ok = written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_Encode10Seconds(benchmark::State& state, const std::string& preset) {
    (void)SourceFrames();  // made before the clock starts
    for (auto _ : state) {
        const OwnRun own = EncodeOwn(preset);
        const FfmpegRun theirs = EncodeWithFfmpeg(preset);
        state.SetIterationTime(own.wallSeconds);
        state.counters["cpu_s"] = own.cpuSeconds;
        state.counters["ffmpeg_cpu_s"] = theirs.ok ? theirs.cpuSeconds : 0.0;
        state.counters["cpu_ratio"] = theirs.ok ? own.cpuSeconds / theirs.cpuSeconds : 0.0;
        state.counters["realtime_x"] = Seconds / own.cpuSeconds;
        state.counters["ffmpeg_realtime_x"] = theirs.ok ? Seconds / theirs.cpuSeconds : 0.0;
        state.counters["main_ms_per_frame"] = own.mainMsPerFrame;
        state.counters["dropped"] = static_cast<double>(own.dropped);
        state.counters["psnr_db"] = Psnr(own.file, false);
        state.counters["ffmpeg_psnr_db"] = theirs.ok ? Psnr(theirs.file, true) : 0.0;
        state.counters["size_kb"] = static_cast<double>(std::filesystem::file_size(own.file)) / 1024;
        state.counters["ffmpeg_size_kb"] =
            theirs.ok ? static_cast<double>(std::filesystem::file_size(theirs.file)) / 1024 : 0.0;
    }
}

// The main thread's part of recording the camera feed: the feed drawn into the frame buffer,
// the asynchronous read-back requested and, a frame later, its pixels committed. On llvmpipe
// the drawing itself is done by the CPU (on its own threads); on a phone by the GPU.
void BM_MaterialInputMainThread(benchmark::State& state) {
    if (!engine::GraphicsDevice::Exists()) {
        engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(Width, Height));
    }
    engine::testing::Runtime runtime;
    engine::RenderPipeline pipeline(runtime.Loop());
    auto feed = engine::Texture2D::FromImage(Frame(0));
    auto material = engine::Material::Create("Camera/Background");
    material->SetMainTexture(feed);
    platform::MediaRecorderSettings settings;
    settings.Width = Width;
    settings.Height = Height;
    platform::Mp4RecorderOptions options;
    options.QueueCapacity = 64;
    platform::Mp4Recorder recorder(settings, Scratch() / "material.mp4", options);
    platform::RealtimeClock clock;
    const double idleStart = ThreadCpuSeconds();
    runtime.RunFrames(30);
    const double idlePerFrame = (ThreadCpuSeconds() - idleStart) / 30;
    platform::MaterialTextureRenderInput input(recorder, clock, material,
                                               state.range(0) != 0);
    double recorded = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const double before = ThreadCpuSeconds();
        runtime.Step();
        recorded += ThreadCpuSeconds() - before;
        ++frames;
        while (recorder.QueuedFrameCount() > 32) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    input.Stop();
    state.counters["main_ms_per_frame"] = (recorded / static_cast<double>(frames)) * 1000.0;
    state.counters["idle_frame_ms"] = idlePerFrame * 1000.0;
    state.counters["recorder_ms_per_frame"] =
        (recorded / static_cast<double>(frames) - idlePerFrame) * 1000.0;
    state.counters["dropped"] = static_cast<double>(recorder.DroppedFrameCount());
}

}  // namespace

BENCHMARK_CAPTURE(BM_Encode10Seconds, ultrafast, std::string("ultrafast"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Encode10Seconds, superfast, std::string("superfast"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Encode10Seconds, veryfast, std::string("veryfast"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Encode10Seconds, medium, std::string("medium"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MaterialInputMainThread)->ArgName("async")->Arg(1)->Arg(0)->Iterations(120)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ignored;
    std::filesystem::remove_all(Scratch(), ignored);
    return 0;
}
