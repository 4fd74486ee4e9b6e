// Loading from a catalogue folder: by key, by label, by sub-asset address; failures that name the
// entry and never throw at the caller; shared loads with release; template instances under a
// parent in world and local space; and the caching layer over it all.

#include "engine/assets/AssetCache.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/TemplateInstance.h"
#include "engine/base/log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/Transform.h"
#include "tests/engine/assets/AssetTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// A module-like component whose fields come from the template.
class Spinner final : public Component {
public:
    float speed = 0.0f;
    // Refers to an object of the same instance and does not own it.
    GameObject* target = nullptr;
    // Starts at -1, a value the template does not give, so an Awake that did not run can be told
    // from one that saw the default 0.
    float speedSeenInAwake = -1.0f;

protected:
    // Keeps the speed as it was during Awake. Fields applied later would leave 0 here while speed
    // itself read 90.
    void Awake() override { speedSeenInAwake = speed; }
};

// Works on a real folder of good and deliberately broken files, described by one catalogue. Tests
// count the holds on each entry, so a load or instance they leave unreleased shows up in those
// counts.
class AssetCatalogTest : public ::testing::Test {
protected:
    AssetCatalogTest() {
        const auto& dir = _folder.Path();
        // The tests rely on a pixel telling its own position: at (3, 2) they expect red 3, green 2
        // and a fixed blue and alpha.
        testing::WriteBytes(dir / "pictures/gradient.png", testing::GradientPng(8, 4));
        testing::WriteBytes(dir / "pictures/sheet.png", testing::GradientPng(8, 8));
        testing::WriteText(dir / "pictures/broken.png", "this is not a picture");
        // Both font files are copies of the same system font, so only the names given in their
        // entries tell them apart.
        testing::WriteBytes(dir / "fonts/sans.ttf", testing::ReadBytes(testing::SystemFont()));
        testing::WriteBytes(dir / "fonts/second.ttf", testing::ReadBytes(testing::SystemFont()));
        testing::WriteText(dir / "fonts/fake.ttf", "not a font");
        // "b" stands before "a" on purpose: a reader that sorted the keys would be noticed.
        testing::WriteText(dir / "data/data.json", R"({"b": 1, "a": [1, 2]})");
        testing::WriteText(dir / "data/bad.json", R"({"b": )");
        testing::WriteBytes(dir / "data/blob.bin", {0, 1, 2, 255});
        // The text is 11 bytes long, which is the size the video check expects; the content is not
        // decoded there.
        testing::WriteText(dir / "video/clip.placeholder", "placeholder");
        // Has one of each thing the instantiation test looks at: a pose of its own, a field naming
        // a child, a disabled component and a tagged child.
        testing::WriteText(dir / "templates/box.json", R"({
          "name": "Box", "position": [0, 0.5, 0], "euler": [0, 45, 0],
          "components": [
            {"type": "Spinner", "fields": {"speed": 90, "target": "Lid"}},
            {"type": "BoxCollider", "enabled": false, "fields": {"size": [1, 2, 3]}}
          ],
          "children": [{"name": "Lid", "position": [0, 1, 0], "tag": "Lid"}]
        })");
        testing::WriteText(dir / "templates/unknown.json", R"({
          "name": "Odd", "children": [{"name": "Inner", "components": [{"type": "Teleporter"}]}]
        })");
        testing::WriteText(dir / "templates/badfield.json", R"({
          "name": "BadField", "components": [{"type": "Spinner", "fields": {"speed": "fast"}}]
        })");
        // The order of this list matters, because loads by label return their assets in it.
        // "Missing" names a file that is not written above, and "OutOfSheet" asks for a frame 16
        // wide from a picture 8 wide.
        const Json entries = Json::array({
            {{"key", "Gradient"},
             {"type", "texture"},
             {"file", "pictures/gradient.png"},
             {"labels", {"Pictures"}},
             {"pixelsPerUnit", 4}},
            {{"key", "Sheet"},
             {"type", "spritesheet"},
             {"file", "pictures/sheet.png"},
             {"labels", {"Pictures"}},
             {"frames",
              {{{"name", "a"}, {"rect", {0, 0, 4, 4}}},
               {{"name", "b"}, {"rect", {4, 0, 4, 4}}, {"border", {1, 0, 2, 1}}},
               {{"name", "c"}, {"rect", {0, 4, 8, 4}}}}}},
            {{"key", "Broken"}, {"type", "texture"}, {"file", "pictures/broken.png"}},
            {{"key", "Missing"}, {"type", "texture"}, {"file", "pictures/missing.png"}},
            {{"key", "OutOfSheet"},
             {"type", "spritesheet"},
             {"file", "pictures/gradient.png"},
             {"frames", {{{"name", "wide"}, {"rect", {0, 0, 16, 4}}}}}},
            {{"key", "Font_Sans"},
             {"type", "font"},
             {"name", "Sans"},
             {"file", "fonts/sans.ttf"},
             {"labels", {"UIFonts"}}},
            {{"key", "Data"}, {"type", "json"}, {"file", "data/data.json"}},
            {{"key", "Font_Second"},
             {"type", "font"},
             {"name", "Second"},
             {"file", "fonts/second.ttf"},
             {"labels", {"UIFonts"}}},
            {{"key", "Font_Fake"},
             {"type", "font"},
             {"file", "fonts/fake.ttf"},
             {"labels", {"BrokenFonts"}}},
            {{"key", "BadJson"}, {"type", "json"}, {"file", "data/bad.json"}},
            {{"key", "Blob"}, {"type", "binary"}, {"file", "data/blob.bin"}},
            {{"key", "Clip"}, {"type", "video"}, {"file", "video/clip.placeholder"}},
            {{"key", "Box"}, {"type", "template"}, {"file", "templates/box.json"}},
            {{"key", "Odd"}, {"type", "template"}, {"file", "templates/unknown.json"}},
            {{"key", "BadField"}, {"type", "template"}, {"file", "templates/badfield.json"}},
        });
        testing::WriteText(dir / "catalog.json", testing::CatalogText(entries));
        // Comes after all the files, since the constructor reads catalog.json and throws if the
        // folder has none.
        _catalog = std::make_unique<AssetCatalog>(AssetCatalogSettings{dir, {}, {}});
        RegisterEngineComponents(_catalog->Components());
        // The function is given the new component and its fields before Awake runs. A missing
        // speed falls back to 0, whereas text in its place, as in badfield.json, makes the
        // instantiation fail.
        _catalog->Components().Register<Spinner>(
            "Spinner", [](Spinner& spinner, const ComponentFields& fields) {
                spinner.speed = fields.Float("speed", 0.0f);
                spinner.target = fields.Object("target");
            });
    }

    // Runs the loop until the operation has finished and hands it back. Finished may also mean
    // failed, so callers still check Succeeded. Copies of an operation share their state, which is
    // why a test may ignore the return value and go on reading its own copy.
    template <typename T>
    AssetOperation<T> Done(AssetOperation<T> operation) {
        EXPECT_TRUE(_runtime.Await(operation));
        return operation;
    }

    // Declared first and so destroyed last: the files outlive the runtime and the catalogue that
    // read them.
    testing::ScratchFolder _folder;
    testing::AssetRuntime _runtime;
    std::unique_ptr<AssetCatalog> _catalog;
};

