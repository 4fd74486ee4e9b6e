// Fuzzes the catalogue reader and the asset address parser. A bad catalogue must fail with
// AssetError (InvalidCatalog) and nothing else; a catalogue that reads keeps its rules (unique
// safe keys, safe files, listed bundles, frames only on sheets) and its JSON form reads back to
// the same catalogue. An address either fails with AssetError (UnknownKey) or splits into a key
// and sub-name that make up the address again.
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetPath.h"
#include "engine/assets/Catalog.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using engine::AssetError;
using engine::AssetErrorKind;
using engine::Catalog;

// Passed to both parses in FuzzCatalog, so the first and second reading differ only in their text.
const std::string Source = "fuzz/catalog.json";

// Takes a catalogue that parsed and checks it through its own lookups. FuzzCatalog calls this
// outside its try blocks, so an AssetError thrown by ParseAddress here ends the run instead of
// passing for an ordinary refusal.
void CheckRules(const Catalog& catalog) {
    for (const engine::CatalogBundle& bundle : catalog.Bundles()) {
        fuzz::Check(!bundle.Name.empty() && engine::IsSafeFileName(bundle.File),
                    "a bundle is named and has a plain file name", bundle.File);
        // Compares addresses, not names: of two bundles with the same name the lookup can return
        // only one, so the other fails. Keys and frame names below are tested the same way.
        fuzz::Check(catalog.FindBundle(bundle.Name) == &bundle, "bundle names are unique");
    }
    for (const engine::CatalogEntry& entry : catalog.Entries()) {
        fuzz::Check(catalog.Find(entry.Key) == &entry, "keys are unique and found", entry.Key);
        fuzz::Check(engine::IsSafeRelativePath(entry.File), "files are safe relative paths",
                    entry.File);
        fuzz::Check(!entry.Name.empty(), "every entry has a name");
        // An entry may name no bundle at all; only a non-empty name has to be found in the list.
        fuzz::Check(entry.Bundle.empty() || catalog.FindBundle(entry.Bundle) != nullptr,
                    "an entry's bundle is listed");
        fuzz::Check(std::isfinite(entry.PixelsPerUnit) && entry.PixelsPerUnit > 0.0f,
                    "pixels per unit is a finite number above zero");
        // Compares two truth values, so it fails both ways: a sheet with no frames gives true
        // against false, and another type with frames gives false against true.
        fuzz::Check((entry.Type == engine::AssetType::SpriteSheet) == !entry.Frames.empty(),
                    "sprite sheets and only they have frames");
        for (const engine::SpriteFrame& frame : entry.Frames) {
            fuzz::Check(entry.FindFrame(frame.Name) == &frame, "frame names are unique");
            fuzz::Check(frame.Width > 0 && frame.Height > 0 && frame.X >= 0 && frame.Y >= 0,
                        "a frame is a non-empty rectangle");
            fuzz::Check(std::isfinite(frame.Pivot.x) && std::isfinite(frame.Pivot.y),
                        "a pivot is finite");
            // The sprite is reachable through its address.
            const engine::AssetAddress address =
                engine::ParseAddress(entry.Key + "[" + frame.Name + "]");
            fuzz::Check(address.Key == entry.Key && address.SubName == frame.Name,
                        "a sprite's address names its sheet and itself");
        }
        for (const std::string& label : entry.Labels) {
            // Looks for this very entry among those the label returns; another entry with equal
            // contents does not count.
            bool listed = false;
            for (const engine::CatalogEntry* labelled : catalog.WithLabel(label)) {
                listed = listed || labelled == &entry;
            }
            fuzz::Check(listed, "an entry is found by each of its labels", label);
        }
    }
}

// The optionals let a catalogue built inside a try block be used after it. Only AssetError is
// caught, so any other exception escapes and stops the fuzzer.
void FuzzCatalog(std::string_view text) {
    std::optional<Catalog> catalog;
    try {
        catalog = Catalog::Parse(text, Source);
    } catch (const AssetError& error) {
        fuzz::Check(error.Kind() == AssetErrorKind::InvalidCatalog,
                    "a bad catalogue is InvalidCatalog", error.what());
        return;
    }
    CheckRules(*catalog);
    const std::string written = catalog->ToJson();
    std::optional<Catalog> again;
    try {
        again = Catalog::Parse(written, Source);
    } catch (const AssetError& error) {
        // The optional is still empty here and is dereferenced next, so this relies on Violation
        // not returning.
        fuzz::Violation("a catalogue that reads, written, reads again",
                        std::string(error.what()) + "\n" + written);
    }
    // Compares the second writing with the first, not with the input, whose spacing or order may
    // differ from what ToJson writes.
    fuzz::Check(again->ToJson() == written, "a catalogue that reads, written, reads as itself",
                written);
}

void FuzzAddress(std::string_view text) {
    engine::AssetAddress address;
    try {
        address = engine::ParseAddress(text);
    } catch (const AssetError& error) {
        fuzz::Check(error.Kind() == AssetErrorKind::UnknownKey, "a bad address is UnknownKey",
                    error.what());
        return;
    }
    // Empty text can pass only by being refused above, since an accepted address needs a key.
    fuzz::Check(!address.Key.empty() && address.Key.find_first_of("[]") == std::string::npos,
                "an address has a key without brackets");
    fuzz::Check(!address.HasSubName || (!address.SubName.empty() &&
                                        address.SubName.find_first_of("[]") == std::string::npos),
                "a sub-name is non-empty and without brackets");
    // Brackets return only with a sub-name: "hero[idle]" splits into "hero" and "idle" and is
    // joined again, while "hero[]" read as plain "hero" would fail the comparison.
    const std::string rebuilt =
        address.HasSubName ? address.Key + "[" + address.SubName + "]" : address.Key;
    fuzz::Check(rebuilt == text, "an address is its key and sub-name");
}

}  // namespace

// Both parsers see every input. Without a newline, find gives npos and substr keeps the whole text
// as the address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FuzzCatalog(text);
    // Addresses are short; the first line is enough of one.
    FuzzAddress(text.substr(0, text.find('\n')));
    return 0;
}
