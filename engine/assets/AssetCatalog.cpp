// Construction of the catalogue (the shipped one, or the update kept in the cache) and the files
// every part reads and writes.
#include "engine/assets/AssetCatalog.h"

#include "engine/assets/Checksum.h"
#include "engine/assets/detail/AssetCatalogImpl.h"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <sstream>

namespace engine {

using namespace catalog_detail;

namespace catalog_detail {

// Binary mode keeps line endings as they are, so a hash of the returned text is the hash of the
// file's bytes.
std::string ReadTextFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw AssetError(AssetErrorKind::MissingFile,
                         fmt::format("{} cannot be read", file.string()));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> ReadBinaryFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw AssetError(AssetErrorKind::MissingFile,
                         fmt::format("the file {} is missing", file.string()));
    }
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reached when the read comes up short, for example because the file shrank after its size was
    // taken. An empty file is valid and gives an empty vector.
    if (!in && !bytes.empty()) {
        throw AssetError(AssetErrorKind::Io,
                         fmt::format("the file {} cannot be read", file.string()));
    }
    return bytes;
}

// Written beside the target and renamed over it, so that a reader never sees half a file.
void WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    // Tells apart writes within this process, also from several threads; the random part of the
    // name does so between processes.
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw AssetError(
            AssetErrorKind::Io,
            fmt::format("cannot create {}: {}", file.parent_path().string(), error.message()));
    }
    std::random_device random;
    // Extends the target's own path, so both names are in one folder and the rename does not have
    // to cross file systems.
    const std::filesystem::path temporary =
        file.string() + fmt::format(".part-{}-{:08x}", counter.fetch_add(1), random());
    {
        // The inner scope closes the stream before the rename, because Windows generally refuses
        // to rename a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out now, so that a full disk shows up in the check below and not
        // unnoticed at close.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, error);
            throw AssetError(AssetErrorKind::Io, fmt::format("cannot write {}", file.string()));
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw AssetError(AssetErrorKind::Io, fmt::format("cannot write {}", file.string()));
    }
}

// A view, not a copy: the string must outlive the span and stay unchanged meanwhile.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text ends here; going on would call substr with npos and throw. For "abc\n", first is
    // 0 and last is 2, which keeps 3 characters.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Names an entry for messages. An empty Bundle marks a local entry, so the bundle part is left
// out.
std::string Describe(const CatalogEntry& entry) {
    return entry.Bundle.empty()
               ? fmt::format("\"{}\" ({} {})", entry.Key, ToString(entry.Type), entry.File)
               : fmt::format("\"{}\" ({} {} in bundle {})", entry.Key, ToString(entry.Type),
                             entry.File, entry.Bundle);
}

}  // namespace catalog_detail

// --- AssetCatalog ---------------------------------------------------------------------------

AssetCatalog::AssetCatalog(AssetCatalogSettings settings, IAssetDownloader* downloader)
    : _impl(std::make_shared<Impl>()) {
    _impl->settings = std::move(settings);
    _impl->downloader = downloader;
    const std::filesystem::path shippedFile = _impl->settings.CatalogFolder / CatalogFileName;
    std::string shippedText;
    // ReadTextFile reports MissingFile, but the constructor promises InvalidCatalog, so the error
    // is replaced.
    try {
        shippedText = ReadTextFile(shippedFile);
    } catch (const AssetError&) {
        throw AssetError(AssetErrorKind::InvalidCatalog,
                         fmt::format("catalogue {} cannot be read", shippedFile.string()));
    }
    // Taken from the raw text, so any changed byte counts, even one that leaves the parsed
    // catalogue the same.
    _impl->shippedHash = Sha256Hex(shippedText);
    // Not guarded: the shipped catalogue must parse even when a cached update is about to replace
    // it.
    _impl->catalog = Catalog::Parse(shippedText, shippedFile.string());
    _impl->catalogHash = _impl->shippedHash;

    if (!_impl->settings.CacheFolder.empty()) {
        const std::filesystem::path cached = _impl->settings.CacheFolder / CatalogFileName;
        const std::filesystem::path source = _impl->settings.CacheFolder / CatalogSourceFileName;
        std::error_code error;
        // The error_code overload does not throw, so a cache folder that is absent or cannot be
        // queried simply means no update.
        if (std::filesystem::is_regular_file(cached, error)) {
            try {
                // The source file records the hash of the shipped catalogue the update was made
                // over. On a mismatch the update is passed over, but its files stay in the cache.
                if (Trim(ReadTextFile(source)) != _impl->shippedHash) {
                    CatalogLog.Info(
                        "The shipped catalogue changed since the last update; using it");
                } else {
                    const std::string text = ReadTextFile(cached);
                    // If Parse throws, the assignment never happens and the hash below is not
                    // touched, so catalogue and hash both still describe the shipped one. Keep the
                    // hash after this line.
                    _impl->catalog = Catalog::Parse(text, cached.string());
                    _impl->catalogHash = Sha256Hex(text);
                }
            } catch (const AssetError& failure) {
                // Also reached when the source file is missing: a cached update without its origin
                // is not used, and startup goes on with the shipped catalogue.
                CatalogLog.Warning("Ignoring the updated catalogue in the cache: {}",
                                   failure.what());
            }
        }
    }
    // Comes last, so a catalogue whose construction throws is never entered as the current one.
    _current.Enter(this);
}

AssetCatalog::~AssetCatalog() {
    _current.Leave();
    // Set in the shared Impl, not in this object, so running operations that still hold it can
    // read the flag after the destructor has finished.
    _impl->closed = true;
}

AssetCatalog* AssetCatalog::Current() {
    return CurrentInstance<AssetCatalog>::Get();
}

ComponentRegistry& AssetCatalog::Components() {
    return _impl->registry;
}

// A reference into the shared state, not a copy. UpdateCatalogs switches the catalogue in use, so
// look entries up again afterwards.
const Catalog& AssetCatalog::Data() const {
    return _impl->catalog;
}

const AssetCatalogSettings& AssetCatalog::Settings() const {
    return _impl->settings;
}

// Equals the shipped catalogue's hash unless an update is in use.
const std::string& AssetCatalog::CatalogHash() const {
    return _impl->catalogHash;
}

}  // namespace engine