TEST_F(AssetCatalogTest, LoadsByKeyBySubAssetAddressAndByLabelInCatalogueOrder) {
    auto texture = Done(_catalog->LoadAsset<Texture2D>("Gradient"));
    ASSERT_TRUE(texture.Succeeded()) << texture.Error();
    EXPECT_EQ(texture.Result()->Width(), 8);
    EXPECT_EQ(texture.Result()->Height(), 4);
    EXPECT_EQ(texture.Result()->GetPixel(3, 2), (Rgba8{3, 2, 7, 255}));
    EXPECT_EQ(texture.Result()->Name(), "Gradient");

    // The name in brackets picks one frame of the sheet; "b" begins at x = 4.
    auto sprite = Done(_catalog->LoadAsset<Sprite>("Sheet[b]"));
    ASSERT_TRUE(sprite.Succeeded()) << sprite.Error();
    EXPECT_EQ(sprite.Result()->Name(), "b");
    EXPECT_EQ(sprite.Result()->GetRect().x, 4.0f);
    EXPECT_EQ(sprite.Result()->GetRect().width, 4.0f);
    EXPECT_EQ(sprite.Result()->Border(), Vector4(1, 0, 2, 1)) << "for sliced UI images";
    // Pixels are addressed in the whole sheet, not within the sprite: (5, 1) lies inside frame "b"
    // and reads as red 5, green 1.
    EXPECT_EQ(sprite.Result()->GetTexture()->GetPixel(5, 1), (Rgba8{5, 1, 7, 255}));

    // The sheet itself is the same loaded entry: its sprites in the sheet's own order.
    auto sheet = Done(_catalog->LoadAsset<SpriteSheet>("Sheet"));
    ASSERT_TRUE(sheet.Succeeded());
    ASSERT_EQ(sheet.Result()->SpriteCount(), 3);
    EXPECT_EQ(sheet.Result()->Sprites()[0]->Name(), "a");
    EXPECT_EQ(sheet.Result()->Sprites()[2]->Name(), "c");
    // The sprite loaded by address and the one found through the sheet are the same object, not
    // equal copies.
    EXPECT_EQ(sheet.Result()->GetSprite("b"), sprite.Result());
    // One hold for the sprite and one for the sheet, both counted on the one entry that supplies
    // them.
    EXPECT_EQ(_catalog->ReferenceCount("Sheet"), 2);

    // A texture entry serves as one whole sprite.
    auto whole = Done(_catalog->LoadAsset<Sprite>("Gradient"));
    ASSERT_TRUE(whole.Succeeded());
    EXPECT_EQ(whole.Result()->GetRect().width, 8.0f);
    EXPECT_EQ(whole.Result()->PixelsPerUnit(), 4.0f);

    auto fonts = Done(_catalog->LoadAssets<FontAsset>("UIFonts"));
    ASSERT_TRUE(fonts.Succeeded()) << fonts.Error();
    ASSERT_EQ(fonts.Result().size(), 2u);
    EXPECT_EQ(fonts.Result()[0]->Name(), "Sans");
    EXPECT_EQ(fonts.Result()[1]->Name(), "Second");
    // The family name is read from the font file, while Name comes from the entry. The check
    // therefore needs the system font to be DejaVu Sans.
    EXPECT_EQ(fonts.Result()[0]->FamilyName(), "DejaVu Sans");
    EXPECT_GT(fonts.Result()[0]->GlyphCount(), 1000);

    // The label covers a plain texture and a sprite sheet. Asked for as Texture2D, the sheet
    // contributes its underlying texture, and both results are the objects already loaded above.
    auto pictures = Done(_catalog->LoadAssets<Texture2D>("Pictures"));
    ASSERT_TRUE(pictures.Succeeded());
    ASSERT_EQ(pictures.Result().size(), 2u);
    EXPECT_EQ(pictures.Result()[0], texture.Result());
    EXPECT_EQ(pictures.Result()[1], sheet.Result()->GetTexture());

    auto data = Done(_catalog->LoadAsset<JsonAsset>("Data"));
    ASSERT_TRUE(data.Succeeded());
    EXPECT_EQ(data.Result()->Json().begin().key(), "b");  // order kept
    EXPECT_EQ(data.Result()->Json()["a"][1], 2);

    auto blob = Done(_catalog->LoadAsset<BinaryAsset>("Blob"));
    ASSERT_TRUE(blob.Succeeded());
    EXPECT_EQ(blob.Result()->Bytes(), (std::vector<std::uint8_t>{0, 1, 2, 255}));

    auto clip = Done(_catalog->LoadAsset<VideoClip>("Clip"));
    ASSERT_TRUE(clip.Succeeded());
    EXPECT_TRUE(std::filesystem::exists(clip.Result()->Path()));
    EXPECT_EQ(clip.Result()->SizeBytes(), 11u);
}

