/*
 * Writes a small asset pack into a scratch folder, opens a real catalogue over it and wires the
 * two contexts the content tests run in. The fixture's constructor does the part that depends on
 * neither mode nor camera: pack, catalogue, photo route, signals and preferences. Build then adds
 * the camera and the app and scene contexts and fills the generator and serializer pointers, so a
 * test calls it before using either. The photo route and ServePhoto share one map, which is how a
 * test's picture reaches the downloader. The destructor waits for running loads before it drops
 * the scene, then the app.
 */
#include "ContentTestSupport.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "module/content/CatalogContentAssets.h"
#include "module/content/ContentComponents.h"
#include "module/content/TrelkContentSystemGeneratorInstaller.h"
#include "module/core/SettingsLoader.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkUtils.h"
#include "module/networking/ContentDownloadUtils.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace trelk::testing {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first, because an ofstream does not create missing directories.
void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Red and green hold the pixel's own x and y, so pixel (5, 3) is {5, 3, 7, 255}. Coordinates above
// 255 wrap in the cast: x = 300 gives red 44.
engine::Image Gradient(int width, int height) {
    engine::Image image(width, height, engine::PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixel(x, y,
                           {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
        }
    }
    return image;
}

// The frames are 64 x 64 cells in one row from the left, so frame 1 gets the rect {64, 0, 64, 64}.
// The image behind the sheet must be at least 64 pixels wide per frame, and its file name must
// equal the key, from which the path is built.
nlohmann::json Sheet(const std::string& key, const std::vector<std::string>& frames) {
    // Starting from an explicit array keeps an empty frame list as [] in the file; a default json
    // value would be written as null.
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < frames.size(); ++i) {
        list.push_back({{"name", frames[i]},
                        {"rect", {static_cast<int>(i) * 64, 0, 64, 64}},
                        {"pivot", {0.5, 0.5}}});
    }
    return {{"key", key},
            {"type", "spritesheet"},
            {"file", "sheets/" + key + ".png"},
            {"pixelsPerUnit", 100},
            {"frames", list}};
}

}  // namespace

// Only the client and the server behind it belong to the test; the request itself goes through the
// module's own download helper.
engine::Task<std::shared_ptr<engine::Texture2D>> LoopbackPictureDownloader::DownloadImage(
    std::string url) {
    return ContentDownloadUtils::DownloadImage(_client, std::move(url));
}

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance) {
    EXPECT_TRUE(engine::ApproxEqual(actual, expected, tolerance))
        << "actual " << actual << ", expected " << expected;
}

ContentTest::ContentTest() {
    // The cache path is static state, so it is pointed into this test's own scratch folder.
    TrelkUtils::SetTemporaryCachePath(folder / "cache");

    const fs::path pack = folder / "pack";
    // 128 x 64 pixels hold the two frames Ball and Shell; the 64 x 64 sheet below holds the single
    // frame sunrise.
    WriteBytes(pack / "sheets/Atlas_Summer_Beach_Stickers.png",
               engine::EncodePng(Gradient(128, 64)));
    WriteBytes(pack / "sheets/Atlas_Nature_Backgrounds_Stickers.png",
               engine::EncodePng(Gradient(64, 64)));
    // copy_file does not create folders, so both must exist before the copies below.
    fs::create_directories(pack / "fonts");
    fs::create_directories(pack / "templates");
    // The fonts come from the machine the tests run on. If either is not installed there,
    // copy_file throws and the fixture cannot be constructed.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pack / "fonts/Sans.ttf");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", pack / "fonts/Serif.ttf");
    nlohmann::json entries = nlohmann::json::array();
    entries.push_back(Sheet("Atlas_Summer_Beach_Stickers", {"Ball", "Shell"}));
    entries.push_back(Sheet("Atlas_Nature_Backgrounds_Stickers", {"sunrise"}));
    entries.push_back(
        {{"key", "Font_Sans"}, {"type", "font"}, {"name", "Sans"}, {"file", "fonts/Sans.ttf"}});
    entries.push_back(
        {{"key", "Font_Serif"}, {"type", "font"}, {"name", "Serif"}, {"file", "fonts/Serif.ttf"}});
    // The pack's own content templates, as the asset pack ships them.
    const fs::path templates = fs::path(TRELK_SOURCE_DIR) / "assets/sources/templates";
    // Each key is also the file stem in the source folder and in the pack, so renaming a template
    // means changing its file and its key together.
    for (const char* key : {"TrelkContentSystem", "TrelkSpriteSticker", "TrelkTextSticker",
                            "TrelkImportedImageSticker"}) {
        fs::copy_file(templates / (std::string(key) + ".json"),
                      pack / "templates" / (std::string(key) + ".json"),
                      fs::copy_options::overwrite_existing);
        entries.push_back({{"key", key},
                           {"type", "template"},
                           {"file", "templates/" + std::string(key) + ".json"}});
    }
    // TestBox carries the component that makes a template usable as a template sticker. PlainBox
    // below lacks it and serves the tests in which making an object has to fail.
    WriteText(pack / "templates/TestBox.json",
              R"({"name": "TestBox", "components": [{"type": "TrelkTemplateStickerObject"},
                  {"type": "BoxCollider", "fields": {"size": [0.3, 0.3, 0.3]}}]})");
    WriteText(pack / "templates/PlainBox.json",
              R"({"name": "PlainBox", "components": [{"type": "BoxCollider"}]})");
    entries.push_back(
        {{"key", "TestBox"}, {"type", "template"}, {"file", "templates/TestBox.json"}});
    entries.push_back(
        {{"key", "PlainBox"}, {"type", "template"}, {"file", "templates/PlainBox.json"}});
    // The json value copies entries as it stands here, so an entry pushed after this statement
    // would not reach the file.
    WriteText(
        pack / "catalog.json",
        nlohmann::json{{"format", 1}, {"bundles", nlohmann::json::array()}, {"entries", entries}}
            .dump());

    catalog = std::make_unique<engine::AssetCatalog>(engine::AssetCatalogSettings{pack, {}, {}});
    // Templates name their components by type, such as BoxCollider and TrelkTemplateStickerObject,
    // so both the engine's and the module's types are registered before any template is loaded.
    engine::RegisterEngineComponents(catalog->Components());
    RegisterContentComponents(catalog->Components());

    // The map is searched on each request, so a photo added after the server has started is still
    // found. A name that is not in it answers 404, which gives tests a failing download.
    server.Server().Get(R"(/photos/(.+))",
                        [this](const httplib::Request& request, httplib::Response& response) {
                            const auto found = photos.find(request.matches[1]);
                            if (found == photos.end()) {
                                response.status = 404;
                                return;
                            }
                            response.set_content(found->second, "image/png");
                        });
    server.Start();

    SignalsInstaller::Install(bus);
    preferences = engine::Preferences::Open(folder / "prefs.sqlite");
    sceneLoader = std::make_unique<SceneLoader>(runtime.Scenes());
}

