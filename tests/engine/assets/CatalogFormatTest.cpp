// The catalogue, bundle and template formats as outside input: well-formed files read back
// exactly, and each broken one is refused with a message that names the entry and the rule.

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/Catalog.h"
#include "engine/assets/ObjectTemplate.h"
#include "tests/engine/assets/AssetTestSupport.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// It has the form a catalogue asks of a checksum, 64 lower-case hex digits, and needs to match no
// real bundle, since these tests parse only the catalogue text.
const std::string Hash(64, 'a');

// The entries leave out different optional keys, so one parse shows both the values given and the
// defaults that fill the gaps.
TEST(CatalogFormat, ReadsEntriesBundlesFramesAndDefaultsInOrder) {
    // Json::array is spelled out because a braced list whose items are all pairs starting with a
    // string would become an object. The inner lists rely on that rule to form the entries.
    const Json entries = Json::array({
        {{"key", "Sheet"},
         {"type", "spritesheet"},
         {"file", "sheets/sheet.png"},
         {"labels", {"Stickers", "Fun"}},
         {"pixelsPerUnit", 50},
         {"frames",
          {{{"name", "cat_sticker"}, {"rect", {0, 64, 64, 64}}},
           {{"name", "dog_sticker"},
            {"rect", {64, 64, 64, 64}},
            {"pivot", {0.5, 0}},
            {"border", {4, 5, 6, 7}}}}}},
        {{"key", "Font_Sans"}, {"type", "font"}, {"name", "Sans"}, {"file", "fonts/a.ttf"}},
        {{"key", "Box"},
         {"type", "template"},
         {"file", "t/box.json"},
         {"bundle", "remote"},
         {"labels", {"Fun"}}},
    });
    // The entry "Box" refers to this bundle by name; without it the parse would be refused for
    // naming an unlisted bundle.
    const Json bundles = Json::array(
        {{{"name", "remote"}, {"file", "remote.bundle"}, {"size", 10}, {"sha256", Hash}}});
    const Catalog catalog = Catalog::Parse(testing::CatalogText(entries, bundles), "test");

    ASSERT_EQ(catalog.Entries().size(), 3u);
    const CatalogEntry& sheet = *catalog.Find("Sheet");
    EXPECT_EQ(sheet.Type, AssetType::SpriteSheet);
    // With no "name" given, the key serves as the name; "Font_Sans" below gives its own.
    EXPECT_EQ(sheet.Name, "Sheet");
    EXPECT_EQ(sheet.PixelsPerUnit, 50.0f);
    ASSERT_EQ(sheet.Frames.size(), 2u);
    EXPECT_EQ(sheet.Frames[1].Name, "dog_sticker");
    EXPECT_EQ(sheet.Frames[1].X, 64);
    EXPECT_EQ(sheet.Frames[1].Pivot.y, 0.0f);
    // The first frame gives no pivot, so this 0.5 is the default; the second frame's y of 0 comes
    // from its own "pivot".
    EXPECT_EQ(sheet.Frames[0].Pivot.x, 0.5f);
    EXPECT_EQ(sheet.Frames[0].BorderLeft, 0) << "no border unless given";
    EXPECT_EQ(sheet.Frames[1].BorderLeft, 4);
    // The border array starts with the left side and ends with the top, so [4, 5, 6, 7] gives left
    // 4 and top 7.
    EXPECT_EQ(sheet.Frames[1].BorderTop, 7);
    EXPECT_EQ(catalog.Find("Font_Sans")->Name, "Sans");
    EXPECT_EQ(catalog.Find("Box")->Bundle, "remote");
    // The result follows catalogue order, and the label may stand anywhere in an entry's list:
    // "Fun" is second for "Sheet" and first for "Box". The font has no labels and is left out.
    const auto fun = catalog.WithLabel("Fun");
    ASSERT_EQ(fun.size(), 2u);
    EXPECT_EQ(fun[0]->Key, "Sheet");
    EXPECT_EQ(fun[1]->Key, "Box");
    EXPECT_EQ(catalog.FindBundle("remote")->Size, 10u);

    // What ToJson writes reads back to the same catalogue.
    const Catalog again = Catalog::Parse(catalog.ToJson(), "again");
    // Comparing the written texts needs no equality operator on the catalogue. The parse above
    // also proves that the writer's output passes the parser's rules, as a refusal would throw and
    // fail the test.
    EXPECT_EQ(again.ToJson(), catalog.ToJson());
}

