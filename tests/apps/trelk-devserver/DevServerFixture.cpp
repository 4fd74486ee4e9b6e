/*
 * Builds a sample record with its multipart upload, and runs a DevServer inside the test process
 * for the tests derived from the fixture. The JSON part of the upload is made from the record, the
 * file parts from the byte constants in the header. Requests go through one client bound to the
 * origin of the current server, so server and client are replaced together in Restart().
 * PublishSample() chains the pieces: it uploads the sample and reads the new id from the answer.
 */
#include "tests/apps/trelk-devserver/DevServerFixture.h"

#include "module/records/BackendBodies.h"
#include "module/records/RecordJson.h"
#include "module/records/WebResponse.h"

#include <algorithm>

namespace trelk::devserver::testing {

namespace fs = std::filesystem;

// The texts hold an ampersand, double quotes and a line break, so the record also exercises JSON
// escaping on its way to the server and back.
trelk::TrelkData PublishedRecord() {
    trelk::TrelkData record;
    record.Title = "Beach day";
    record.Description = "Sun, sand & stickers";

    trelk::SpriteSticker sun;
    sun.StickerTheme = "Summer";
    sun.StickerCategory = "Beach";
    sun.StickerTextureName = "Sun_01";
    sun.StickerTransform = trelk::StickerTransform{
        {0.1f, 0.0f, -0.25f}, {0.0f, 0.70710677f, 0.0f, 0.70710677f}, {1.0f, 1.0f, 1.0f}};
    sun.OrderInLayer = 1;
    record.StickersInformation = std::vector<trelk::Shared<trelk::SpriteSticker>>{sun};

    trelk::TextSticker text;
    text.Text = "Hello \"trelk\"\nsecond line";
    text.TextFontName = "Roboto-Bold SDF";
    text.TextColor = engine::Color(1.0f, 0.5f, 0.25f, 1.0f);
    text.StickerTransform = trelk::StickerTransform{
        {0.0f, 0.01f, 0.3f}, {0.0f, 0.0f, 0.38268343f, 0.9238795f}, {2.0f, 2.0f, 2.0f}};
    text.OrderInLayer = 3;
    record.StickersTextInformation = std::vector<trelk::Shared<trelk::TextSticker>>{text};

    // The two entries must agree with the parts userPicture0 and userPicture1 in PublishUpload();
    // a third picture here would need a third part there.
    std::vector<trelk::Shared<trelk::ImportedImageSticker>> pictures(2);
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i]->UserPicture = trelk::ImageData{"/data/cache/PublishImages/userPicture" +
                                                    std::to_string(i) + "_20240305101529871.png"};
        pictures[i]->StickerTransform = trelk::StickerTransform{
            {0.45f, 0.0f, 0.05f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.75f, 1.0f, 0.75f}};
        // Gives 2 and 3, so the second picture shares its order with the text sticker above.
        pictures[i]->OrderInLayer = 2 + static_cast<int>(i);
    }
    record.ImportedImages = pictures;

    trelk::TemplateSticker balloon;
    balloon.RuntimeKey = trelk::JsonValue::FromString("Templates/Balloon");
    balloon.StickerTransform =
        trelk::StickerTransform{{1.25f, 0.0f, -2.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    record.CustomContent.TemplateStickers =
        std::vector<trelk::Shared<trelk::TemplateSticker>>{balloon};

    record.SprayThumbnail =
        trelk::ImageData{"/data/cache/UnCompeteSprays/screenshot_k3j9x0qa_20240305101530123.jpg"};
    record.SprayContext = trelk::ImageData{"/data/cache/context_p0w8n2me_20240305101530456.jpg"};
    // Present but with an empty path, and PublishUpload() sends no part for it.
    record.SprayImage = trelk::ImageData{""};
    record.Location = trelk::GeoData{52.520008, 13.404954};
    record.CloudAnchorId = "ua-1234abcd";
    record.CreatedAt =
        trelk::DateTime::FromParts(2024, 3, 5, 10, 15, 30, 1234567, trelk::DateTimeKind::Utc);
    record.UpdatedAt = record.CreatedAt;
    record.Charity = trelk::Charity{7, "https://cdn.example.org/charity/7.png",
                                    "Ocean Cleanup Fund", "https://donate.example.org/7"};
    trelk::VideoData video;
    video.VideoUrl = "/data/cache/photosphere_20240305101512000.mp4";
    video.Duration = 8466;
    video.Width = 591;
    video.Height = 1280;
    record.Video = video;
    record.DataVersion = "2";
    return record;
}

// The file contents come from constants, so the local paths named in the record need not exist on
// disk. The JSON part has an empty file name, which makes it a plain form field rather than a
// file.
httplib::MultipartFormDataItems PublishUpload(const std::string& recordJson) {
    return {
        {"spray", recordJson, "", "application/json"},
        {"screenShot", PhotoJpeg, "screenshot.jpg", "image/jpeg"},
        {"sprayContext", ContextJpeg, "context.jpg", "image/jpeg"},
        {"userPicture0", PicturePng0, "userPicture0.png", "image/png"},
        {"userPicture1", PicturePng1, "userPicture1.png", "image/png"},
        {"previewVideo", VideoMp4, "photosphere.mp4", "video/mp4"},
    };
}

httplib::MultipartFormDataItems PublishUpload() {
    return PublishUpload(trelk::ToJson(PublishedRecord()));
}

// The sandbox path is already set here, because member initialisers run before this body. The
// options stay a member so that a test can change them and call Restart().
DevServerTest::DevServerTest() {
    dataDir = sandbox / "data";
    options.DataDir = dataDir;
    options.Tokens = {AliceToken, BobToken};
    Restart();
}

// The client goes before the server it talks to, and both before the scratch folder, which is a
// member and so outlives this body.
DevServerTest::~DevServerTest() {
    client.reset();
    server.reset();
}

// The old server is destroyed before the new one is built, since both use the same data folder.
// The client has to be rebuilt too, as the new server may listen on another port; absolute URLs
// taken from earlier answers can be stale for the same reason.
void DevServerTest::Restart() {
    client.reset();
    server.reset();
    server = std::make_unique<DevServer>(options);
    server->Start();
    client = std::make_unique<httplib::Client>(server->Origin());
}

// An empty token gives no Authorization header at all, which is how a test makes an anonymous
// request.
httplib::Headers DevServerTest::Bearer(const std::string& token) {
    if (token.empty()) {
        return {};
    }
    return {{"Authorization", "Bearer " + token}};
}

httplib::Result DevServerTest::Get(const std::string& path, const std::string& token) {
    return client->Get(path, Bearer(token));
}

httplib::Result DevServerTest::PostJson(const std::string& path, const std::string& body,
                                        const std::string& token) {
    return client->Post(path, Bearer(token), body, "application/json");
}

httplib::Result DevServerTest::Upload(const httplib::MultipartFormDataItems& items,
                                      const std::string& token) {
    return client->Post("/v1/posts/spray/", Bearer(token), items);
}

std::string DevServerTest::PublishSample(const std::string& token) {
    auto result = Upload(PublishUpload(), token);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string. After a failure the caller therefore goes on with an empty
    // id.
    EXPECT_TRUE(result);
    if (!result) {
        return {};
    }
    EXPECT_EQ(result->status, 200) << result->body;
    const auto answer =
        trelk::FromJson<trelk::WebResponse<trelk::CreateTrelkResponse>>(result->body);
    EXPECT_TRUE(answer.Data && answer.Data->TrelkId);
    return answer.Data && answer.Data->TrelkId ? *answer.Data->TrelkId : std::string();
}

std::vector<std::string> DevServerTest::FilesUnderSandbox() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox)) {
        if (entry.is_regular_file()) {
            files.push_back(fs::relative(entry.path(), sandbox).generic_string());
        }
    }
    // Directory iteration has no defined order, so sorting lets tests compare the list directly.
    // Folders are left out, and an entry looks like "data/devserver.sqlite".
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace trelk::devserver::testing