// A test that never called Build has no scene and skips the wait.
ContentTest::~ContentTest() {
    // Loads still on a worker when the runtime ends could never resume.
    if (scene) {
        auto& assets = scene->Resolve<CatalogContentAssets>();
        (void)RunUntil([&] { return assets.RunningOperations() == 0; });
        // The count can reach zero before the last continuations have run, so a few more frames
        // pass while the scene still exists.
        Frames(3);
    }
    // The scene context was created with the app context as its parent, so it has to go first.
    scene.reset();
    app.reset();
}

// Fields that Build reads, namely appSettings and generatorSettings, must be set before the call.
void ContentTest::Build(AppMode mode, Vector3 cameraPosition) {
    camera = engine::GameObject::Create("AR Camera");
    camera->SetTag("MainCamera");
    camera->GetTransform().SetPosition(cameraPosition);
    (void)camera->AddComponent<engine::Camera>();

    app = std::make_unique<engine::DiContext>("App", nullptr, &runtime.Loop());
    app->BindInstance<engine::SignalBus>(bus);
    // The app gets its own copy of the settings, so a change to appSettings after Build does not
    // reach it. The bus and the catalogue are bound by reference and stay the fixture's.
    app->BindInstance(std::make_unique<AppSettings>(appSettings));
    app->BindSingle<AppController>([this](engine::Resolver&) {
        return std::make_unique<AppController>(bus, ids, host, *preferences, *sceneLoader);
    });
    app->BindInstance<engine::AssetCatalog>(*catalog);
    app->Build();
    appController = &app->Resolve<AppController>();
    // The mode is set before the scene context is created, so whatever that context builds already
    // finds it.
    appController->SetCurrentMode(mode);

    scene = std::make_unique<engine::DiContext>("Creation", app.get(), &runtime.Loop());
    scene->BindSingle<CameraManager>();
    // value_or evaluates its argument in any case, so the settings asset is loaded even when
    // generatorSettings replaces it.
    scene->AddInstaller<TrelkContentSystemGeneratorInstaller>(
        generatorSettings.value_or(LoadContentSystemGeneratorSettings(
            DefaultSettingsFolder() / "TrelkContentSystemGeneratorSettings.json")));
    scene->AddInstaller<TrelkContentSerializerInstaller>();
    scene->BindSingle<LoopbackPictureDownloader, IPictureDownloader>([this](engine::Resolver&) {
        return std::make_unique<LoopbackPictureDownloader>(runtime.Queue());
    });
    scene->Build();
    // These pointers refer to objects resolved from the scene context and are not to be used after
    // it is reset.
    generator = &scene->Resolve<TrelkContentSystemGenerator>();
    serializer = &scene->Resolve<TrelkContentSystemSerializer>();
}

// The result tells whether `done` came true within the limit, so callers check it with ASSERT_TRUE
// or EXPECT_TRUE.
bool ContentTest::RunUntil(const std::function<bool()>& done) {
    return runtime.RunUntil(done, 5'000'000);
}

// Serving the same name again replaces the earlier picture, while its URL stays the same.
std::string ContentTest::ServePhoto(const std::string& name, int width, int height) {
    const auto bytes = engine::EncodePng(Gradient(width, height));
    photos[name] = std::string(bytes.begin(), bytes.end());
    return server.BaseUrl() + "/photos/" + name;
}

std::shared_ptr<engine::Texture2D> ContentTest::Picture(int width, int height) {
    return engine::Texture2D::FromImage(Gradient(width, height));
}

}  // namespace trelk::testing