// One refused input. The name only labels the case in a failure report; several fragments let a
// long message be checked at its telling places without spelling it all out.
struct BrokenCatalog {
    const char* name;
    std::string text;
    std::vector<std::string> fragments;  // all must be in the message
};

// The text gets format 1 and an empty bundle list, so a fault can only come from the entries. It
// also means that any "bundle" an entry names is unlisted.
std::string WithEntries(const Json& entries) {
    return testing::CatalogText(entries);
}

// Each case breaks one rule and expects the path of the offending value, with indexes counted from
// 0.
TEST(CatalogFormat, BrokenCataloguesAreRefusedNamingTheKeyPathAndTheRule) {
    // A valid entry to place before a broken one, so that the message must give index 1 and not
    // just the first index.
    const Json good = {{"key", "Good"}, {"type", "json"}, {"file", "good.json"}};
    // Some values sit just past a rule. The border [3, 0, 2, 0] has sides that each fit a frame 4
    // wide, but left and right together take 3 + 2 = 5. The number 1e39 is a valid JSON double yet
    // lies above the largest float, about 3.4e38, so it must be caught before it is narrowed.
    const std::vector<BrokenCatalog> cases = {
        {"not JSON", "{\"format\": 1, \"entries\": [", {"test.json", "not valid JSON"}},
        {"no format", R"({"entries": []})", {"catalogue test.json: format: missing"}},
        {"another format", R"({"format": 2, "entries": []})", {"format: expected 1, got 2"}},
        {"entries not an array",
         R"({"format": 1, "entries": {}})",
         {"entries: expected an array, got an object"}},
        {"missing key",
         WithEntries({good, {{"type", "json"}, {"file", "x.json"}}}),
         {"entries[1].key: missing"}},
        {"unknown type",
         WithEntries({{{"key", "Thing"}, {"type", "mesh"}, {"file", "x"}}}),
         {"entries[0].type: expected \"texture\", \"spritesheet\"",
          "\"binary\" or \"json\", got \"mesh\""}},
        {"duplicate key", WithEntries({good, good}), {"entries[1].key: \"Good\" is used twice"}},
        {"bracket in key",
         WithEntries({{{"key", "A[b]"}, {"type", "json"}, {"file", "x"}}}),
         {"entries[0].key: expected 1 to 256 characters without '[' or ']', got \"A[b]\""}},
        {"path outside the folder",
         WithEntries({{{"key", "Escape"}, {"type", "json"}, {"file", "../secret.json"}}}),
         {"entries[0].file: expected a safe relative path, got \"../secret.json\""}},
        {"absolute path",
         WithEntries({{{"key", "Abs"}, {"type", "json"}, {"file", "/etc/passwd"}}}),
         {"entries[0].file: expected a safe relative path, got \"/etc/passwd\""}},
        {"unlisted bundle",
         WithEntries({{{"key", "Remote"}, {"type", "json"}, {"file", "x"}, {"bundle", "nope"}}}),
         {"entries[0].bundle: expected a listed bundle, got \"nope\""}},
        {"sheet without frames",
         WithEntries({{{"key", "Sheet"}, {"type", "spritesheet"}, {"file", "s.png"}}}),
         {"entries[0].frames: expected at least one frame for a sprite sheet"}},
        {"frame rect of three numbers",
         WithEntries({{{"key", "Sheet"},
                       {"type", "spritesheet"},
                       {"file", "s.png"},
                       {"frames", {{{"name", "cat"}, {"rect", {0, 0, 4}}}}}}}),
         {"entries[0].frames[0].rect: expected an array of 4 items, got 3 items"}},
        {"empty frame rect",
         WithEntries({{{"key", "Sheet"},
                       {"type", "spritesheet"},
                       {"file", "s.png"},
                       {"frames", {{{"name", "cat"}, {"rect", {0, 0, 0, 4}}}}}}}),
         {"entries[0].frames[0].rect: expected a rect of a width and height above 0"}},
        {"frame name with a bracket",
         WithEntries({{{"key", "Sheet"},
                       {"type", "spritesheet"},
                       {"file", "s.png"},
                       {"frames", {{{"name", "c[at"}, {"rect", {0, 0, 4, 4}}}}}}}),
         {"entries[0].frames[0].name: expected a non-empty name without '[' or ']', got \"c[at\""}},
        {"duplicate frame",
         WithEntries({{{"key", "Sheet"},
                       {"type", "spritesheet"},
                       {"file", "s.png"},
                       {"frames",
                        {{{"name", "cat"}, {"rect", {0, 0, 4, 4}}},
                         {{"name", "cat"}, {"rect", {4, 0, 4, 4}}}}}}}),
         {"entries[0].frames[1].name: \"cat\" is used twice"}},
        {"label not a string",
         WithEntries({{{"key", "L"}, {"type", "json"}, {"file", "x"}, {"labels", {1}}}}),
         {"entries[0].labels[0]: expected a string, got an integer"}},
        {"pixelsPerUnit beyond the float range",
         WithEntries(
             {{{"key", "Tex"}, {"type", "texture"}, {"file", "t.png"}, {"pixelsPerUnit", 1e39}}}),
         {"entries[0].pixelsPerUnit: expected a finite number within the float range"}},
        {"pivot beyond the float range",
         WithEntries(
             {{{"key", "Sheet"},
               {"type", "spritesheet"},
               {"file", "s.png"},
               {"frames", {{{"name", "cat"}, {"rect", {0, 0, 4, 4}}, {"pivot", {1e39, 0}}}}}}}),
         {"entries[0].frames[0].pivot[0]: expected a finite number within the float range"}},
        {"border wider than the frame",
         WithEntries(
             {{{"key", "Sheet"},
               {"type", "spritesheet"},
               {"file", "s.png"},
               {"frames", {{{"name", "cat"}, {"rect", {0, 0, 4, 4}}, {"border", {3, 0, 2, 0}}}}}}}),
         {"entries[0].frames[0].border: expected a border that fits inside the rect"}},
        {"negative border",
         WithEntries({{{"key", "Sheet"},
                       {"type", "spritesheet"},
                       {"file", "s.png"},
                       {"frames",
                        {{{"name", "cat"}, {"rect", {0, 0, 4, 4}}, {"border", {0, -1, 0, 0}}}}}}}),
         {"entries[0].frames[0].border[1]: expected an integer from 0 to 1000000, got -1"}},
        {"bundle with a path for a file",
         testing::CatalogText(
             Json::array(),
             Json::array(
                 {{{"name", "b"}, {"file", "dir/b.bundle"}, {"size", 1}, {"sha256", Hash}}})),
         {"bundles[0].file: expected a plain file name, got \"dir/b.bundle\""}},
        {"bundle with a negative size",
         testing::CatalogText(
             Json::array(),
             Json::array({{{"name", "b"}, {"file", "b.bundle"}, {"size", -1}, {"sha256", Hash}}})),
         {"bundles[0].size: expected an integer from 0 to"}},
        {"bundle with a bad checksum",
         testing::CatalogText(
             Json::array(),
             Json::array({{{"name", "b"}, {"file", "b.bundle"}, {"size", 1}, {"sha256", "xyz"}}})),
         {"bundles[0].sha256: expected 64 lower-case hex digits, got \"xyz\""}},
    };
    for (const auto& item : cases) {
        // All cases share the assertions below, so the trace is what tells which one failed.
        SCOPED_TRACE(item.name);
        try {
            (void)Catalog::Parse(item.text, "test.json");
            // Reached only when the parse returned. The failure is not fatal, so the remaining
            // cases still run; an exception of another type would leave the loop and fail the
            // test.
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidCatalog);
            for (const auto& fragment : item.fragments) {
                // The fragments are looked up one by one, so their order in the message is not
                // checked.
                EXPECT_THAT(error.what(), HasSubstr(fragment));
            }
        }
    }
}

