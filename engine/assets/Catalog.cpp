/*
 * Turns catalogue JSON, or parts built in code, into a checked Catalog, answers lookups on it and
 * writes it back as JSON. Parse reads the members through JsonReader and FromParts takes them
 * ready-made; both end in Index, which runs Check over bundles and entries before it builds the
 * key map. A breach throws out of these functions, so the caller gets no half-checked catalogue.
 * The lookups return pointers into the catalogue's own vectors, which stay usable only while that
 * catalogue keeps those vectors.
 */
#include "engine/assets/Catalog.h"

#include "engine/assets/AssetError.h"
#include "engine/assets/AssetPath.h"
#include "engine/assets/Checksum.h"
#include "engine/base/JsonReader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_set>

namespace engine {

namespace {

using Json = nlohmann::json;

// Counted in bytes, not in displayed characters. The refusal text in Check spells out 256 itself,
// so the two must change together.
constexpr size_t MaxKeyLength = 256;

struct AssetTypeName {
    AssetType type;
    std::string_view name;
};
// The one table behind ToString, ParseAssetType and the list in KnownTypes. An AssetType without a
// row here would be written as "unknown" by ToJson, and Parse would refuse that text.
constexpr AssetTypeName TypeNames[] = {
    {AssetType::Texture, "texture"}, {AssetType::SpriteSheet, "spritesheet"},
    {AssetType::Font, "font"},       {AssetType::Template, "template"},
    {AssetType::VideoClip, "video"}, {AssetType::Binary, "binary"},
    {AssetType::Json, "json"},
};

// Every refusal reads "catalogue <source>: <key path>: <problem>", as the shared JSON reader
// words it: "catalogue pack/catalog.json: entries[3].frames[0].rect: expected an array of 4
// items, got 3 items".
[[noreturn]] void Fail(const std::string& source, const std::string& where,
                       const std::string& problem) {
    // A problem with the document as a whole has no key path; its segment is then left out, so
    // that the message does not show an empty place between two colons.
    throw AssetError(AssetErrorKind::InvalidCatalog,
                     where.empty() ? fmt::format("catalogue {}: {}", source, problem)
                                   : fmt::format("catalogue {}: {}: {}", source, where, problem));
}

// Writes the text as a JSON string on one line, so quotes and control characters show up escaped
// in a message. The replace handler swaps invalid UTF-8 for a replacement character; the default
// handler would throw its own exception and hide the refusal being worded.
std::string Quoted(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Sizes and positions in pixels.
constexpr int MaxPixels = 1'000'000;

// "\"texture\", \"spritesheet\", ... or \"json\"", as JsonReader::Choice words a choice.
std::string KnownTypes() {
    std::string names;
    const size_t count = std::size(TypeNames);
    for (size_t i = 0; i < count; ++i) {
        // The separator goes before each name but the first. With seven types, i = 1 to 5 give a
        // comma and i = 6 gives " or ".
        names += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
        names += "\"" + std::string(TypeNames[i].name) + "\"";
    }
    return names;
}

// Minimum and maximum length are both `count`, so callers can index the result without checking
// its size. The range of 0 to MaxPixels also keeps the sum of two values far from int overflow,
// which the border test in ReadFrame relies on.
std::vector<int> Pixels(const JsonReader& array, std::size_t count) {
    array.RequireArray(count, count);
    std::vector<int> values;
    for (const JsonReader& item : array.Items()) {
        values.push_back(item.Int(0, MaxPixels));
    }
    return values;
}

SpriteFrame ReadFrame(const JsonReader& item) {
    item.RequireObject();
    SpriteFrame frame;
    const JsonReader name = item.Get("name");
    frame.Name = name.String();
    // ParseAddress splits at brackets, so a sprite with one in its name could not be addressed as
    // "Key[name]".
    if (frame.Name.empty() || frame.Name.find_first_of("[]") != std::string::npos) {
        name.Refuse("a non-empty name without '[' or ']'");
    }
    const JsonReader rect = item.Get("rect");
    const std::vector<int> xywh = Pixels(rect, 4);
    frame.X = xywh[0];
    frame.Y = xywh[1];
    frame.Width = xywh[2];
    frame.Height = xywh[3];
    // Pixels lets 0 through because it is a valid position; for a size it is refused here.
    if (frame.Width == 0 || frame.Height == 0) {
        rect.Fail("expected a rect of a width and height above 0");
    }
    // Without a pivot the frame keeps the centre, 0.5 and 0.5, from SpriteFrame's initialiser.
    if (const auto pivot = item.Find("pivot")) {
        const std::vector<float> xy = pivot->Floats(2);
        frame.Pivot = {xy[0], xy[1]};
    }
    if (const auto border = item.Find("border")) {
        const std::vector<int> lbrt = Pixels(*border, 4);
        frame.BorderLeft = lbrt[0];
        frame.BorderBottom = lbrt[1];
        frame.BorderRight = lbrt[2];
        frame.BorderTop = lbrt[3];
        // Opposite borders may meet but not overlap: in a rect 128 wide, 64 and 64 pass with no
        // middle left, while 64 and 65 make 129 and are refused.
        if (frame.BorderLeft + frame.BorderRight > frame.Width ||
            frame.BorderBottom + frame.BorderTop > frame.Height) {
            border->Fail("expected a border that fits inside the rect");
        }
    }
    return frame;
}

// Covers what one entry can show by itself: required members, value types and frames. Rules that
// need the other entries or the bundle list, such as unique keys, wait for Check.
CatalogEntry ReadEntry(const JsonReader& item) {
    item.RequireObject();
    CatalogEntry entry;
    entry.Key = item.Get("key").String();
    const JsonReader type = item.Get("type");
    const std::optional<AssetType> parsed = ParseAssetType(type.String());
    if (!parsed) {
        type.Refuse(KnownTypes());
    }
    entry.Type = *parsed;
    entry.File = item.Get("file").String();
    // An absent name stays empty until Check fills in the key. An absent bundle stays empty for
    // good, which marks a file of the catalogue folder.
    entry.Name = item.String("name", {});
    entry.Bundle = item.String("bundle", {});
    if (const auto labels = item.Find("labels")) {
        for (const JsonReader& label : labels->RequireArray().Items()) {
            entry.Labels.push_back(label.String());
            if (entry.Labels.back().empty()) {
                label.Refuse("a non-empty string");
            }
        }
    }
    if (const auto ppu = item.Find("pixelsPerUnit")) {
        entry.PixelsPerUnit = ppu->Float();
    }
    if (const auto frames = item.Find("frames")) {
        for (const JsonReader& frame : frames->RequireArray().Items()) {
            entry.Frames.push_back(ReadFrame(frame));
        }
    }
    return entry;
}

CatalogBundle ReadBundle(const JsonReader& item) {
    item.RequireObject();
    CatalogBundle bundle;
    bundle.Name = item.Get("name").String();
    bundle.File = item.Get("file").String();
    bundle.Sha256 = item.Get("sha256").String();
    // The lower bound of 0 comes before the cast, since a negative number would turn into a huge
    // unsigned size.
    bundle.Size = static_cast<std::uint64_t>(item.Get("size").Integer(0));
    return bundle;
}

// Gives the path in the reader's own style, so EntryPath(3, "file") is "entries[3].file" and
// refusals from Check read like those from the JSON reader.
std::string EntryPath(std::size_t index, std::string_view member) {
    return JsonReader::ChildPath(JsonReader::ChildPath("entries", index), member);
}

std::string BundlePath(std::size_t index, std::string_view member) {
    return JsonReader::ChildPath(JsonReader::ChildPath("bundles", index), member);
}

// The rules shared by Parse and FromParts, named by the key path the entry has (or would have)
// in the catalogue's JSON.
void Check(const std::vector<CatalogBundle>& bundles, std::vector<CatalogEntry>& entries,
           const std::string& source) {
    // Bundles are checked before entries because the entry pass looks up its bundle names in this
    // set. Files must be unique as well as names: a bundle's file name is also its name in the
    // cache folder, where two bundles would otherwise claim the same file.
    std::unordered_set<std::string> bundleNames;
    std::unordered_set<std::string> bundleFiles;
    for (size_t i = 0; i < bundles.size(); ++i) {
        const CatalogBundle& bundle = bundles[i];
        if (bundle.Name.empty()) {
            Fail(source, BundlePath(i, "name"), "expected a non-empty name");
        }
        // insert reports false in `second` when the value was already there, so one call both
        // tests and records. Keys, files and frame names below use the same step.
        if (!bundleNames.insert(bundle.Name).second) {
            Fail(source, BundlePath(i, "name"), Quoted(bundle.Name) + " is used twice");
        }
        if (!IsSafeFileName(bundle.File)) {
            Fail(source, BundlePath(i, "file"),
                 "expected a plain file name, got " + Quoted(bundle.File));
        }
        if (!bundleFiles.insert(bundle.File).second) {
            Fail(source, BundlePath(i, "file"), Quoted(bundle.File) + " is used twice");
        }
        if (!IsSha256Hex(bundle.Sha256)) {
            Fail(source, BundlePath(i, "sha256"),
                 "expected 64 lower-case hex digits, got " + Quoted(bundle.Sha256));
        }
    }
    std::unordered_set<std::string> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Taken by non-const reference because the end of the loop may fill in the entry's name.
        CatalogEntry& entry = entries[i];
        if (entry.Key.empty() || entry.Key.size() > MaxKeyLength ||
            entry.Key.find_first_of("[]") != std::string::npos) {
            Fail(source, EntryPath(i, "key"),
                 "expected 1 to 256 characters without '[' or ']', got " + Quoted(entry.Key));
        }
        if (!keys.insert(entry.Key).second) {
            Fail(source, EntryPath(i, "key"), Quoted(entry.Key) + " is used twice");
        }
        if (!IsSafeRelativePath(entry.File)) {
            Fail(source, EntryPath(i, "file"),
                 "expected a safe relative path, got " + Quoted(entry.File));
        }
        if (!entry.Bundle.empty() && bundleNames.count(entry.Bundle) == 0) {
            Fail(source, EntryPath(i, "bundle"),
                 "expected a listed bundle, got " + Quoted(entry.Bundle));
        }
        // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, but so is
        // NaN <= 0.
        if (!(entry.PixelsPerUnit > 0.0f)) {
            Fail(source, EntryPath(i, "pixelsPerUnit"), "expected a number above 0");
        }
        if (entry.Type == AssetType::SpriteSheet && entry.Frames.empty()) {
            Fail(source, EntryPath(i, "frames"), "expected at least one frame for a sprite sheet");
        }
        if (entry.Type != AssetType::SpriteSheet && !entry.Frames.empty()) {
            Fail(source, EntryPath(i, "frames"), "expected none: only sprite sheets have frames");
        }
        // A fresh set for each entry, so two sheets may both have a "cat"; the sheet's key tells
        // them apart in an address. Within one sheet FindFrame returns the first match, and a
        // second frame of that name could not be reached.
        std::unordered_set<std::string> frameNames;
        for (size_t f = 0; f < entry.Frames.size(); ++f) {
            if (!frameNames.insert(entry.Frames[f].Name).second) {
                Fail(
                    source,
                    JsonReader::ChildPath(JsonReader::ChildPath(EntryPath(i, "frames"), f), "name"),
                    Quoted(entry.Frames[f].Name) + " is used twice");
            }
        }
        // From here on readers can use Name without a fallback. ToJson leaves out a name equal to
        // the key, and this step restores it on the next read.
        if (entry.Name.empty()) {
            entry.Name = entry.Key;
        }
    }
}

}  // namespace

std::string_view ToString(AssetType type) {
    for (const auto& item : TypeNames) {
        if (item.type == type) {
            return item.name;
        }
    }
    return "unknown";
}

// The match is exact and case-sensitive: "font" is found, "Font" gives nullopt.
std::optional<AssetType> ParseAssetType(std::string_view text) {
    for (const auto& item : TypeNames) {
        if (item.name == text) {
            return item.type;
        }
    }
    return std::nullopt;
}

bool CatalogEntry::HasLabel(std::string_view label) const {
    for (const auto& own : Labels) {
        if (own == label) {
            return true;
        }
    }
    return false;
}

// The pointer goes into Frames, so it dangles once that vector is changed or the entry is
// destroyed. Null when no frame has the name.
const SpriteFrame* CatalogEntry::FindFrame(std::string_view name) const {
    for (const auto& frame : Frames) {
        if (frame.Name == name) {
            return &frame;
        }
    }
    return nullptr;
}

AssetAddress ParseAddress(std::string_view address) {
    // This lambda always throws, so each check below can assume that the ones before it held.
    auto fail = [&](const char* problem) {
        throw AssetError(AssetErrorKind::UnknownKey,
                         fmt::format("the address \"{}\" {}", address, problem));
    };
    if (address.empty()) {
        fail("is empty");
    }
    const size_t open = address.find('[');
    if (open == std::string_view::npos) {
        if (address.find(']') != std::string_view::npos) {
            fail("has a ']' without '['");
        }
        return {std::string(address), {}, false};
    }
    if (open == 0) {
        fail("has no key before '['");
    }
    // Catches "K]ey[a]": the first '[' is at 4, and the part before it, "K]ey", holds a stray
    // bracket.
    if (address.substr(0, open).find(']') != std::string_view::npos) {
        fail("has a ']' without '['");
    }
    // From '[' to the end there must be at least three characters: "Key[a]" has 6 - 3 = 3 and
    // passes, "Key[]" has 5 - 3 = 2 and fails. "Key[a]b" fails on its last character.
    if (address.back() != ']' || address.size() - open < 3) {
        fail("must end with a non-empty \"[name]\"");
    }
    // Drops the two brackets: for "Sheet[cat]", size 10 and open 5, the length is 10 - 5 - 2 = 3,
    // which gives "cat".
    const std::string_view sub = address.substr(open + 1, address.size() - open - 2);
    if (sub.find_first_of("[]") != std::string_view::npos) {
        fail("has nested brackets");
    }
    return {std::string(address.substr(0, open)), std::string(sub), true};
}

Catalog Catalog::Parse(std::string_view json, const std::string& source) {
    Catalog catalog;
    // The reader's errors know the key path but not the catalogue, so they are caught here and
    // thrown again through Fail with the source added. Index stays outside the block because Check
    // already throws in that form.
    try {
        const Json document = JsonReader::Parse(json);
        const JsonReader root(document);
        root.RequireObject();
        // Read ahead of the other members, so a catalogue of another format is refused for its
        // format and not for some member that differs.
        const JsonReader format = root.Get("format");
        if (format.Integer() != FormatVersion) {
            format.Refuse(fmt::format("{}", FormatVersion));
        }
        catalog._contentVersion = root.String("contentVersion", {});
        if (const auto bundles = root.Find("bundles")) {
            for (const JsonReader& bundle : bundles->RequireArray().Items()) {
                catalog._bundles.push_back(ReadBundle(bundle));
            }
        }
        // Unlike "bundles", this member is required, though its array may be empty.
        for (const JsonReader& entry : root.Get("entries").RequireArray().Items()) {
            catalog._entries.push_back(ReadEntry(entry));
        }
    } catch (const JsonReadError& error) {
        Fail(source, error.Path(), error.Problem());
    }
    catalog.Index(source);
    return catalog;
}

Catalog Catalog::Load(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk, without newline translation on Windows. A
    // file that cannot be opened is reported as InvalidCatalog, the same kind as one with bad
    // contents.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw AssetError(AssetErrorKind::InvalidCatalog,
                         fmt::format("catalogue {} cannot be read", file.string()));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file.string());
}