TEST_F(AssetCatalogTest, FailedLoadsReportWhatIsWrongNamingTheEntry) {
    // Operations are typed by their asset, so a row has one slot for each type and fills just one
    // of them. The others stay default-constructed and not valid, which is how the loop below
    // finds the one to check.
    struct Case {
        const char* name;
        AssetOperation<std::shared_ptr<Texture2D>> texture;
        AssetOperation<std::shared_ptr<Sprite>> sprite;
        AssetOperation<std::shared_ptr<FontAsset>> font;
        AssetOperation<std::shared_ptr<JsonAsset>> json;
        AssetErrorKind kind;
        std::vector<std::string> fragments;
    };
    // Each call returns (never throws); the operation carries the failure.
    std::vector<Case> cases;
    // All the loads are started while the table is built and awaited only in the loop, so a
    // failure in one must not disturb the others.
    cases.push_back({"missing key",
                     _catalog->LoadAsset<Texture2D>("Nope"),
                     {},
                     {},
                     {},
                     AssetErrorKind::UnknownKey,
                     {"\"Nope\""}});
    cases.push_back({"missing sub-asset",
                     {},
                     _catalog->LoadAsset<Sprite>("Sheet[zebra]"),
                     {},
                     {},
                     AssetErrorKind::UnknownSubAsset,
                     {"\"Sheet\"", "\"zebra\""}});
    // A sheet has several sprites, so its bare key does not say which one is meant; the error has
    // to show the address form that does.
    cases.push_back({"sheet without a sprite name",
                     {},
                     _catalog->LoadAsset<Sprite>("Sheet"),
                     {},
                     {},
                     AssetErrorKind::UnknownSubAsset,
                     {"\"Sheet\"", "Sheet[name]"}});
    cases.push_back({"corrupt image",
                     _catalog->LoadAsset<Texture2D>("Broken"),
                     {},
                     {},
                     {},
                     AssetErrorKind::CorruptFile,
                     {"\"Broken\"", "pictures/broken.png", "decoded"}});
    cases.push_back({"missing file",
                     _catalog->LoadAsset<Texture2D>("Missing"),
                     {},
                     {},
                     {},
                     AssetErrorKind::MissingFile,
                     {"\"Missing\"", "missing.png"}});
    // The picture itself decodes well. It is the frame, 16 wide in a picture of 8 x 4, that makes
    // the entry count as corrupt.
    cases.push_back({"frame outside the picture",
                     {},
                     _catalog->LoadAsset<Sprite>("OutOfSheet[wide]"),
                     {},
                     {},
                     AssetErrorKind::CorruptFile,
                     {"\"OutOfSheet\"", "frame \"wide\"", "8 x 4"}});
    cases.push_back({"not a font",
                     {},
                     {},
                     _catalog->LoadAsset<FontAsset>("Font_Fake"),
                     {},
                     AssetErrorKind::CorruptFile,
                     {"\"Font_Fake\"", "FreeType"}});
    // The error has to name both sides of the mismatch: the entry's type and the asset type asked
    // for.
    cases.push_back({"wrong type",
                     {},
                     {},
                     _catalog->LoadAsset<FontAsset>("Data"),
                     {},
                     AssetErrorKind::WrongType,
                     {"\"Data\"", "json", "FontAsset"}});
    cases.push_back({"malformed JSON",
                     {},
                     {},
                     {},
                     _catalog->LoadAsset<JsonAsset>("BadJson"),
                     AssetErrorKind::CorruptFile,
                     {"\"BadJson\"", "data/bad.json", "JSON"}});
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Generic because the slots differ in type. An ASSERT inside it returns from the lambda
        // alone, so the loop goes on with the next case.
        auto check = [&](const auto& operation) {
            ASSERT_TRUE(_runtime.Await(operation));
            EXPECT_EQ(operation.Status(), AssetStatus::Failed);
            EXPECT_EQ(operation.ErrorKind(), item.kind);
            EXPECT_EQ(operation.Result(), nullptr);
            for (const auto& fragment : item.fragments) {
                EXPECT_THAT(operation.Error(), HasSubstr(fragment));
            }
        };
        if (item.texture.IsValid()) {
            check(item.texture);
        } else if (item.sprite.IsValid()) {
            check(item.sprite);
        } else if (item.font.IsValid()) {
            check(item.font);
        } else {
            check(item.json);
        }
    }
    // A label whose entries include a broken one fails as a whole, naming that entry, and holds
    // nothing afterwards.
    auto brokenFonts = Done(_catalog->LoadAssets<FontAsset>("BrokenFonts"));
    EXPECT_FALSE(brokenFonts.Succeeded());
    EXPECT_THAT(brokenFonts.Error(), HasSubstr("\"Font_Fake\""));
    auto noLabel = Done(_catalog->LoadAssets<FontAsset>("NoSuchLabel"));
    EXPECT_THAT(noLabel.Error(), HasSubstr("\"NoSuchLabel\""));
    // Also covers the failed loads of the table: none of them may leave a hold behind, even though
    // their operations are still in scope.
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);
}