TEST(CatalogFormat, AddressesSplitIntoKeyAndSubAsset) {
    const AssetAddress plain = ParseAddress("Atlas_Fun_Animals_Icons");
    EXPECT_EQ(plain.Key, "Atlas_Fun_Animals_Icons");
    // The flag tells an address without brackets from one with a sub-asset, so callers need not
    // judge by the text of SubName.
    EXPECT_FALSE(plain.HasSubName);
    const AssetAddress sub = ParseAddress("Atlas_Summer_Beach_Stickers[Ball]");
    EXPECT_EQ(sub.Key, "Atlas_Summer_Beach_Stickers");
    EXPECT_EQ(sub.SubName, "Ball");
    EXPECT_TRUE(sub.HasSubName);
    // Brackets may appear only as one closing pair at the very end, with text both before and
    // inside it. The list breaks this in turn: an empty address, an unclosed or empty pair, text
    // after the pair, no key before it, a stray bracket and nested pairs.
    for (const char* bad :
         {"", "Key[", "Key[]", "Key[a]b", "[a]", "Key]", "Key[a[b]]", "][r]", "K]ey[r]"}) {
        SCOPED_TRACE(bad);
        try {
            (void)ParseAddress(bad);
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& error) {
            // A malformed address is reported with the same kind as a key that can't be found, not
            // as a broken catalogue.
            EXPECT_EQ(error.Kind(), AssetErrorKind::UnknownKey);
        }
    }
}

