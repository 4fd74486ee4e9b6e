// Writing and reading a big trelk record: 1,000 stickers of each of the four kinds.
// Reports bytes per second of JSON text; run build/bench/bench_records.
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/detail/TrelkDataJsonConverter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times the JSON conversion of one synthetic record in both directions. The record is built from
// loop indices alone, so its input values repeat from run to run and results can be compared. Each
// benchmark prepares its input before the timed loop, then converts that same input on every
// iteration. The write side adds up the text it produced, while the read side multiplies one fixed
// text size by the iteration count.
trelk::StickerTransform TransformFor(int i) {
    trelk::StickerTransform transform;
    const float f = static_cast<float>(i);
    transform.Position = {f * 0.0013f - 0.5f, 0.002f * static_cast<float>(i % 7),
                          0.75f - f * 0.0007f};
    transform.Rotation = engine::Quaternion::Euler(0.0f, f * 0.37f, 0.0f);
    transform.Scale = {0.5f + f * 0.001f, 0.5f + f * 0.001f, 1.0f};
    return transform;
}

// Fills four lists in step, so perKind 1000 gives 4000 stickers. With perKind 0 the lists are
// still present, but empty.
trelk::TrelkData BigRecord(int perKind) {
    trelk::TrelkData record;
    record.Id = "bench-record";
    // The lists must be engaged before the loop, because push_back goes through -> and needs an
    // existing value.
    record.StickersInformation.emplace();
    record.StickersTextInformation.emplace();
    record.ImportedImages.emplace();
    record.CustomContent.TemplateStickers.emplace();
    for (int i = 0; i < perKind; ++i) {
        trelk::SpriteSticker sprite;
        sprite.StickerTheme = "Summer";
        sprite.StickerCategory = "Beach";
        sprite.StickerTextureName = "Sticker_" + std::to_string(i);
        sprite.StickerTransform = TransformFor(i);
        sprite.OrderInLayer = i;
        record.StickersInformation->push_back(sprite);

        trelk::TextSticker text;
        text.Text = "Text number " + std::to_string(i) + " \xE2\x9C\x93";
        text.TextFontName = "Roboto-Bold SDF";
        text.TextColor = {0.1f * static_cast<float>(i % 10), 0.5f, 0.25f, 1.0f};
        // Offsets of 1, 2 and 3 keep the kinds apart: at i = 5 the sprite uses transform 5, the
        // text 6, the photo 7 and the template 8.
        text.StickerTransform = TransformFor(i + 1);
        text.OrderInLayer = i;
        record.StickersTextInformation->push_back(text);

        trelk::ImportedImageSticker photo;
        photo.UserPicture = trelk::ImageData{"/data/cache/PublishImages/userPicture" +
                                             std::to_string(i) + "_20240305101529871.png"};
        photo.StickerTransform = TransformFor(i + 2);
        photo.OrderInLayer = i;
        record.ImportedImages->push_back(photo);

        trelk::TemplateSticker templ;
        // Keys repeat after 25 templates, so 1000 templates share 25 distinct keys, 40 uses each.
        templ.RuntimeKey =
            trelk::JsonValue::FromString("Templates/Object_" + std::to_string(i % 25));
        templ.StickerTransform = TransformFor(i + 3);
        record.CustomContent.TemplateStickers->push_back(templ);
    }
    record.SprayThumbnail = trelk::ImageData{"/data/cache/UnCompeteSprays/screenshot.jpg"};
    record.SprayContext = trelk::ImageData{"/data/cache/context.jpg"};
    record.SprayImage = trelk::ImageData{""};
    record.CreatedAt =
        trelk::DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1'234'567, trelk::DateTimeKind::Utc);
    record.UpdatedAt = record.CreatedAt;
    record.DataVersion = "2";
    return record;
}

void BM_WritePublishedRecord(benchmark::State& state) {
    const trelk::TrelkData record = BigRecord(1000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The string is created and destroyed inside the loop, so its allocation and release count
        // towards the time.
        std::string json = trelk::ToJson(record);
        bytes += json.size();
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Converts once more after timing, since bytes holds the sum over all iterations rather than
    // one record's size.
    state.counters["json_bytes"] = static_cast<double>(trelk::ToJson(record).size());
}
BENCHMARK(BM_WritePublishedRecord)->Unit(benchmark::kMillisecond);

// Reads the backend's form of the same record (picture keys as objects).
void BM_ReadBackendRecord(benchmark::State& state) {
    const std::string json = trelk::detail::ToPlainJson(BigRecord(1000));
    for (auto _ : state) {
        auto record = trelk::FromJson<trelk::TrelkData>(json);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
    state.counters["json_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ReadBackendRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
