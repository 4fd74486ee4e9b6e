// Cost of decoding GIFs: a 200-frame 480 x 270 animation (a pan over a scene of gradients and
// rings with a sprite moving over it, every frame full size with a colour table of its own) is
// decoded by the project's GifDecoder on one thread and, in the same run, by Debian's ffmpeg
// (one thread, to raw RGBA frames thrown away). It reports:
//   fps, ffmpeg_fps   frames per CPU second of each (the decoding thread's CPU for ours, the
//                     child's CPU for ffmpeg, its start-up included)
//   ffmpeg_startup_ms, ffmpeg_decode_fps  ffmpeg on a one-frame GIF of the same size, and its
//                     frames per CPU second with that start-up taken off
//   ratio             fps / ffmpeg_decode_fps (the goal: at least 1)
//   file_kb           the GIF's size
// BM_DecodeSmallPreview is the panel's case: a 100 x 100 sticker of 8 frames, per frame.
//
//   build/bench/bench_gif
//
// Needs ffmpeg on PATH (scripts/debian-packages.txt); without it the ffmpeg half reports 0.

#include "platform/gif/GifDecoder.h"
#include "platform/gif/GifEncoder.h"
#include "platform/gif/GifSamples.h"

#include "bench/BenchCpu.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int Width = 480;
constexpr int Height = 270;
constexpr int Frames = 200;

const std::vector<std::uint8_t>& Animation() {
    static const std::vector<std::uint8_t> gif = [] {
        std::vector<platform::GifEncodeFrame> frames;
        frames.reserve(Frames);
        for (int f = 0; f < Frames; ++f) {
            platform::GifEncodeFrame frame;
            frame.Pixels = engine::Image(Width, Height, engine::PixelFormat::RGBA8);
            const double cx = Width * (0.2 + 0.6 * f / Frames);
            const double cy = Height * (0.5 + 0.3 * std::sin(f * 0.1));
            for (int y = 0; y < Height; ++y) {
                std::uint8_t* row = frame.Pixels.Row(y);
                for (int x = 0; x < Width; ++x) {
                    const double u = static_cast<double>(x + 2 * f) / (Width + 2 * Frames);
                    const double v = static_cast<double>(y) / Height;
                    const double ring = 0.5 + 0.5 * std::sin(40.0 * std::hypot(u - 0.4, v - 0.6));
                    const bool sprite = std::hypot(x - cx, y - cy) < 30.0;
                    row[x * 4 + 0] = static_cast<std::uint8_t>(sprite ? 250 : 255.0 * u * ring);
                    row[x * 4 + 1] = static_cast<std::uint8_t>(sprite ? 220 : 255.0 * v);
                    row[x * 4 + 2] = static_cast<std::uint8_t>(sprite ? 40 : 255.0 * (1.0 - u));
                    row[x * 4 + 3] = 255;
                }
            }
            frame.DelayCentiseconds = 4;
            frame.Disposal = platform::GifDisposal::Keep;
            frames.push_back(std::move(frame));
        }
        return platform::EncodeGif(Width, Height, frames);
    }();
    return gif;
}

using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// The child's CPU seconds for the whole decode, or a negative number when it failed.
double DecodeWithFfmpeg(const std::filesystem::path& file) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        return -1.0;
    }
    std::vector<std::string> args = {
        ffmpeg, "-v",          "error",    "-nostdin", "-threads",  "1",
        "-i",   file.string(), "-threads", "1",        "-fps_mode", "passthrough",
        "-f",   "rawvideo",    "-pix_fmt", "rgba",     "-y",        "/dev/null"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const double before = ProcessCpuSeconds(RUSAGE_CHILDREN);
    pid_t pid = 0;
    if (posix_spawn(&pid, ffmpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1.0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return ProcessCpuSeconds(RUSAGE_CHILDREN) - before;
}

std::filesystem::path WriteScratch(const std::string& name, const std::vector<std::uint8_t>& gif) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("trelk-bench-gif-" + std::to_string(::getpid()) + name);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    return file;
}

void BM_Decode200Frames480x270(benchmark::State& state) {
    const std::vector<std::uint8_t>& gif = Animation();
    const std::filesystem::path file = WriteScratch(".gif", gif);
    // ffmpeg's start-up, measured on a one-frame GIF of the same size, is taken off its figure.
    std::vector<platform::GifEncodeFrame> one(1);
    one[0].Pixels = engine::Image(Width, Height, engine::PixelFormat::RGBA8);
    one[0].Pixels.Fill({10, 20, 30, 255});
    const std::filesystem::path still =
        WriteScratch("-still.gif", platform::EncodeGif(Width, Height, one));
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        auto decoder = platform::GifDecoder::Open(gif);
        platform::GifFrame frame;
        int decoded = 0;
        while (decoder->ReadFrame(frame)) {
            ++decoded;
        }
        benchmark::DoNotOptimize(frame.Pixels.Pixels().data());
        const double ours = ThreadCpuSeconds() - start;
        const double theirs = DecodeWithFfmpeg(file);
        const double startup = DecodeWithFfmpeg(still);
        const double theirsDecoding = theirs - startup;
        state.SetIterationTime(ours);
        state.counters["frames"] = decoded;
        state.counters["fps"] = decoded / ours;
        state.counters["ffmpeg_fps"] = theirs > 0 ? Frames / theirs : 0.0;
        state.counters["ffmpeg_startup_ms"] = startup > 0 ? startup * 1000 : 0.0;
        state.counters["ffmpeg_decode_fps"] =
            theirs > 0 && startup > 0 && theirsDecoding > 0 ? (Frames - 1) / theirsDecoding : 0.0;
        state.counters["ratio"] = theirs > 0 && startup > 0 && theirsDecoding > 0
                                      ? (decoded / ours) / ((Frames - 1) / theirsDecoding)
                                      : 0.0;
        state.counters["file_kb"] = static_cast<double>(gif.size()) / 1024;
    }
    std::filesystem::remove(file);
    std::filesystem::remove(still);
}
BENCHMARK(BM_Decode200Frames480x270)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeSmallPreview(benchmark::State& state) {
    const std::vector<std::uint8_t> gif = platform::SampleStickerGif(3, 100);
    auto decoder = platform::GifDecoder::Open(gif);
    platform::GifFrame frame;
    for (auto _ : state) {
        if (!decoder->ReadFrame(frame)) {
            decoder->Rewind();
            decoder->ReadFrame(frame);
        }
        benchmark::DoNotOptimize(frame.Pixels.Pixels().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSmallPreview)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