TEST(BundleFormat, PacksFilesAndReadsThemBack) {
    testing::ScratchFolder folder;
    // The inputs cover a path with a folder, raw bytes and a file of no bytes, which must still be
    // listed.
    const std::vector<BundleInput> inputs = {
        {"a/one.json", {'{', '}'}}, {"two.bin", {1, 2, 3}}, {"empty.txt", {}}};
    testing::WriteBytes(folder.Path() / "b.bundle", BuildAssetBundle(inputs));
    const AssetBundle bundle = AssetBundle::Open(folder.Path() / "b.bundle");
    ASSERT_EQ(bundle.Files().size(), 3u);
    // Reading out of the packing order shows that each file is found by its own position in the
    // data.
    EXPECT_EQ(bundle.Read("two.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(bundle.Read("a/one.json"), (std::vector<std::uint8_t>{'{', '}'}));
    EXPECT_TRUE(bundle.Read("empty.txt").empty());
    // A path that isn't listed throws, which keeps a missing file distinct from the empty one read
    // above.
    EXPECT_THROW((void)bundle.Read("three.bin"), AssetError);
    // The writer reports a bad path as an invalid argument, while the reader reports bad bundles
    // as AssetError.
    EXPECT_THROW((void)BuildAssetBundle({{"../up", {}}}), std::invalid_argument);
}

TEST(BundleFormat, DamagedBundlesAreRefusedNamingTheRule) {
    testing::ScratchFolder folder;
    // The file's data comes last in a bundle, so the final byte here is the '3' of x.json; the
    // cases that cut or add a byte at the end depend on it.
    const std::vector<std::uint8_t> good = BuildAssetBundle({{"x.json", {'1', '2', '3'}}});
    // Each change works on a fresh copy, so damage from one case never reaches the next.
    auto damaged = [&](auto change) {
        std::vector<std::uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* fragment;
    };
    // The header holds 8 bytes of magic, then the version and the index length as 4 bytes each,
    // lowest byte first. Setting byte 8 to 9 therefore makes version 9, and setting byte 13 to
    // 0x7f makes the index length at least 127 * 256 = 32512, far past the end of this small file.
    // Dropping the last byte leaves x.json with 2 of its 3 bytes; adding one leaves a byte that
    // belongs to no file.
    const std::vector<Case> cases = {
        {"empty", {}, "shorter than the header"},
        {"wrong magic", damaged([](auto& b) { b[0] = 'X'; }), "TRELKBND"},
        {"future version", damaged([](auto& b) { b[8] = 9; }), "format version 9"},
        {"index past the end", damaged([](auto& b) { b[13] = 0x7f; }), "does not fit"},
        {"cut short", damaged([](auto& b) { b.pop_back(); }), "runs past the end"},
        {"trailing bytes", damaged([](auto& b) { b.push_back(0); }), "follow the last"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The same file is replaced for every case, which works because WriteBytes truncates it
        // first.
        testing::WriteBytes(folder.Path() / "b.bundle", item.bytes);
        try {
            (void)AssetBundle::Open(folder.Path() / "b.bundle");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidBundle);
            // The message must name the file as well as the rule, since the person reading it may
            // have many bundles.
            EXPECT_THAT(error.what(), HasSubstr("b.bundle"));
            EXPECT_THAT(error.what(), HasSubstr(item.fragment));
        }
    }
}

// Builds valid JSON of a given depth: 3 levels give "[[[]]]".
std::string NestedArrays(int levels) {
    return std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']');
}

// A bundle whose index is `index` as written, followed by `dataBytes` bytes.
std::vector<std::uint8_t> BundleWithIndex(const std::string& index, std::size_t dataBytes) {
    // The magic, then version 1 as four bytes with the lowest first. The header is valid, so a
    // refusal can only come from the index or the data behind it.
    std::vector<std::uint8_t> bytes = {'T', 'R', 'E', 'L', 'K', 'B', 'N', 'D', 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // Appends the index length lowest byte first: a length of 300 is 0x12c and becomes 44, 1,
        // 0, 0.
        bytes.push_back(static_cast<std::uint8_t>((index.size() >> (8 * i)) & 0xffu));
    }
    // The index goes in unchecked, which lets a test use text that BuildAssetBundle would not
    // write.
    bytes.insert(bytes.end(), index.begin(), index.end());
    bytes.resize(bytes.size() + dataBytes, 'x');
    return bytes;
}

TEST(BundleFormat, BrokenIndexesAreRefusedNamingTheKeyPath) {
    testing::ScratchFolder folder;
    // Every bundle here has one data byte, and the sizes are chosen around it. The repeated path
    // uses sizes 0 and 1, which fit, so the repetition is the only fault; size 2 is one byte too
    // many. The nested case adds 70 arrays to the 3 levels already open (index object, file list,
    // file object), which makes 73 against a limit of 64.
    const struct {
        std::string index;
        const char* message;
    } cases[] = {
        {R"([])", "index: expected an object, got an array"},
        {R"({"files": [{"path": "a", "size": )" + NestedArrays(70) + "}]}",
         "index: nests deeper than 64 levels"},
        {R"({"file": []})", "index: files: missing"},
        {R"({"files": {}})", "index: files: expected an array, got an object"},
        {R"({"files": [{"path": "a", "size": 1}, 7]})",
         "index: files[1]: expected an object, got an integer"},
        {R"({"files": [{"size": 1}]})", "index: files[0].path: missing"},
        {R"({"files": [{"path": null, "size": 1}]})",
         "index: files[0].path: expected a string, got null"},
        {R"({"files": [{"path": "../up", "size": 1}]})",
         "index: files[0].path: expected a safe relative path, got \"../up\""},
        {R"({"files": [{"path": "a", "size": 0}, {"path": "a", "size": 1}]})",
         "index: files[1].path: expected a path not listed before, got \"a\""},
        {R"({"files": [{"path": "a"}]})", "index: files[0].size: missing"},
        {R"({"files": [{"path": "a", "size": -1}]})",
         "index: files[0].size: expected a size in bytes, got -1"},
        {R"({"files": [{"path": "a", "size": 0.5}]})",
         "index: files[0].size: expected a size in bytes, got 0.5"},
        {R"({"files": [{"path": "a", "size": "1"}]})",
         "index: files[0].size: expected a size in bytes, got \"1\""},
        {R"({"files": [{"path": "a", "size": 2}]})",
         "\"a\" (2 bytes) runs past the end of the file"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.index);
        testing::WriteBytes(folder.Path() / "b.bundle", BundleWithIndex(item.index, 1));
        try {
            (void)AssetBundle::Open(folder.Path() / "b.bundle");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidBundle);
            // The whole message is compared, so it must name the bundle by its file name alone,
            // without the scratch folder, which differs between runs.
            EXPECT_EQ(error.what(), fmt::format("bundle b.bundle: {}", item.message));
        }
    }
    // The parser's own words follow the prefix.
    testing::WriteBytes(folder.Path() / "b.bundle", BundleWithIndex(R"({"files": [)", 0));
    try {
        (void)AssetBundle::Open(folder.Path() / "b.bundle");
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& error) {
        EXPECT_THAT(error.what(),
                    ::testing::StartsWith("bundle b.bundle: index: not valid JSON: "));
    }
    // The same writer-side index with the members in another order and an extra key reads.
    testing::WriteBytes(folder.Path() / "b.bundle",
                        BundleWithIndex(R"({"v": 2, "files": [{"size": 1, "path": "a"}]})", 1));
    const AssetBundle bundle = AssetBundle::Open(folder.Path() / "b.bundle");
    // The byte is the filler from BundleWithIndex, so the file's data starts right after the index
    // whatever the member order.
    EXPECT_EQ(bundle.Read("a"), (std::vector<std::uint8_t>{'x'}));
}

