#include "engine/assets/Catalog.h"

#include "engine/assets/AssetError.h"
#include "engine/assets/AssetPath.h"
#include "engine/assets/Checksum.h"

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

constexpr size_t MaxKeyLength = 256;

struct AssetTypeName {
    AssetType type;
    std::string_view name;
};
constexpr AssetTypeName TypeNames[] = {
    {AssetType::Texture, "texture"}, {AssetType::SpriteSheet, "spritesheet"},
    {AssetType::Font, "font"},       {AssetType::Template, "template"},
    {AssetType::VideoClip, "video"}, {AssetType::Binary, "binary"},
    {AssetType::Json, "json"},
};

// Builds messages of the form "catalogue <source>: entry 3 (\"Key\"): <problem>".
class Reporter {
public:
    explicit Reporter(const std::string& source) : _source(source) {}
    [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
        throw AssetError(AssetErrorKind::InvalidCatalog,
                         where.empty()
                             ? fmt::format("catalogue {}: {}", _source, problem)
                             : fmt::format("catalogue {}: {}: {}", _source, where, problem));
    }

private:
    const std::string& _source;
};

std::string EntryWhere(size_t index, const std::string& key) {
    return key.empty() ? fmt::format("entry {}", index)
                       : fmt::format("entry {} (\"{}\")", index, key);
}

const Json* Member(const Json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string RequireString(const Json& object, const char* name, const Reporter& report,
                          const std::string& where) {
    const Json* value = Member(object, name);
    if (value == nullptr || !value->is_string()) {
        report.Fail(where, fmt::format("\"{}\" must be a string", name));
    }
    return value->get<std::string>();
}

std::string OptionalString(const Json& object, const char* name, const Reporter& report,
                           const std::string& where) {
    const Json* value = Member(object, name);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (!value->is_string()) {
        report.Fail(where, fmt::format("\"{}\" must be a string", name));
    }
    return value->get<std::string>();
}

int RequireInt(const Json& value, const Reporter& report, const std::string& where,
               const char* what) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > 1'000'000) {
        report.Fail(where, fmt::format("{} must be an integer from 0 to 1000000", what));
    }
    return value.get<int>();
}

float RequireFloat(const Json& value, const Reporter& report, const std::string& where,
                   const char* what) {
    // A double past the float range is finite but would become infinity, which ToJson cannot
    // write back.
    if (!value.is_number() || !std::isfinite(value.get<double>()) ||
        std::fabs(value.get<double>()) > std::numeric_limits<float>::max()) {
        report.Fail(where, fmt::format("{} must be a finite number within the float range", what));
    }
    return static_cast<float>(value.get<double>());
}

SpriteFrame ParseFrame(const Json& item, size_t index, const Reporter& report,
                       const std::string& entryWhere) {
    std::string where = fmt::format("{}: frame {}", entryWhere, index);
    if (!item.is_object()) {
        report.Fail(where, "must be an object");
    }
    SpriteFrame frame;
    frame.Name = RequireString(item, "name", report, where);
    where = fmt::format("{}: frame {} (\"{}\")", entryWhere, index, frame.Name);
    if (frame.Name.empty() || frame.Name.find_first_of("[]") != std::string::npos) {
        report.Fail(where, "the name must be non-empty and contain no '[' or ']'");
    }
    const Json* rect = Member(item, "rect");
    if (rect == nullptr || !rect->is_array() || rect->size() != 4) {
        report.Fail(where, "\"rect\" must be [x, y, width, height]");
    }
    frame.X = RequireInt((*rect)[0], report, where, "rect x");
    frame.Y = RequireInt((*rect)[1], report, where, "rect y");
    frame.Width = RequireInt((*rect)[2], report, where, "rect width");
    frame.Height = RequireInt((*rect)[3], report, where, "rect height");
    if (frame.Width == 0 || frame.Height == 0) {
        report.Fail(where, "the rect is empty");
    }
    if (const Json* pivot = Member(item, "pivot")) {
        if (!pivot->is_array() || pivot->size() != 2) {
            report.Fail(where, "\"pivot\" must be [x, y]");
        }
        frame.Pivot = {RequireFloat((*pivot)[0], report, where, "pivot x"),
                       RequireFloat((*pivot)[1], report, where, "pivot y")};
    }
    if (const Json* border = Member(item, "border")) {
        if (!border->is_array() || border->size() != 4) {
            report.Fail(where, "\"border\" must be [left, bottom, right, top]");
        }
        frame.BorderLeft = RequireInt((*border)[0], report, where, "border left");
        frame.BorderBottom = RequireInt((*border)[1], report, where, "border bottom");
        frame.BorderRight = RequireInt((*border)[2], report, where, "border right");
        frame.BorderTop = RequireInt((*border)[3], report, where, "border top");
        if (frame.BorderLeft < 0 || frame.BorderBottom < 0 || frame.BorderRight < 0 ||
            frame.BorderTop < 0 || frame.BorderLeft + frame.BorderRight > frame.Width ||
            frame.BorderBottom + frame.BorderTop > frame.Height) {
            report.Fail(where, "the border must be at least 0 and fit inside the rect");
        }
    }
    return frame;
}