TEST_F(AssetCatalogTest, AMalformedCatalogueFolderIsRefusedNamingTheKeyPath) {
    testing::ScratchFolder other;
    // The first entry is valid and the second leads out of the folder, so the index 1 in the
    // message shows that the path points at the bad entry and not just at the list.
    testing::WriteText(other.Path() / "catalog.json",
                       testing::CatalogText(Json::array(
                           {{{"key", "Fine"}, {"type", "json"}, {"file", "a.json"}},
                            {{"key", "Bent"}, {"type", "json"}, {"file", "../../etc/passwd"}}})));
    try {
        AssetCatalog broken(AssetCatalogSettings{other.Path(), {}, {}});
        // Does not end the test, so the folder without a catalog.json below is checked in any
        // case.
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& error) {
        EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidCatalog);
        EXPECT_THAT(error.what(), HasSubstr("entries[1].file: expected a safe relative path"));
    }
    testing::ScratchFolder empty;
    EXPECT_THROW(AssetCatalog(AssetCatalogSettings{empty.Path(), {}, {}}), AssetError);
}

TEST_F(AssetCatalogTest, LoadsOfOneEntryShareItUntilTheLastRelease) {
    auto first = _catalog->LoadAsset<Texture2D>("Gradient");
    auto second = _catalog->LoadAsset<Texture2D>("Gradient");  // while the first is running
    // No frame has run since the two calls, so both requests are in flight and the second has to
    // join the first.
    EXPECT_FALSE(first.IsDone());
    Done(first);
    Done(second);
    ASSERT_TRUE(second.Succeeded());
    EXPECT_EQ(first.Result(), second.Result());
    // The texture is shared but the holds are not: each load has to be released for itself.
    EXPECT_EQ(_catalog->ReferenceCount("Gradient"), 2);

    // Already loaded: the answer is there at once.
    auto third = _catalog->LoadAsset<Sprite>("Gradient");
    // No await before this check: the entry is in memory, although it was loaded as a texture and
    // is now asked for as a sprite.
    EXPECT_TRUE(third.IsDone());
    EXPECT_EQ(third.Result()->GetTexture(), first.Result());

    _catalog->Release(first);
    _catalog->Release(second);
    // Three holds less the two just released; what remains belongs to third.
    EXPECT_EQ(_catalog->ReferenceCount("Gradient"), 1);
    ScopedLogCapture log;
    // Releasing the same operation again must only warn. If it counted, it would take away third's
    // hold and unload a texture still in use.
    _catalog->Release(second);
    EXPECT_TRUE(log.Sink().Contains(LogLevel::Warning, "released twice"));
    EXPECT_EQ(_catalog->ReferenceCount("Gradient"), 1);
    _catalog->Release(third);
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);

    // A release asked for while the load runs takes effect when it completes.
    auto early = _catalog->LoadAsset<SpriteSheet>("Sheet");
    _catalog->Release(early);
    Done(early);
    EXPECT_TRUE(early.Succeeded());
    EXPECT_EQ(_catalog->ReferenceCount("Sheet"), 0);

    // After the last release a new load makes a new object.
    auto again = Done(_catalog->LoadAsset<Texture2D>("Gradient"));
    EXPECT_NE(again.Result().get(), nullptr);
    EXPECT_EQ(_catalog->ReferenceCount("Gradient"), 1);
    _catalog->Release(again);
}