TEST(TemplateFormat, ReadsTheTreeWithPosesLayersAndComponents) {
    const std::string text = R"({
      "name": "Root", "layer": "Photosphere", "position": [1, 2, 3], "euler": [0, 90, 0],
      "scale": 2,
      "components": [{"type": "Spin", "enabled": false, "fields": {"speed": 3}}],
      "children": [{"name": "Child", "active": false, "rotation": [0, 0, 0, 2],
                    "scale": [1, 2, 3], "layer": 5}]
    })";
    // The root and the child give their poses in different forms: "euler" against "rotation", and
    // one number against three for "scale".
    const ObjectTemplate parsed = ObjectTemplate::Parse(text, "Root");
    const TemplateNode& root = parsed.Root();
    // The count includes the root.
    EXPECT_EQ(parsed.NodeCount(), 2);
    // A layer is held either as a name or as a number, in the form the template used. std::get
    // throws if the other form is held, so this line and the child's check the form too.
    EXPECT_EQ(std::get<std::string>(root.Layer), "Photosphere");
    EXPECT_EQ(root.Position.z, 3.0f);
    EXPECT_TRUE(SameRotation(root.Rotation, Quaternion::Euler(0, 90, 0)));
    // A single number for "scale" applies to every axis, so y is 2 as well.
    EXPECT_EQ(root.Scale.y, 2.0f);
    ASSERT_EQ(root.Components.size(), 1u);
    EXPECT_FALSE(root.Components[0].Enabled);
    EXPECT_EQ(root.Components[0].Fields["speed"], 3);
    const TemplateNode& child = root.Children.at(0);
    EXPECT_FALSE(child.Active);
    EXPECT_EQ(std::get<int>(child.Layer), 5);
    EXPECT_EQ(child.Rotation.w, 1.0f);  // normalised
    EXPECT_EQ(child.Scale.z, 3.0f);
}