CatalogEntry ParseEntry(const Json& item, size_t index, const Reporter& report) {
    std::string where = EntryWhere(index, {});
    if (!item.is_object()) {
        report.Fail(where, "must be an object");
    }
    CatalogEntry entry;
    entry.Key = RequireString(item, "key", report, where);
    where = EntryWhere(index, entry.Key);
    const std::string typeName = RequireString(item, "type", report, where);
    const auto type = ParseAssetType(typeName);
    if (!type) {
        report.Fail(where, fmt::format("unknown type \"{}\"", typeName));
    }
    entry.Type = *type;
    entry.File = RequireString(item, "file", report, where);
    entry.Name = OptionalString(item, "name", report, where);
    entry.Bundle = OptionalString(item, "bundle", report, where);
    if (const Json* labels = Member(item, "labels")) {
        if (!labels->is_array()) {
            report.Fail(where, "\"labels\" must be an array of strings");
        }
        for (const auto& label : *labels) {
            if (!label.is_string() || label.get<std::string>().empty()) {
                report.Fail(where, "\"labels\" must hold non-empty strings");
            }
            entry.Labels.push_back(label.get<std::string>());
        }
    }
    if (const Json* ppu = Member(item, "pixelsPerUnit")) {
        entry.PixelsPerUnit = RequireFloat(*ppu, report, where, "\"pixelsPerUnit\"");
    }
    if (const Json* frames = Member(item, "frames")) {
        if (!frames->is_array()) {
            report.Fail(where, "\"frames\" must be an array");
        }
        for (size_t i = 0; i < frames->size(); ++i) {
            entry.Frames.push_back(ParseFrame((*frames)[i], i, report, where));
        }
    }
    return entry;
}

CatalogBundle ParseBundle(const Json& item, size_t index, const Reporter& report) {
    std::string where = fmt::format("bundle {}", index);
    if (!item.is_object()) {
        report.Fail(where, "must be an object");
    }
    CatalogBundle bundle;
    bundle.Name = RequireString(item, "name", report, where);
    where = fmt::format("bundle {} (\"{}\")", index, bundle.Name);
    bundle.File = RequireString(item, "file", report, where);
    bundle.Sha256 = RequireString(item, "sha256", report, where);
    const Json* size = Member(item, "size");
    if (size == nullptr || !size->is_number_unsigned()) {
        report.Fail(where, "\"size\" must be an unsigned integer");
    }
    bundle.Size = size->get<std::uint64_t>();
    return bundle;
}