TEST_F(AssetCatalogTest, AReleaseReachesOnlyTheCatalogueThatStartedTheOperation) {
    // Reads the same folder under the same keys but keeps entries and counts of its own, so a
    // release that went to the wrong one would show in the counts.
    AssetCatalog other(_catalog->Settings());
    auto mine = Done(_catalog->LoadAsset<JsonAsset>("Data"));
    auto theirs = Done(other.LoadAsset<JsonAsset>("Data"));
    {
        ScopedLogCapture log;
        other.Release(mine);
        EXPECT_TRUE(log.Sink().Contains(LogLevel::Warning, "did not start"));
        EXPECT_EQ(_catalog->ReferenceCount("Data"), 1);
        EXPECT_EQ(other.ReferenceCount("Data"), 1);
    }
    // Found through the operation, each release reaches its own catalogue.
    AssetCatalog::ReleaseToOrigin(theirs);
    EXPECT_EQ(other.ReferenceCount("Data"), 0);
    EXPECT_EQ(_catalog->ReferenceCount("Data"), 1);
    AssetCatalog::ReleaseToOrigin(mine);
    EXPECT_EQ(_catalog->ReferenceCount("Data"), 0);

    // A catalogue made after one was destroyed (usually where the old one lived) refuses the old
    // one's operations instead of taking their holds off its own entries.
    auto stale = Done(_catalog->LoadAsset<JsonAsset>("Data"));
    // A copy, not a reference, because the catalogue it comes from is destroyed on the next line.
    const AssetCatalogSettings settings = _catalog->Settings();
    // Destroyed before the new one is made. Assigning make_unique directly would build the new
    // catalogue while the old one still occupied its memory, so it could not end up at the same
    // address.
    _catalog.reset();
    _catalog = std::make_unique<AssetCatalog>(settings);
    auto fresh = Done(_catalog->LoadAsset<JsonAsset>("Data"));
    ScopedLogCapture log;
    _catalog->Release(stale);
    EXPECT_TRUE(log.Sink().Contains(LogLevel::Warning, "did not start"));
    EXPECT_EQ(_catalog->ReferenceCount("Data"), 1) << "the new catalogue's own load is untouched";
    // Cleared so that the check for an empty log sees only what the next call writes.
    log.Sink().Clear();
    AssetCatalog::ReleaseToOrigin(stale);  // its catalogue is gone with what it held
    EXPECT_TRUE(log.Sink().Lines().empty());
    EXPECT_EQ(_catalog->ReferenceCount("Data"), 1);
    _catalog->Release(fresh);
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);
}

