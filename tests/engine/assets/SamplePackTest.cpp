// The generated sample pack loads completely: every entry of its catalogue, with its remote
// template bundle served from the generated bundle folder, so that a broken generator or a broken
// source fails here.

#include "engine/animation/AnimationComponents.h"
#include "engine/animation/Animator.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/Transform.h"
#include "tests/engine/assets/AssetTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <set>

namespace engine {
namespace {

using ::testing::HasSubstr;

// Stands in for the module's components, which are names and fields in the pack.
class ModuleComponent final : public Component {
public:
    // One C++ class stands in for many component names, so GetComponents<ModuleComponent> returns
    // them together and the tests tell them apart by this registered name.
    std::string type;
    // The component's data as it stands in the template, unchecked, so tests read the fields by
    // their JSON names.
    nlohmann::ordered_json fields;
};

// The component names the pack's templates use, all of which the module provides.
const std::vector<std::string> ModuleComponents = {"TrelkTemplateStickerObject",
                                                   "GenericTemplatePlacementButton",
                                                   "RectTransform",
                                                   "Canvas",
                                                   "UiImage",
                                                   "Text",
                                                   "MeshFilter",
                                                   "MeshRenderer",
                                                   "TextMesh",
                                                   "Photosphere",
                                                   "PhotosphereRaycasting",
                                                   "PhotosphereRaycastListener",
                                                   "PhotosphereAnimationController",
                                                   "PhotosphereAnimationEvents",
                                                   "LineRendererScroll",
                                                   "TrelkContentSystem",
                                                   "TrelkStickerSpriteStickerObject",
                                                   "TrelkStickerImportedImageStickerObject",
                                                   "TrelkTextStickerObject",
                                                   "SpriteRenderer",
                                                   "TextRenderer",
                                                   "LineRenderer",
                                                   "ParticleSystem",
                                                   "ArPlaneMeshVisualizer",
                                                   "ARPlaneColorHandler",
                                                   "ARPlaneMeshFader",
                                                   "ARAllPointCloudPointsParticleVisualizer",
                                                   "Button",
                                                   "RawImage",
                                                   "GiphyListItemLoader",
                                                   "GifPlayer",
                                                   "LocalGifLoader"};

// Runs against the pack and bundle folders of the build, so the generator must have produced them
// first. The cache is a scratch folder, which means that a test starts with no bundle downloaded.
// Component names and layers are set up before a template is instantiated, because the templates
// refer to both by name.
class SamplePackTest : public ::testing::Test {
protected:
    SamplePackTest() {
        _http = std::make_unique<testing::BundleServer>(BundlesFolder());
        _downloader = std::make_unique<testing::HttpAssetDownloader>(
            std::make_unique<platform::HttpClient>(_runtime.Engine().Queue()));
        _catalog = std::make_unique<AssetCatalog>(
            AssetCatalogSettings{PackFolder(), _cache.Path(), _http->BundlesUrl()},
            _downloader.get());
        // Engine and animation components are registered with their real classes, because the
        // photosphere test looks at actual BoxCollider and Animator objects.
        RegisterEngineComponents(_catalog->Components());
        RegisterAnimationComponents(_catalog->Components());
        for (const auto& name : ModuleComponents) {
            // Registration takes two functions: the first adds the component to the object, the
            // second fills it from the template's fields.
            _catalog->Components().Register(
                name,
                [](GameObject& object) -> Component* {
                    return object.AddComponent<ModuleComponent>().Get();
                },
                [name](Component& component, const ComponentFields& fields) {
                    // The cast holds because the first function, registered under the same name,
                    // creates a ModuleComponent. The name is copied into this function, which is
                    // how the shared class learns which component it stands for.
                    auto& stand = static_cast<ModuleComponent&>(component);
                    stand.type = name;
                    stand.fields = fields.Json();
                });
        }
        // A negative result means that no layer has this name yet. A name that already exists
        // keeps its index, and the tests look layers up by name, so they work either way.
        if (LayerMask::NameToLayer("Photosphere") < 0) {
            Layers::SetName(9, "Photosphere");
        }
        if (LayerMask::NameToLayer("CreationZone") < 0) {
            Layers::SetName(8, "CreationZone");
        }
    }
    // Layer names are static state that outlives the fixture, so they are reset for the tests that
    // follow in the same process.
    ~SamplePackTest() override { Layers::ResetToDefaults(); }