// Lengths must be worked out without overflowing or vanishing, or a valid rotation would turn into
// zeros or be refused as zero.
TEST(TemplateFormat, RotationsOfAnyFiniteSizeAreNormalised) {
    // About 0.7071, the size of each part of a unit quaternion that has two equal parts and two
    // zeros.
    const float half = std::sqrt(0.5f);
    // In the third case a single square, 4e38, is already above the float maximum of about 3.4e38.
    // The true length is 2e19 * sqrt(2), so each part comes out as 1 / sqrt(2). The last case has
    // a length of only 1e-5 and must still count as a rotation, not as zero.
    const struct {
        const char* rotation;
        Quaternion expected;
    } cases[] = {
        {"[0, 0, 0, 2]", Quaternion::Identity()},
        {"[1e20, 0, 0, 0]", {1, 0, 0, 0}},  // the squares overflow a float
        {"[2e19, 2e19, 0, 0]", {half, half, 0, 0}},
        {"[0, 0, -3e38, 3e38]", {0, 0, -half, half}},
        {"[0, 1e-5, 0, 0]", {0, 1, 0, 0}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.rotation);
        // Doubled braces are literal braces to fmt, and the single pair takes the rotation text.
        const ObjectTemplate parsed = ObjectTemplate::Parse(
            fmt::format(R"({{"name": "A", "rotation": {}}})", item.rotation), "Tpl");
        const Quaternion& rotation = parsed.Root().Rotation;
        // The tolerance allows for float rounding in the division by the length.
        EXPECT_NEAR(rotation.x, item.expected.x, 1e-6f);
        EXPECT_NEAR(rotation.y, item.expected.y, 1e-6f);
        EXPECT_NEAR(rotation.z, item.expected.z, 1e-6f);
        EXPECT_NEAR(rotation.w, item.expected.w, 1e-6f);
    }
}

