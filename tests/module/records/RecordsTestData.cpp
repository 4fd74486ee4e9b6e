/*
 * Builds the fixed records that tests compare against and reads the stored expected texts.
 * FullRecord fills the record with literal values, so each call gives the same content and no
 * clock or random source is involved, while NewRecord sets only the two pictures it is given.
 * Golden opens the file that GoldenPath names and returns its bytes unchanged. The functions share
 * no state and can be called in any order.
 */
#include "tests/module/records/RecordsTestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace trelk::testing {
namespace {

// Assigns each part by name, so the three brace lists at the call sites read as position,
// rotation, scale. The rotation lists hold x, y, z, w, with {0, 0, 0, 1} as no rotation.
StickerTransform Transform(engine::Vector3 position, engine::Quaternion rotation,
                           engine::Vector3 scale) {
    StickerTransform transform;
    transform.Position = position;
    transform.Rotation = rotation;
    transform.Scale = scale;
    return transform;
}

}  // namespace

TrelkData FullRecord() {
    TrelkData record;
    record.Id = "6f1c2a9e-42";

    SpriteSticker sun;
    sun.StickerTheme = "Summer";
    sun.StickerCategory = "Beach";
    sun.StickerTextureName = "Sun_01";
    // The rotation is a quarter turn about y: 0.70710677 is both the sine and the cosine of 45
    // degrees, half the angle.
    sun.StickerTransform =
        Transform({0.1f, 0.0f, -0.25f}, {0.0f, 0.70710677f, 0.0f, 0.70710677f}, {1, 1, 1});
    sun.OrderInLayer = 1;
    SpriteSticker sand;
    sand.StickerTheme = "Summer";
    sand.StickerCategory = "Beach";
    sand.StickerTextureName = "Sand_Background";
    sand.StickerTransform = Transform({-0.3f, 0.0f, 0.5f}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f});
    // A negative layer, so the record also covers values below zero. The list order (sun, then
    // sand) differs from the layer order (-1, then 1).
    sand.OrderInLayer = -1;
    record.StickersInformation = std::vector<Shared<SpriteSticker>>{sun, sand};

    TextSticker text;
    // Quotes, a line break and the three UTF-8 bytes of U+2713 put characters into the text that
    // need care when it is written and read back.
    text.Text = "Hello \"trelk\"\nsecond line \xE2\x9C\x93";
    text.TextFontName = "Roboto-Bold SDF";
    text.TextColor = {1.0f, 0.5f, 0.25f, 1.0f};
    // An eighth of a turn about z: 0.38268343 and 0.9238795 are the sine and cosine of 22.5
    // degrees.
    text.StickerTransform =
        Transform({0.0f, 0.01f, 0.3f}, {0.0f, 0.0f, 0.38268343f, 0.9238795f}, {2, 2, 2});
    text.OrderInLayer = 3;
    record.StickersTextInformation = std::vector<Shared<TextSticker>>{text};

    ImportedImageSticker photo;
    photo.UserPicture = ImageData{"/data/cache/PublishImages/userPicture0_20240305101529871.png"};
    photo.StickerTransform = Transform({0.45f, 0.0f, 0.05f}, {0, 0, 0, 1}, {0.75f, 1.0f, 0.75f});
    photo.OrderInLayer = 2;
    record.ImportedImages = std::vector<Shared<ImportedImageSticker>>{photo};

    TemplateSticker balloon;
    balloon.RuntimeKey = JsonValue::FromString("Templates/Balloon");
    balloon.StickerTransform = Transform({1.25f, 0.0f, -2.0f}, {0, 1, 0, 0}, {1, 1, 1});
    balloon.OrderInLayer = 0;
    record.CustomContent.TemplateStickers = std::vector<Shared<TemplateSticker>>{balloon};

    record.Owner = UserData{"u-17", "Out and about", "maria", 3};
    record.Title = "Beach day";
    record.SprayImage = ImageData{""};
    record.SprayThumbnail =
        ImageData{"/data/cache/UnCompeteSprays/screenshot_k3j9x0qa_20240305101530123.jpg"};
    record.SprayContext = ImageData{"/data/cache/context_p0w8n2me_20240305101530456.jpg"};
    record.Location = GeoData{52.520008, 13.404954};
    // The outer braces are the list and the inner ones its single vector.
    record.Extents = std::vector<engine::Vector3>{{1.5f, 0.0f, 2.25f}};
    record.Height = 1.75f;
    record.CloudAnchorId = "ua-1234abcd";
    record.CreatedAt = DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1'234'567, DateTimeKind::Utc);
    // Differs from CreatedAt only in the fraction, which here ends in zeros.
    record.UpdatedAt = DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1'200'000, DateTimeKind::Utc);
    record.Description = "Sun, sand & stickers";
    record.Hashtags = "#beach #summer";
    record.Charity = Charity{7, "https://cdn.example.org/charity/7.png", "Ocean Cleanup Fund",
                             "https://donate.example.org/7"};
    record.Video = VideoData{
        std::nullopt, "/data/cache/photosphere_20240305101512000.mp4", 8466, "mp4", 591, 1280};
    record.DataVersion = "2";
    return record;
}

TrelkData NewRecord(const std::string& thumbnailPath, const std::string& contextPath) {
    TrelkData record;
    record.SprayThumbnail = ImageData{thumbnailPath};
    record.SprayContext = ImageData{contextPath};
    return record;
}

std::string GoldenPath(const std::string& name) {
    // The macro is wrapped in a std::string first because two character arrays cannot be joined
    // with +.
    return std::string(TRELK_SOURCE_DIR) + "/tests/module/records/golden/" + name;
}

std::string Golden(const std::string& name) {
    // Binary mode keeps line endings as stored, so a comparison is byte for byte on every
    // platform.
    std::ifstream file(GoldenPath(name), std::ios::binary);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a string. With a missing file the test is marked as failed and the caller gets an empty
    // text.
    EXPECT_TRUE(file) << "missing golden file " << GoldenPath(name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace trelk::testing