TEST_F(AssetCatalogTest, InstantiatesUnderAParentInWorldAndInLocalSpace) {
    Handle<GameObject> parent = GameObject::Create("Anchor");
    // The turn of 90 degrees about y carries the parent's x axis onto world -z. A local position
    // of (1, 0, 0) therefore ends up at (10, 0, -1) in the world.
    parent->GetTransform().SetPositionAndRotation({10, 0, 0}, Quaternion::Euler(0, 90, 0));

    struct Case {
        const char* name;
        InstantiateParameters parameters;
        Vector3 worldPosition;
        Quaternion worldRotation;
    };
    const Quaternion parentRotation = Quaternion::Euler(0, 90, 0);
    // The last parameter chooses how a pose is read, true for world and false for relative to the
    // parent; an absent position or rotation is taken from the template. Its own (0, 0.5, 0) thus
    // becomes (10, 0.5, 0) when local, the parent's turn about y leaving a height unchanged, and
    // stays (0, 0.5, 0) as a world pose. The last row mixes a given position with the template's
    // rotation.
    const std::vector<Case> cases = {
        {"world pose kept under the parent",
         {&parent->GetTransform(), Vector3{1, 2, 3}, Quaternion::Identity(), true},
         {1, 2, 3},
         Quaternion::Identity()},
        {"local pose relative to the parent",
         {&parent->GetTransform(), Vector3{1, 0, 0}, Quaternion::Identity(), false},
         {10, 0, -1},
         parentRotation},
        {"the template's own pose, local",
         {&parent->GetTransform(), std::nullopt, std::nullopt, false},
         {10, 0.5f, 0},
         parentRotation * Quaternion::Euler(0, 45, 0)},
        {"the template's own pose as a world pose",
         {&parent->GetTransform(), std::nullopt, std::nullopt, true},
         {0, 0.5f, 0},
         Quaternion::Euler(0, 45, 0)},
        {"no parent",
         {nullptr, Vector3{4, 5, 6}, std::nullopt, false},
         {4, 5, 6},
         Quaternion::Euler(0, 45, 0)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto operation = Done(_catalog->Instantiate("Box", item.parameters));
        ASSERT_TRUE(operation.Succeeded()) << operation.Error();
        Handle<GameObject> box = operation.Result();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->GetTransform().Parent(), item.parameters.Parent);
        EXPECT_TRUE(ApproxEqual(box->GetTransform().Position(), item.worldPosition, 1e-4f))
            << box->GetTransform().Position().x << " " << box->GetTransform().Position().y << " "
            << box->GetTransform().Position().z;
        // Compared as rotations, with a tolerance, because the expected value is itself a product
        // of quaternions and subject to rounding.
        EXPECT_TRUE(SameRotation(box->GetTransform().Rotation(), item.worldRotation, 1e-3f));

        // The tree, its fields (applied before Awake) and references inside the instance.
        Handle<Spinner> spinner = box->GetComponent<Spinner>();
        ASSERT_TRUE(spinner);
        EXPECT_EQ(spinner->speed, 90.0f);
        EXPECT_EQ(spinner->speedSeenInAwake, 90.0f);
        Transform* lid = box->GetTransform().Find("Lid");
        ASSERT_NE(lid, nullptr);
        // The name "Lid" in the template has to resolve to the child of this very instance, not to
        // one from an earlier round of the loop.
        EXPECT_EQ(spinner->target, &lid->GetGameObject());
        EXPECT_EQ(lid->GetGameObject().Tag(), "Lid");
        EXPECT_TRUE(ApproxEqual(lid->LocalPosition(), Vector3{0, 1, 0}));
        Handle<BoxCollider> collider = box->GetComponent<BoxCollider>();
        ASSERT_TRUE(collider);
        EXPECT_FALSE(collider->Enabled());
        EXPECT_EQ(collider->Size().z, 3.0f);
        EXPECT_TRUE(box->ActiveInHierarchy());

        EXPECT_TRUE(_catalog->ReleaseInstance(box));
    }
    // The parent was made by hand and not from a template, so the catalogue has no hold to give
    // back for it and answers false.
    EXPECT_FALSE(_catalog->ReleaseInstance(parent));  // not an instance
    _runtime.Step();                                  // destruction happens at the end of the frame
    // Each round added a hold and released it, so none may be left once the frame has ended.
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 0);
    EXPECT_EQ(parent->GetTransform().ChildCount(), 0);
}

TEST_F(AssetCatalogTest, FailedInstantiationsNameTemplateNodeAndComponentAndLeaveNothing) {
    // Taken before anything is built, to compare with the count after the failures.
    const int objectsBefore = _runtime.Engine().GetWorld().ObjectCount();
    auto unknown = Done(_catalog->Instantiate("Odd"));
    EXPECT_FALSE(unknown.Succeeded());
    EXPECT_THAT(unknown.Error(), HasSubstr("\"Odd\""));
    // The faulty component sits on a child, so the error has to give the path to the node and not
    // only the template's key.
    EXPECT_THAT(unknown.Error(), HasSubstr("Odd/Inner"));
    EXPECT_THAT(unknown.Error(), HasSubstr("\"Teleporter\" is not registered"));
    EXPECT_FALSE(unknown.Result());

    auto badField = Done(_catalog->Instantiate("BadField"));
    EXPECT_FALSE(badField.Succeeded());
    EXPECT_THAT(badField.Error(), HasSubstr("component \"Spinner\""));
    EXPECT_THAT(badField.Error(), HasSubstr("fields.speed: expected a finite number"));

    auto notTemplate = Done(_catalog->Instantiate("Data"));
    // Refused because the entry is JSON data; it is a different kind of failure from a template
    // that cannot be built.
    EXPECT_EQ(notTemplate.ErrorKind(), AssetErrorKind::WrongType);

    // A parent destroyed before the template is ready.
    Handle<GameObject> parent = GameObject::Create("Doomed");
    auto orphan =
        _catalog->Instantiate("Box", {&parent->GetTransform(), std::nullopt, std::nullopt, false});
    // Happens before a frame has run, so the request is still pending and finds its parent gone
    // when the template is ready. It must fail instead of building the box without a parent.
    Object::DestroyImmediate(parent);
    Done(orphan);
    EXPECT_FALSE(orphan.Succeeded());
    EXPECT_THAT(orphan.Error(), HasSubstr("parent was destroyed"));

    // Destroyed objects leave the world at the end of a frame, so the count is taken only after a
    // step.
    _runtime.Step();
    EXPECT_EQ(_runtime.Engine().GetWorld().ObjectCount(), objectsBefore);
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);
}

