// Speed of the picture paths the module runs on every capture and download: encoding a full phone
// frame (1080 x 2340 RGBA) as PNG and JPEG, decoding it back, and the bilinear resampler on the
// thumbnail sizes, on one thread and on every hardware thread.

#include "bench/BenchPictures.h"
#include "engine/async/ThreadPool.h"
#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageOps.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using engine::Image;
using engine::PixelFormat;

using engine::bench::TestPicture;

// Built on the first call and shared from then on by the encode and decode benchmarks, so they all
// work on the same pixels. Each benchmark first calls it ahead of its timed loop, which keeps the
// drawing of the picture out of the figures.
const Image& PhoneFrame() {
    static const Image frame = TestPicture(1080, 2340);
    return frame;
}

void BM_EncodePng(benchmark::State& state) {
    const Image& frame = PhoneFrame();
    const int level = static_cast<int>(state.range(0));
    // Declared outside the loop because the encoded bytes die with each pass; the counter below
    // reports the last pass's size.
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = engine::EncodePng(frame, level);
        size = bytes.size();
        // Without this the compiler could treat the result as unused and drop work that is meant
        // to be timed.
        benchmark::DoNotOptimize(bytes.data());
    }
    // The rate counts the raw pixels read, not the bytes produced, so levels that compress
    // differently can still be compared by throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Pixels().size()));
    state.counters["encodedBytes"] = static_cast<double>(size);
}
// Each Arg becomes a run of its own and arrives in the function as state.range(0).
BENCHMARK(BM_EncodePng)
    ->Name("EncodePng/1080x2340/level")
    ->Arg(engine::DefaultPngCompressionLevel)
    ->Arg(3)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg(benchmark::State& state) {
    const Image& frame = PhoneFrame();
    // The quality comes from the Arg list at the registration; the size counter shows what each
    // quality costs in bytes.
    const int quality = static_cast<int>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = engine::EncodeJpeg(frame, quality);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Pixels().size()));
    state.counters["encodedBytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeJpeg)
    ->Name("EncodeJpeg/1080x2340/quality")
    ->Arg(engine::DefaultJpegQuality)
    ->Arg(95)
    ->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
    // Encoded once, before the loop, so that only decoding is timed.
    const std::vector<std::uint8_t> bytes = engine::EncodePng(PhoneFrame());
    for (auto _ : state) {
        Image image = engine::DecodePng(bytes);
        benchmark::DoNotOptimize(image.Pixels().data());
    }
    // Counted in decoded pixels rather than compressed input, the same base as the encoders' rate.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * PhoneFrame().Pixels().size()));
}
BENCHMARK(BM_DecodePng)->Name("DecodePng/1080x2340")->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
    // The JPEG is made at the encoder's default quality and reused by every pass.
    const std::vector<std::uint8_t> bytes = engine::EncodeJpeg(PhoneFrame());
    for (auto _ : state) {
        Image image = engine::DecodeJpeg(bytes);
        benchmark::DoNotOptimize(image.Pixels().data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * PhoneFrame().Pixels().size()));
}
BENCHMARK(BM_DecodeJpeg)->Name("DecodeJpeg/1080x2340")->Unit(benchmark::kMillisecond);

// Arguments: source width, source height, target width, target height, threads (0 = one per
// hardware thread). Pools are kept across runs so that thread start-up is not measured.
void BM_Resize(benchmark::State& state) {
    static engine::ThreadPool single(1);
    static engine::ThreadPool all(0);
    const Image source =
        TestPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Only the value 1 picks the single-thread pool. Any other value gets the full one, so an
    // argument of 4 would not give four threads.
    engine::ThreadPool& pool = state.range(4) == 1 ? single : all;
    for (auto _ : state) {
        Image result = engine::Resize(source, static_cast<int>(state.range(2)),
                                      static_cast<int>(state.range(3)), pool);
        benchmark::DoNotOptimize(result.Pixels().data());
    }
    // Shows the real size of the pool behind a threads argument of 0.
    state.counters["workers"] = pool.WorkerCount();
    // Items are target pixels: 432 x 108 gives 46,656 a pass, whatever the source's size.
    state.SetItemsProcessed(state.iterations() * state.range(2) * state.range(3));
}
// Wall time is used because the benchmark thread's own CPU time would miss work done on the pool's
// threads.
BENCHMARK(BM_Resize)
    ->Name("Resize")
    ->ArgNames({"fromW", "fromH", "toW", "toH", "threads"})
    ->Args({1000, 250, 432, 108, 1})
    ->Args({1000, 250, 432, 108, 0})
    ->Args({2048, 2048, 512, 512, 1})
    ->Args({2048, 2048, 512, 512, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