// The rules shared by Parse and FromParts.
void Check(const std::vector<CatalogBundle>& bundles, std::vector<CatalogEntry>& entries,
           const Reporter& report) {
    std::unordered_set<std::string> bundleNames;
    std::unordered_set<std::string> bundleFiles;
    for (size_t i = 0; i < bundles.size(); ++i) {
        const CatalogBundle& bundle = bundles[i];
        const std::string where = fmt::format("bundle {} (\"{}\")", i, bundle.Name);
        if (bundle.Name.empty()) {
            report.Fail(where, "the name is empty");
        }
        if (!bundleNames.insert(bundle.Name).second) {
            report.Fail(where, "the name is used twice");
        }
        if (!IsSafeFileName(bundle.File)) {
            report.Fail(where, fmt::format("\"{}\" is not a plain file name", bundle.File));
        }
        if (!bundleFiles.insert(bundle.File).second) {
            report.Fail(where, fmt::format("the file \"{}\" is used twice", bundle.File));
        }
        if (!IsSha256Hex(bundle.Sha256)) {
            report.Fail(where, "\"sha256\" must be 64 lower-case hex digits");
        }
    }
    std::unordered_set<std::string> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        CatalogEntry& entry = entries[i];
        const std::string where = EntryWhere(i, entry.Key);
        if (entry.Key.empty() || entry.Key.size() > MaxKeyLength ||
            entry.Key.find_first_of("[]") != std::string::npos) {
            report.Fail(where, "the key must be 1 to 256 characters without '[' or ']'");
        }
        if (!keys.insert(entry.Key).second) {
            report.Fail(where, "the key is used twice");
        }
        if (!IsSafeRelativePath(entry.File)) {
            report.Fail(where,
                        fmt::format("the file \"{}\" is not a safe relative path", entry.File));
        }
        if (!entry.Bundle.empty() && bundleNames.count(entry.Bundle) == 0) {
            report.Fail(where, fmt::format("the bundle \"{}\" is not listed", entry.Bundle));
        }
        if (!(entry.PixelsPerUnit > 0.0f)) {
            report.Fail(where, "\"pixelsPerUnit\" must be above zero");
        }
        if (entry.Type == AssetType::SpriteSheet && entry.Frames.empty()) {
            report.Fail(where, "a sprite sheet needs at least one frame");
        }
        if (entry.Type != AssetType::SpriteSheet && !entry.Frames.empty()) {
            report.Fail(where, "only sprite sheets have frames");
        }
        std::unordered_set<std::string> frameNames;
        for (const auto& frame : entry.Frames) {
            if (!frameNames.insert(frame.Name).second) {
                report.Fail(where, fmt::format("the frame name \"{}\" is used twice", frame.Name));
            }
        }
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

const SpriteFrame* CatalogEntry::FindFrame(std::string_view name) const {
    for (const auto& frame : Frames) {
        if (frame.Name == name) {
            return &frame;
        }
    }
    return nullptr;
}

AssetAddress ParseAddress(std::string_view address) {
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
    if (address.substr(0, open).find(']') != std::string_view::npos) {
        fail("has a ']' without '['");
    }
    if (address.back() != ']' || address.size() - open < 3) {
        fail("must end with a non-empty \"[name]\"");
    }
    const std::string_view sub = address.substr(open + 1, address.size() - open - 2);
    if (sub.find_first_of("[]") != std::string_view::npos) {
        fail("has nested brackets");
    }
    return {std::string(address.substr(0, open)), std::string(sub), true};
}

Catalog Catalog::Parse(std::string_view json, const std::string& source) {
    const Reporter report(source);
    Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded()) {
        // Parse again to have the parser's own account of where the text breaks.
        try {
            [[maybe_unused]] const auto parsed = Json::parse(json);
        } catch (const Json::exception& error) {
            report.Fail({}, fmt::format("not valid JSON ({})", error.what()));
        }
        report.Fail({}, "not valid JSON");
    }
    if (!root.is_object()) {
        report.Fail({}, "the top level must be an object");
    }
    const Json* format = Member(root, "format");
    if (format == nullptr || !format->is_number_integer() ||
        format->get<std::int64_t>() != FormatVersion) {
        report.Fail({}, fmt::format("\"format\" must be {}", FormatVersion));
    }
    Catalog catalog;
    catalog._contentVersion = OptionalString(root, "contentVersion", report, {});
    if (const Json* bundles = Member(root, "bundles")) {
        if (!bundles->is_array()) {
            report.Fail({}, "\"bundles\" must be an array");
        }
        for (size_t i = 0; i < bundles->size(); ++i) {
            catalog._bundles.push_back(ParseBundle((*bundles)[i], i, report));
        }
    }
    const Json* entries = Member(root, "entries");
    if (entries == nullptr || !entries->is_array()) {
        report.Fail({}, "\"entries\" must be an array");
    }
    for (size_t i = 0; i < entries->size(); ++i) {
        catalog._entries.push_back(ParseEntry((*entries)[i], i, report));
    }
    catalog.Index(source);
    return catalog;
}

Catalog Catalog::Load(const std::filesystem::path& file) {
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
    Check(_bundles, _entries, Reporter(source));
    _byKey.clear();
    for (size_t i = 0; i < _entries.size(); ++i) {
        _byKey.emplace(_entries[i].Key, i);
    }
}

std::string Catalog::ToJson() const {
    nlohmann::ordered_json root;
    root["format"] = FormatVersion;
    root["contentVersion"] = _contentVersion;
    nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
    for (const auto& bundle : _bundles) {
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
    auto it = _byKey.find(std::string(key));
    return it == _byKey.end() ? nullptr : &_entries[it->second];
}

const CatalogBundle* Catalog::FindBundle(std::string_view name) const {
    for (const auto& bundle : _bundles) {
        if (bundle.Name == name) {
            return &bundle;
        }
    }
    return nullptr;
}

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