TEST_F(AssetCatalogTest, InstantiateNowBuildsBeforeItReturnsAndSharesTheEntryWithLoads) {
    // No frame is run before the checks that follow, so the tree, its fields and the reference to
    // the child must already be complete when the call returns.
    Handle<GameObject> first = _catalog->InstantiateNow("Box");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetComponent<Spinner>()->speed, 90.0f);
    EXPECT_EQ(first->GetComponent<Spinner>()->target->Name(), "Lid");
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 1);

    // A load of the same entry takes the parsed template instead of reading it again.
    auto load = _catalog->LoadAsset<ObjectTemplate>("Box");
    EXPECT_TRUE(load.IsDone());
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 2);
    Handle<GameObject> second = _catalog->InstantiateNow("Box");
    // Two instances and one load, each with a hold of its own on the single parsed template.
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 3);

    EXPECT_TRUE(_catalog->ReleaseInstance(first));
    // The three holds are given back in three ways: through the catalogue, by destroying the
    // object directly and by releasing the load. Destroy takes effect at the end of the frame, so
    // the count is checked after a step.
    Object::Destroy(second);
    _catalog->Release(load);
    _runtime.Step();
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 0);
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);
}

TEST_F(AssetCatalogTest, InstantiateNowThrowsWhatInstantiateReportsAndLeavesNothing) {
    const int objectsBefore = _runtime.Engine().GetWorld().ObjectCount();
    struct Case {
        const char* key;
        AssetErrorKind kind;
        const char* message;
    };
    // The first two rows are turned down because of the entry itself, the last two while the tree
    // is being built, which is why those share the kind Instantiate.
    const Case cases[] = {
        {"Nothing", AssetErrorKind::UnknownKey, "no catalogue entry has the key \"Nothing\""},
        {"Data", AssetErrorKind::WrongType, "is a json entry, not a template"},
        {"Odd", AssetErrorKind::Instantiate, "\"Teleporter\" is not registered"},
        {"BadField", AssetErrorKind::Instantiate, "fields.speed: expected a finite number"},
    };
    for (const Case& item : cases) {
        // The call has no operation to carry an error, so the failure arrives as an exception. One
        // of another type is not caught here and fails the test.
        try {
            (void)_catalog->InstantiateNow(item.key);
            // Records the failure and carries on, so that the remaining keys are tried as well.
            ADD_FAILURE() << item.key << " was built";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.Kind(), item.kind) << item.key;
            EXPECT_THAT(error.what(), HasSubstr(item.message)) << item.key;
        }
    }
    _runtime.Step();
    EXPECT_EQ(_runtime.Engine().GetWorld().ObjectCount(), objectsBefore);
    EXPECT_EQ(_catalog->LoadedEntryCount(), 0);
}

TEST_F(AssetCatalogTest, InstancesGiveTheirTemplateBackHoweverTheyAreDestroyed) {
    auto operation = Done(_catalog->Instantiate("Box"));
    ASSERT_TRUE(operation.Succeeded());
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 1);
    Object::Destroy(operation.Result());  // not through the catalogue
    _runtime.Step();
    // The hold follows the life of the object: its destruction gives the template back without a
    // call to ReleaseInstance.
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 0);
}

