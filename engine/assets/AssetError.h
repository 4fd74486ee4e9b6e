#pragma once
// The one error type of the asset folder. Catalogues, bundles, templates and downloads come from
// outside (the pack on disk, the content server), so everything wrong with them ends here, with a
// message that names the entry (its key) or the file, and a kind that callers can branch on.
// Loads never throw it at their callers: operations catch it and report it as their failure.

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

enum class AssetErrorKind {
    InvalidCatalog,    // catalog.json is malformed or breaks a rule (names the entry)
    UnknownKey,        // no entry has this key (or label)
    UnknownSubAsset,   // the sheet has no sprite of that name
    WrongType,         // the entry is of another type than the one asked for
    MissingFile,       // the entry's file is not in the catalogue folder or its bundle
    CorruptFile,       // the file is there but cannot be decoded (names the entry and file)
    InvalidBundle,     // a bundle file that is not a well-formed bundle
    ChecksumMismatch,  // downloaded or cached bytes whose SHA-256 is not the catalogue's
    NotCached,         // content that lives in a bundle that is not downloaded and cannot be
    Download,          // the content server did not deliver (status, transport error)
    InvalidTemplate,   // an object template that breaks the template rules
    Instantiate,       // building the scene objects of a template failed
    Closed,            // the catalogue was destroyed while the operation ran
    Io,                // reading or writing the cache folder failed
};

[[nodiscard]] std::string_view ToString(AssetErrorKind kind);

class AssetError : public std::runtime_error {
public:
    AssetError(AssetErrorKind kind, const std::string& message)
        : std::runtime_error(message), _kind(kind) {}

    [[nodiscard]] AssetErrorKind Kind() const noexcept { return _kind; }

private:
    AssetErrorKind _kind;
};

}  // namespace engine