// Puts raw JSON text in as the fields of a component on child B, below the root A. A refusal must
// then name the path "A/B" and components[0].
std::string TemplateWithFields(const std::string& fields) {
    return R"({"name": "A", "children": [{"name": "B", "components": [{"type": "T", "fields": )" +
           fields + "}]}]}";
}

TEST(TemplateFormat, ComponentFieldsNestedTooDeeplyAreRefusedBeforeTheyAreCopied) {
    // The fields object is the first level.
    const int deepest = ObjectTemplate::MaxFieldDepth;
    // The fields object uses up one level, so deepest - 1 arrays inside it land exactly on the
    // limit and are accepted.
    const ObjectTemplate atLimit = ObjectTemplate::Parse(
        TemplateWithFields(R"({"x": )" + NestedArrays(deepest - 1) + "}"), "Tpl");
    EXPECT_TRUE(atLimit.Root().Children.at(0).Components.at(0).Fields["x"].is_array());

    // With as many arrays as the limit, the object around them makes one level too many, the
    // smallest refused depth. The 50,000 levels show that the depth is checked without a recursion
    // that follows the input down, which could use up the stack.
    for (const int levels : {deepest, 50'000}) {
        SCOPED_TRACE(levels);
        try {
            (void)ObjectTemplate::Parse(
                TemplateWithFields(R"({"x": )" + NestedArrays(levels) + "}"), "Tpl");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidTemplate);
            // The message gives the limit and not the depth found, so both inputs expect the same
            // text.
            EXPECT_EQ(error.what(),
                      fmt::format("template Tpl: A/B: components[0].fields: nests arrays and "
                                  "objects deeper than {} levels",
                                  deepest));
        }
    }
}

// The prefix grows as names become known. A root without a usable name has no node path, a fault
// in a child before its name is read is placed under the parent as "A: children[0].name", and
// later faults in that child start with "A/B:".
TEST(TemplateFormat, BrokenTemplatesNameTheNodePathThenTheKeyPath) {
    // Each message is the part after "template Tpl: ", which the loop adds. The texts are raw
    // strings, so their quotes need no escaping.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"([])", "expected an object, got an array"},
        {R"({"components": []})", "name: missing"},
        {R"({"name": ""})", "name: expected a node name, got \"\""},
        {R"({"name": "A", "children": [{"name": "B"}, 3]})",
         "A: children[1]: expected an object, got an integer"},
        {R"({"name": "A", "children": [{"name": 5}]})",
         "A: children[0].name: expected a node name, got an integer"},
        {R"({"name": "A", "children": {}})", "A: children: expected an array, got an object"},
        {R"({"name": "A", "children": [{"name": "B", "position": [1, 2]}]})",
         "A/B: position: expected an array of 3 items, got 2 items"},
        {R"({"name": "A", "active": 1})", "A: active: expected true or false, got an integer"},
        {R"({"name": "A", "layer": 40})", "A: layer: expected an integer from 0 to 31, got 40"},
        {R"({"name": "A", "layer": ""})",
         "A: layer: expected an integer from 0 to 31 or a layer name, got \"\""},
        {R"({"name": "A", "layer": 1.5})",
         "A: layer: expected an integer from 0 to 31 or a layer name, got a number"},
        // A key that is present must hold a value: null is not taken for the default.
        {R"({"name": "A", "tag": null})", "A: tag: expected a string, got null"},
        {R"({"name": "A", "rotation": [0,0,0,1], "euler": [0,0,0]})",
         "A: euler: expected either \"rotation\" or \"euler\", not both"},
        {R"({"name": "A", "rotation": [0, 0, 0, 0]})",
         "A: rotation: expected a quaternion that is not zero, got [0,0,0,0]"},
        {R"({"name": "A", "position": [0, 0, 1e39]})",
         "A: position[2]: expected a finite number within the float range, got 1e+39"},
        {R"({"name": "A", "scale": 1e39})",
         "A: scale: expected a finite number within the float range, got 1e+39"},
        {R"({"name": "A", "scale": [1, -1e39, 1]})",
         "A: scale[1]: expected a finite number within the float range, got -1e+39"},
        {R"({"name": "A", "scale": "big"})",
         "A: scale: expected a number or an array of 3 numbers, got a string"},
        {R"({"name": "A", "euler": [1e39, 0, 0]})",
         "A: euler[0]: expected a finite number within the float range, got 1e+39"},
        {R"({"name": "A", "rotation": [1e39, 0, 0, 1]})",
         "A: rotation[0]: expected a finite number within the float range, got 1e+39"},
        {R"({"name": "A", "components": {"type": "Spin"}})",
         "A: components: expected an array, got an object"},
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "S"}, {}]}]})",
         "A/B: components[1].type: missing"},
        {R"({"name": "A", "components": [{"type": "Spin", "enabled": "no"}]})",
         "A: components[0].enabled: expected true or false, got a string"},
        {R"({"name": "A", "components": [{"type": "Spin", "fields": [1]}]})",
         "A: components[0].fields: expected an object, got an array"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text);
        try {
            (void)ObjectTemplate::Parse(item.text, "Tpl");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidTemplate);
            // Matching the full text also pins the value shown after "got", such as the index of
            // an item or the form 1e+39.
            EXPECT_EQ(error.what(), fmt::format("template Tpl: {}", item.message));
        }
    }
    // Broken JSON is kept apart from the table because the rest of its message is the parser's own
    // wording, so only the start is compared.
    try {
        (void)ObjectTemplate::Parse("{", "Tpl");
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& error) {
        EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidTemplate);
        EXPECT_THAT(error.what(), ::testing::StartsWith("template Tpl: not valid JSON: "));
    }
}