    // The path is built from a macro that has to be defined for this target as the build folder.
    static std::filesystem::path PackFolder() {
        return std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "pack";
    }
    static std::filesystem::path BundlesFolder() {
        return std::filesystem::path(TRELK_BINARY_DIR) / "assets" / "bundles";
    }

    template <typename T>
    AssetOperation<T> Done(AssetOperation<T> operation) {
        EXPECT_TRUE(_runtime.Await(operation));
        return operation;
    }

    // Loads one address, counts it in _loaded if it succeeded and releases the operation in either
    // case. The release matters for the check at the end of the first test that no entry is left
    // loaded. A failure is recorded without stopping, so one broken entry does not hide the
    // others.
    template <typename T>
    void ExpectLoads(const std::string& address) {
        auto operation = Done(_catalog->LoadAsset<T>(address));
        EXPECT_TRUE(operation.Succeeded()) << address << ": " << operation.Error();
        if (operation.Succeeded()) {
            EXPECT_NE(operation.Result(), nullptr) << address;
            ++_loaded;
        }
        _catalog->Release(operation);
    }

    // Destruction runs from the bottom up, so the catalogue is gone before the downloader, server,
    // runtime and cache folder it works with.
    testing::ScratchFolder _cache;
    testing::AssetRuntime _runtime;
    std::unique_ptr<testing::BundleServer> _http;
    std::unique_ptr<testing::HttpAssetDownloader> _downloader;
    std::unique_ptr<AssetCatalog> _catalog;
    // Counts successful loads and instantiations, and is compared with the number expected from
    // the catalogue.
    int _loaded = 0;
};

TEST_F(SamplePackTest, EveryEntryOfTheGeneratedCatalogueLoads) {
    const Catalog& catalog = _catalog->Data();
    ASSERT_FALSE(catalog.Entries().empty());

    // The remote content first, as the module's views do.
    std::vector<std::string> remoteKeys;
    for (const auto& entry : catalog.Entries()) {
        // An empty bundle name marks an entry that ships in the pack itself.
        if (!entry.Bundle.empty()) {
            remoteKeys.push_back(entry.Key);
        }
    }
    // Without a remote entry the cache and download checks below would prove nothing, so the test
    // stops here.
    ASSERT_FALSE(remoteKeys.empty());
    // The cache folder is new for this test, so the remote content must be reported as missing
    // before the download.
    EXPECT_FALSE(Done(_catalog->IsCached(remoteKeys)).Result());
    auto download = Done(_catalog->DownloadDependencies(remoteKeys));
    ASSERT_TRUE(download.Succeeded()) << download.Error();
    EXPECT_TRUE(Done(_catalog->IsCached(remoteKeys)).Result());

    int sprites = 0;
    for (const auto& entry : catalog.Entries()) {
        // Adds the entry's key to failures reported inside the loop, including those from the
        // helper.
        SCOPED_TRACE(entry.Key);
        // There is no default case. An entry of a type not handled here adds nothing to _loaded,
        // and the total at the end then falls short.
        switch (entry.Type) {
            case AssetType::Texture:
                ExpectLoads<Texture2D>(entry.Key);
                break;
            case AssetType::SpriteSheet:
                ExpectLoads<SpriteSheet>(entry.Key);
                for (const auto& frame : entry.Frames) {
                    // A sprite's address is its sheet's key with the frame name in brackets, such
                    // as "Atlas_Fun_Animals_Icons[cat_icon]".
                    ExpectLoads<Sprite>(entry.Key + "[" + frame.Name + "]");
                    ++sprites;
                }
                break;
            case AssetType::Font:
                ExpectLoads<FontAsset>(entry.Key);
                break;
            case AssetType::Template: {
                // Instantiating goes further than loading, as it also runs the registered
                // component functions. The instance is given back through ReleaseInstance, not
                // Release.
                auto instance = Done(_catalog->Instantiate(entry.Key));
                EXPECT_TRUE(instance.Succeeded()) << instance.Error();
                if (instance.Succeeded()) {
                    ++_loaded;
                    _catalog->ReleaseInstance(instance.Result());
                }
                break;
            }
            case AssetType::VideoClip:
                ExpectLoads<VideoClip>(entry.Key);
                break;
            case AssetType::Binary:
                ExpectLoads<BinaryAsset>(entry.Key);
                break;
            case AssetType::Json:
                ExpectLoads<JsonAsset>(entry.Key);
                break;
        }
    }
    // An entry counts once and a sheet's frames are added on top: a sheet with 3 frames
    // contributes 4. With 10 entries and 5 frames in total, 15 is expected.
    EXPECT_EQ(_loaded, static_cast<int>(catalog.Entries().size()) + sprites);
    // One engine step runs between the last release and the count, so work that a release leaves
    // for the next step is done by then.
    _runtime.Step();
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);
}

TEST_F(SamplePackTest, StickerSheetsFontsAndDataAreNamedAsTheModuleExpects) {
    const Catalog& catalog = _catalog->Data();
    // Each sticker sheet has its icon sheet, with the same sprites named "icon" for "sticker".
    std::set<std::string> themes;
    bool backgroundCategory = false;
    for (const CatalogEntry* icons : catalog.WithLabel("StickerIcons")) {
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix. It also ensures at least six characters, so the subtraction of 6 in the next
        // check cannot wrap around.
        ASSERT_EQ(icons->Key.rfind("Atlas_", 0), 0u);
        ASSERT_EQ(icons->Key.substr(icons->Key.size() - 6), "_Icons");
        // Cuts off "_Icons", so "Atlas_Fun_Animals_Icons" gives "Atlas_Fun_Animals" and its
        // partner is "Atlas_Fun_Animals_Stickers".
        const std::string prefix = icons->Key.substr(0, icons->Key.size() - 6);
        const CatalogEntry* stickers = catalog.Find(prefix + "_Stickers");
        ASSERT_NE(stickers, nullptr) << icons->Key;
        // The loop uses one index for both lists, so their sizes must agree before it starts.
        ASSERT_EQ(stickers->Frames.size(), icons->Frames.size());
        for (size_t i = 0; i < icons->Frames.size(); ++i) {
            std::string expected = icons->Frames[i].Name;
            // Replaces the last "icon" in the name, so "cat_icon" becomes "cat_sticker". A name
            // without "icon" makes replace throw, which fails the test. Frames are compared by
            // position, so both sheets must list them in the same order.
            expected.replace(expected.rfind("icon"), 4, "sticker");
            EXPECT_EQ(stickers->Frames[i].Name, expected);
        }
        // Drops the six characters of "Atlas_", leaving for example "Fun_Animals". The part before
        // the first underscore, "Fun", is the theme.
        const std::string themeAndCategory = prefix.substr(6);
        themes.insert(themeAndCategory.substr(0, themeAndCategory.find('_')));
        // Stays true once one category has matched.
        backgroundCategory |= themeAndCategory.find("Background") != std::string::npos;
    }
    // The set holds a theme once however many categories it has, so this asks for two different
    // themes and not just two sheets.
    EXPECT_GE(themes.size(), 2u);
    EXPECT_TRUE(backgroundCategory);
    ASSERT_NE(catalog.Find("Atlas_Fun_Animals_Stickers"), nullptr);
    EXPECT_NE(catalog.Find("Atlas_Fun_Animals_Stickers")->FindFrame("cat_sticker"), nullptr);
    EXPECT_NE(catalog.Find("Atlas_Fun_Animals_Icons")->FindFrame("cat_icon"), nullptr);

    // Fonts: "Font_" + their own name, the selectable ones by label, the default by data.
    auto fonts = Done(_catalog->LoadAssets<FontAsset>("UIFonts"));
    ASSERT_TRUE(fonts.Succeeded()) << fonts.Error();
    ASSERT_GE(fonts.Result().size(), 2u);
    for (const auto& font : fonts.Result()) {
        // The address is built from the loaded font's own name rather than from its entry, so a
        // font whose name differs from its key fails here.
        EXPECT_NE(catalog.Find("Font_" + font->Name()), nullptr) << font->Name();
    }
    auto fontData = Done(_catalog->LoadAsset<JsonAsset>("LocalizedFontData"));
    ASSERT_TRUE(fontData.Succeeded());
    const std::string defaultFont = fontData.Result()->Json()["DefaultFontAssetRef"];
    // The default is stored as an address in the data. It has to carry the label of the fonts
    // loaded above, so that the default is one of the selectable ones.
    EXPECT_TRUE(catalog.Find(defaultFont)->HasLabel("UIFonts"));

    // The localisation table (the UI's table format) holds the cloud anchor error terms and the
    // category names, in English.
    auto table = Done(_catalog->LoadAsset<JsonAsset>("Localization"));
    ASSERT_TRUE(table.Succeeded());
    const auto& terms = table.Result()->Json()["languages"]["English"];
    for (const char* term :
         {"CloudAnchorErrorHostingDatasetProcessingFailed",
          "CloudAnchorErrorHostingServiceUnavailable", "CloudAnchorErrorInternal",
          "CloudAnchorErrorNotAuthorized", "CloudAnchorErrorResolvingCloudIdNotFound",
          "CloudAnchorErrorResolvingLocalizedTooFarAway", "CloudAnchorErrorResolvingPackageTooNew",
          "CloudAnchorErrorResolvingPackageTooOld", "CloudAnchorErrorResourceExhausted",
          "CloudAnchorErrorUnableToGenerateAnchor", "Animals", "Backgrounds"}) {
        // The order of the two conditions matters: terms is const, and indexing a const JSON
        // object requires the key to exist, so contains has to come first.
        EXPECT_TRUE(terms.contains(term) && terms[term].is_string()) << term;
    }

    // The watermark keeps its alpha.
    auto watermark = Done(_catalog->LoadAsset<Texture2D>("Watermark"));
    ASSERT_TRUE(watermark.Succeeded());
    EXPECT_EQ(watermark.Result()->Format(), TextureFormat::RGBA32);
    // The format alone shows that there is an alpha channel. A fully transparent corner pixel
    // shows that its values survived too.
    EXPECT_EQ(watermark.Result()->GetPixel(0, 0).a, 0);

    // Every settings file of the pack is an entry.
    EXPECT_NE(catalog.Find("Settings/AppSettings"), nullptr);
    EXPECT_NE(catalog.Find("Settings/ProjectConfigurations/Local"), nullptr);
}

TEST_F(SamplePackTest, ThePhotosphereTemplateHasThreeIndicatorsWithOnlyTheFirstColliderOn) {
    auto operation = Done(_catalog->Instantiate("PhotosphereMappingSystem"));
    ASSERT_TRUE(operation.Succeeded()) << operation.Error();
    GameObject& root = *operation.Result();
    EXPECT_FALSE(root.ActiveSelf());  // hidden until a view starts it

    const auto raycasting = root.GetComponents<ModuleComponent>();
    ASSERT_GE(raycasting.size(), 2u);
    EXPECT_EQ(raycasting[0]->type, "Photosphere");
    EXPECT_EQ(raycasting[1]->type, "PhotosphereRaycasting");
    const auto listeners = raycasting[1]->fields["_raycastListeners"];
    // The loop below reads indices 0 to 2, so the size is asserted first.
    ASSERT_EQ(listeners.size(), 3u);
    // The listeners are an ordered list, and this is the order required of them.
    const std::vector<std::string> order = {"First", "Right", "Left"};
    for (size_t i = 0; i < 3; ++i) {
        // A listener is stored as a path relative to the template's root, so Find resolves it
        // directly.
        Transform* indicator = root.GetTransform().Find(listeners[i].get<std::string>());
        ASSERT_NE(indicator, nullptr) << listeners[i];
        EXPECT_THAT(indicator->GetGameObject().Name(), HasSubstr(order[i]));
        EXPECT_EQ(indicator->GetGameObject().Layer(), LayerMask::NameToLayer("Photosphere"));
        Handle<BoxCollider> collider = indicator->GetGameObject().GetComponent<BoxCollider>();
        ASSERT_TRUE(collider);
        // True for "First" and false for "Right" and "Left", so the side indicators start with
        // their colliders off.
        EXPECT_EQ(collider->Enabled(), i == 0) << indicator->GetGameObject().Name();
    }
    // The side indicators sit below the side cubes.
    EXPECT_NE(root.GetTransform().Find("Indicators/RightCube/IndicatorRight"), nullptr);
    EXPECT_NE(root.GetTransform().Find("Indicators/LeftCube/IndicatorLeft"), nullptr);

    // The cubes scale on "Scale" and stop on "Stop"; each arrow starts and stops on its triggers
    // and its animation calls the start of its own side's cube.
    for (const char* path : {"Indicators/RightCube", "Indicators/LeftCube"}) {
        // Animators are looked up on the object at the path itself, so one placed on a child would
        // not satisfy the check.
        auto cube = root.GetTransform().Find(path)->GetGameObject().GetComponent<Animator>();
        ASSERT_TRUE(cube && cube->Controller()) << path;
        EXPECT_NE(cube->Controller()->FindParameter("Scale"), nullptr);
        EXPECT_NE(cube->Controller()->FindParameter("Stop"), nullptr);
    }
    for (const auto& [path, call] : {std::pair{"Arrows/RightArrow", "StartRightCube"},
                                     std::pair{"Arrows/LeftArrow", "StartLeftCube"}}) {
        auto arrow = root.GetTransform().Find(path)->GetGameObject().GetComponent<Animator>();
        ASSERT_TRUE(arrow && arrow->Controller()) << path;
        EXPECT_NE(arrow->Controller()->FindParameter("Start"), nullptr);
        EXPECT_NE(arrow->Controller()->FindParameter("Stop"), nullptr);
        std::vector<std::string> events;
        for (const AnimatorState& state : arrow->Controller()->States) {
            // A state without a clip contributes an empty list. Since one branch is a temporary,
            // the expression yields a copy of the events, which lives until the loop ends.
            for (const AnimationEvent& event :
                 state.Clip ? state.Clip->Events : std::vector<AnimationEvent>{}) {
                events.push_back(event.Function);
            }
        }
        // The events of the states are gathered into one list, so exactly one call is allowed per
        // arrow. A repeated event or a call for the other side's cube fails.
        EXPECT_EQ(events, std::vector<std::string>{call}) << path;
    }

    // Every other template carries the template content component.
    for (const CatalogEntry* entry : _catalog->Data().WithLabel("TemplateContent")) {
        auto instance = Done(_catalog->Instantiate(entry->Key));
        ASSERT_TRUE(instance.Succeeded()) << instance.Error();
        bool found = false;
        for (const auto& component : instance.Result()->GetComponents<ModuleComponent>()) {
            found |= component->type == "TrelkTemplateStickerObject";
        }
        EXPECT_TRUE(found) << entry->Key;
    }

    // The free-placement panel's list names one button template per template, each in the remote
    // bundle with a placement button pointing at its template.
    auto buttons = Done(_catalog->LoadAsset<JsonAsset>("TemplateContentButtons"));
    ASSERT_TRUE(buttons.Succeeded()) << buttons.Error();
    std::vector<std::string> placed;
    // Reading with at makes a missing "AssetReferences" list throw, which fails the test.
    for (const auto& key : buttons.Result()->Json().at("AssetReferences")) {
        const CatalogEntry* entry = _catalog->Data().Find(key.get<std::string>());
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_FALSE(entry->Bundle.empty()) << key << " ships in a remote bundle";
        auto instance = Done(_catalog->Instantiate(entry->Key));
        ASSERT_TRUE(instance.Succeeded()) << instance.Error();
        for (const auto& component : instance.Result()->GetComponents<ModuleComponent>()) {
            // A button template without this component adds nothing to the list and one with two
            // adds two, so both cases show up in the final comparison.
            if (component->type == "GenericTemplatePlacementButton") {
                placed.push_back(component->fields.at("contentAssetRef").get<std::string>());
            }
        }
    }
    std::vector<std::string> templates;
    for (const CatalogEntry* entry : _catalog->Data().WithLabel("TemplateContent")) {
        templates.push_back(entry->Key);
    }
    // The panel may list its buttons in another order than the catalogue lists its templates, so
    // both sides are sorted first.
    std::sort(placed.begin(), placed.end());
    std::sort(templates.begin(), templates.end());
    // Comparing sorted lists instead of sets keeps duplicates visible: buttons for A and A do not
    // equal templates A and B. Equality therefore means one button for one template, with none
    // missing or left over.
    EXPECT_EQ(placed, templates);
}

}  // namespace
}  // namespace engine