Catalog Catalog::FromParts(std::string contentVersion, std::vector<CatalogBundle> bundles,
                           std::vector<CatalogEntry> entries, const std::string& source) {
    Catalog catalog;
    catalog._contentVersion = std::move(contentVersion);
    catalog._bundles = std::move(bundles);
    catalog._entries = std::move(entries);
    catalog.Index(source);
    return catalog;
}

void Catalog::Index(const std::string& source) {
    // Must come before the map is built: emplace keeps the first of two equal keys and drops the
    // second without a word, so uniqueness has to be settled by then.
    Check(_bundles, _entries, source);
    _byKey.clear();
    for (size_t i = 0; i < _entries.size(); ++i) {
        // Stores positions, not pointers, so the map still fits the entries after a Catalog is
        // copied or moved.
        _byKey.emplace(_entries[i].Key, i);
    }
}

std::string Catalog::ToJson() const {
    // The ordered type writes members in the order they are set here; plain nlohmann::json would
    // sort them by name.
    nlohmann::ordered_json root;
    root["format"] = FormatVersion;
    root["contentVersion"] = _contentVersion;
    nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
    for (const auto& bundle : _bundles) {
        // The library makes an object of a braced list whose items are all pairs starting with a
        // string. Lists of numbers, such as rect and pivot below, become arrays.
        bundles.push_back({{"name", bundle.Name},
                           {"file", bundle.File},
                           {"size", bundle.Size},
                           {"sha256", bundle.Sha256}});
    }
    root["bundles"] = bundles;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& entry : _entries) {
        nlohmann::ordered_json item;
        item["key"] = entry.Key;
        item["type"] = std::string(ToString(entry.Type));
        if (entry.Name != entry.Key) {
            item["name"] = entry.Name;
        }
        item["file"] = entry.File;
        if (!entry.Bundle.empty()) {
            item["bundle"] = entry.Bundle;
        }
        item["labels"] = entry.Labels;
        // Omitted only at CatalogEntry's initial value, which Parse restores when the member is
        // absent. The two 100s must stay equal, or a written catalogue would read back with
        // another scale.
        if (entry.PixelsPerUnit != 100.0f) {
            item["pixelsPerUnit"] = entry.PixelsPerUnit;
        }
        if (!entry.Frames.empty()) {
            nlohmann::ordered_json frames = nlohmann::ordered_json::array();
            for (const auto& frame : entry.Frames) {
                nlohmann::ordered_json written = {
                    {"name", frame.Name},
                    {"rect", {frame.X, frame.Y, frame.Width, frame.Height}},
                    {"pivot", {frame.Pivot.x, frame.Pivot.y}}};
                // One non-zero side is enough to write all four, in the order ReadFrame expects.
                // With none written, the frame reads back with zero borders.
                if (frame.BorderLeft != 0 || frame.BorderBottom != 0 || frame.BorderRight != 0 ||
                    frame.BorderTop != 0) {
                    written["border"] = {frame.BorderLeft, frame.BorderBottom, frame.BorderRight,
                                         frame.BorderTop};
                }
                frames.push_back(written);
            }
            item["frames"] = frames;
        }
        entries.push_back(item);
    }
    root["entries"] = entries;
    return root.dump(2) + "\n";
}

const CatalogEntry* Catalog::Find(std::string_view key) const {
    // The map is keyed by std::string, so the view is copied into one for the lookup.
    auto it = _byKey.find(std::string(key));
    return it == _byKey.end() ? nullptr : &_entries[it->second];
}

// Scans the list instead of using a map; Check has made bundle names unique, so the first match is
// the only one.
const CatalogBundle* Catalog::FindBundle(std::string_view name) const {
    for (const auto& bundle : _bundles) {
        if (bundle.Name == name) {
            return &bundle;
        }
    }
    return nullptr;
}

// A label that no entry carries gives an empty list, not an error. The pointers go into _entries
// and share its lifetime.
std::vector<const CatalogEntry*> Catalog::WithLabel(std::string_view label) const {
    std::vector<const CatalogEntry*> out;
    for (const auto& entry : _entries) {
        if (entry.HasLabel(label)) {
            out.push_back(&entry);
        }
    }
    return out;
}

}  // namespace engine