TEST_F(AssetCatalogTest, TheCacheLoadsOncePerKeyTracksInstancesAndUnloadsByKey) {
    AssetCache cache(*_catalog);
    auto first = cache.GetOrLoad<SpriteSheet>("Sheet");
    auto second = cache.GetOrLoad<SpriteSheet>("Sheet");
    // The second request comes while the first is still loading and gets the same operation, not a
    // second load of the same entry. That is why the catalogue counts one hold further down.
    EXPECT_EQ(first.StatePointer(), second.StatePointer());
    Done(first);
    EXPECT_TRUE(cache.IsLoaded("Sheet"));
    EXPECT_EQ(_catalog->ReferenceCount("Sheet"), 1);
    auto third = cache.GetOrLoad<SpriteSheet>("Sheet");
    EXPECT_TRUE(third.IsDone());  // answers at once once loaded
    EXPECT_EQ(third.Result(), first.Result());

    auto one = Done(cache.Instantiate("Box"));
    auto two = Done(cache.Instantiate("Box"));
    ASSERT_TRUE(one.Succeeded() && two.Succeeded());
    EXPECT_EQ(cache.InstanceCount("Box"), 2);
    // Instances are not shared like loads: each one has its own hold on the template.
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 2);

    EXPECT_TRUE(cache.Unload("Sheet"));
    EXPECT_FALSE(cache.IsLoaded("Sheet"));
    EXPECT_EQ(_catalog->ReferenceCount("Sheet"), 0);
    // Unloading a key destroys the instances made under it as well. The step that follows
    // completes this, after which the handles in one and two read as empty.
    EXPECT_TRUE(cache.Unload("Box"));
    _runtime.Step();
    EXPECT_FALSE(one.Result());
    EXPECT_FALSE(two.Result());
    EXPECT_EQ(cache.InstanceCount("Box"), 0);
    EXPECT_EQ(_catalog->ReferenceCount("Box"), 0);
    // Nothing is kept under the key any more, so there is nothing to unload.
    EXPECT_FALSE(cache.Unload("Box"));

    // A failed load is not kept: once the file is there, the next request loads it.
    auto missing = Done(cache.GetOrLoad<Texture2D>("Missing"));
    EXPECT_FALSE(missing.Succeeded());
    // Supplies the file that the first request did not find. Had the cache kept the failed
    // operation, the next request would return the same failure.
    testing::WriteBytes(_folder.Path() / "pictures/missing.png", testing::GradientPng(2, 2));
    auto found = Done(cache.GetOrLoad<Texture2D>("Missing"));
    EXPECT_TRUE(found.Succeeded()) << found.Error();
    EXPECT_EQ(found.Result()->Width(), 2);
}

TEST_F(AssetCatalogTest, TheCacheReleasesOnlyLoadsNobodyHoldsAndForgetsDestroyedInstances) {
    AssetCache cache(*_catalog);
    // Held by a user through the asset, through the operation, and by nobody.
    std::shared_ptr<SpriteSheet> sheet = Done(cache.GetOrLoad<SpriteSheet>("Sheet")).Result();
    // Here the operation itself is kept, to the end of the test, so this entry is not to be
    // released by any pass below.
    const auto data = Done(cache.GetOrLoad<JsonAsset>("Data"));
    // A weak pointer does not keep the texture alive, so it shows whether the cache really let go.
    std::weak_ptr<Texture2D> gradient = Done(cache.GetOrLoad<Texture2D>("Gradient")).Result();
    // A sprite of the held sheet: the sheet keeps it, which is the asset layer's own hold.
    std::weak_ptr<Sprite> sprite = Done(cache.GetOrLoad<Sprite>("Sheet[a]")).Result();
    auto failed = Done(cache.GetOrLoad<Texture2D>("Missing"));
    auto box = Done(cache.Instantiate("Box"));
    auto kept = Done(cache.Instantiate("Box"));
    ASSERT_TRUE(box.Succeeded() && kept.Succeeded());
    Object::Destroy(box.Result().Get());
    _runtime.Step();
    EXPECT_EQ(cache.InstanceCount("Box"), 1);

    // The two are Gradient and Sheet[a]. Sheet and Data are held by the test, and the failed load
    // of Missing does not count.
    EXPECT_EQ(cache.ReleaseUnused(), 2);
    EXPECT_FALSE(cache.IsLoaded("Gradient"));
    EXPECT_FALSE(cache.IsLoaded("Sheet[a]"));
    EXPECT_EQ(_catalog->ReferenceCount("Gradient"), 0);
    EXPECT_TRUE(gradient.expired());
    EXPECT_FALSE(sprite.expired()) << "the sheet, still held, owns its sprites";
    EXPECT_TRUE(cache.IsLoaded("Sheet"));
    // There were two holds on this entry, one for the sheet and one for its sprite "a"; only the
    // sprite's has been given back.
    EXPECT_EQ(_catalog->ReferenceCount("Sheet"), 1);
    EXPECT_TRUE(cache.IsLoaded("Data"));
    EXPECT_EQ(_catalog->ReferenceCount("Data"), 1);
    EXPECT_EQ(cache.InstanceCount("Box"), 1) << "the live instance stays tracked";
    EXPECT_EQ(cache.ReleaseUnused(), 0) << "nothing more is free";

    // Once the users let go, the next pass releases them too.
    sheet.reset();
    EXPECT_EQ(cache.ReleaseUnused(), 1);
    EXPECT_EQ(_catalog->ReferenceCount("Sheet"), 0);
    // The operation in data is still in scope, so this entry outlasts the second pass too.
    EXPECT_EQ(_catalog->ReferenceCount("Data"), 1);

    // A released load loads again on the next request.
    auto again = Done(cache.GetOrLoad<Texture2D>("Gradient"));
    ASSERT_TRUE(again.Succeeded()) << again.Error();
    EXPECT_TRUE(cache.IsLoaded("Gradient"));
    EXPECT_EQ(_catalog->ReferenceCount("Gradient"), 1);
    (void)failed;
}

}  // namespace
}  // namespace engine