// The first node past a limit is named by its parent's path and its key.
TEST(TemplateFormat, NodesPastTheDepthOrCountLimitAreRefusedAtTheFirstTooMany) {
    // Makes a template with one node per level. For 3 levels it opens the root and two nested
    // children, closes those two with "}]" each, and ends with the root's brace.
    const auto chain = [](int levels) {
        std::string text = R"({"name": "n")";
        // Counting starts at 1 because the root is already the first level.
        for (int i = 1; i < levels; ++i) {
            text += R"(, "children": [{"name": "n")";
        }
        for (int i = 1; i < levels; ++i) {
            text += "}]";
        }
        return text + "}";
    };
    // A chain has one node per level, so a template at the depth limit holds exactly MaxDepth
    // nodes.
    EXPECT_EQ(ObjectTemplate::Parse(chain(ObjectTemplate::MaxDepth), "Deep").NodeCount(),
              ObjectTemplate::MaxDepth);
    // The expected path has MaxDepth names joined by slashes; a limit of 3 would give "n/n/n".
    // That is the deepest node allowed, and the refused one is its children[0].
    std::string parents = "n";
    for (int i = 1; i < ObjectTemplate::MaxDepth; ++i) {
        parents += "/n";
    }
    try {
        (void)ObjectTemplate::Parse(chain(ObjectTemplate::MaxDepth + 1), "Deep");
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& error) {
        EXPECT_EQ(error.Kind(), AssetErrorKind::InvalidTemplate);
        EXPECT_EQ(error.what(),
                  fmt::format("template Deep: {}: children[0]: nodes nest deeper than {} levels",
                              parents, ObjectTemplate::MaxDepth));
    }

    // Makes a root with the given number of children, all on the second level, so the depth limit
    // plays no part in the count test.
    const auto wide = [](int children) {
        std::string text = R"({"name": "W", "children": [)";
        for (int i = 0; i < children; ++i) {
            // The comma goes before every child but the first, since JSON allows none after the
            // last.
            text += i == 0 ? R"({"name": "c"})" : R"(, {"name": "c"})";
        }
        return text + "]}";
    };
    // The root counts as a node too, so MaxNodes - 1 children fill the limit exactly.
    EXPECT_EQ(ObjectTemplate::Parse(wide(ObjectTemplate::MaxNodes - 1), "Wide").NodeCount(),
              ObjectTemplate::MaxNodes);
    try {
        (void)ObjectTemplate::Parse(wide(ObjectTemplate::MaxNodes), "Wide");
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& error) {
        // One more child goes over. With a limit of 10, the root and children 0 to 8 make 10
        // nodes, and children[9] is the first refused, hence the index MaxNodes - 1.
        EXPECT_EQ(error.what(),
                  fmt::format("template Wide: W: children[{}]: more than {} nodes",
                              ObjectTemplate::MaxNodes - 1, ObjectTemplate::MaxNodes));
    }
}

}  // namespace
}  // namespace engine
