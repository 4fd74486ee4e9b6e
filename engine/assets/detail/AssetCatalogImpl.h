#pragma once
// Shared by the asset catalogue's files, behind AssetCatalog's private implementation; not part of
// the assets API:
//   AssetCatalog.cpp               construction (the shipped or updated catalogue), files
//   AssetCatalogLoading.cpp        decoding, loads and reference counts
//   AssetCatalogInstantiation.cpp  templates built into game objects
//   AssetCatalogRemote.cpp         bundles, downloads and catalogue updates
// Main thread, except where a function says it runs on a worker.

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Task.h"
#include "engine/base/log.h"
#include "engine/image/Image.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::catalog_detail {

inline const Logger CatalogLog("AssetCatalog");

inline constexpr const char* CatalogFileName = "catalog.json";
inline constexpr const char* CatalogHashFileName = "catalog.hash";
// Beside an updated catalogue in the cache: the hash of the shipped catalogue it replaced.
inline constexpr const char* CatalogSourceFileName = "catalog.source";
inline constexpr const char* CatalogName = "catalog";

std::string ReadTextFile(const std::filesystem::path& file);

std::vector<std::uint8_t> ReadBinaryFile(const std::filesystem::path& file);

// Written beside the target and renamed over it, so that a reader never sees half a file.
void WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

std::span<const std::uint8_t> AsBytes(const std::string& text);

std::string Trim(std::string text);

// What one loaded entry produced. Exactly the member of the entry's type is set.
struct Payload {
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<SpriteSheet> sheet;
    std::shared_ptr<FontAsset> font;
    std::shared_ptr<ObjectTemplate> objectTemplate;
    std::shared_ptr<VideoClip> video;
    std::shared_ptr<BinaryAsset> binary;
    std::shared_ptr<JsonAsset> json;
    // A texture entry seen as one sprite, made on first request.
    std::shared_ptr<Sprite> wholeSprite;
};

using PayloadState = detail::AssetOperationState<std::shared_ptr<Payload>>;

struct Slot {
    int refs = 0;
    std::shared_ptr<Payload> payload;       // while refs > 0
    std::shared_ptr<PayloadState> loading;  // while a load runs
};

// The size and modification time a bundle had when its checksum last passed.
struct VerifiedStamp {
    std::string sha256;
    std::uint64_t size = 0;
    std::filesystem::file_time_type time;
};

// Where the bytes of an entry are.
struct Source {
    std::filesystem::path localFile;   // set for entries of the catalogue folder
    std::filesystem::path bundleFile;  // set for entries in a bundle
    std::string pathInBundle;
    std::string bundleSha256;
};

std::string Describe(const CatalogEntry& entry);

// Worker-side products of decoding, turned into engine objects on the main thread.
struct Decoded {
    Image image;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string familyName;
    std::string styleName;
    int glyphCount = 0;
    std::shared_ptr<ObjectTemplate> objectTemplate;
    std::string text;
    nlohmann::ordered_json json;
    std::filesystem::path clipPath;
    std::uint64_t clipSize = 0;
};

// Reads and decodes on a worker. Throws AssetError without naming the entry (the caller does).
Decoded DecodeOnWorker(const CatalogEntry& entry, const Source& source,
                       const std::filesystem::path& clipsFolder);

// Main-thread side of a load: the engine objects.
std::shared_ptr<Payload> MakePayload(const CatalogEntry& entry, Decoded decoded);

template <typename State>
void FailState(const std::shared_ptr<State>& state, AssetErrorKind kind, std::string message) {
    state->errorKind = kind;
    state->error = std::move(message);
    state->Finish(AssetStatus::Failed);
}

}  // namespace engine::catalog_detail

namespace engine {

struct AssetCatalog::Impl : std::enable_shared_from_this<AssetCatalog::Impl>,
                            detail::AssetOperationOwner {
    AssetCatalogSettings settings;
    IAssetDownloader* downloader = nullptr;
    ComponentRegistry registry;
    Catalog catalog;
    std::string catalogHash;
    std::string shippedHash;
    std::unordered_map<std::string, catalog_detail::Slot> slots;
    std::unordered_map<std::string, std::shared_ptr<detail::AssetOperationState<bool>>> fetches;
    std::unordered_map<std::string, catalog_detail::VerifiedStamp> verified;
    bool closed = false;

    [[nodiscard]] bool RemoteEnabled() const {
        return downloader != nullptr && !settings.RemoteBaseUrl.empty() &&
               !settings.CacheFolder.empty();
    }
    [[nodiscard]] std::filesystem::path BundlePath(const CatalogBundle& bundle) const {
        return settings.CacheFolder / "bundles" / bundle.File;
    }
    [[nodiscard]] std::string RemoteUrl(std::string_view file) const {
        std::string url = settings.RemoteBaseUrl;
        if (!url.empty() && url.back() != '/') {
            url.push_back('/');
        }
        return url + std::string(file);
    }
    void ThrowIfClosed() const {
        if (closed) {
            throw AssetError(AssetErrorKind::Closed, "the asset catalogue was destroyed");
        }
    }

    void ReleaseEntry(const std::string& key) {
        auto it = slots.find(key);
        if (it == slots.end() || it->second.refs <= 0) {
            return;
        }
        if (--it->second.refs == 0) {
            it->second.payload.reset();
            if (!it->second.loading) {
                slots.erase(it);
            }
        }
    }

    void ReleaseHeld(detail::AssetOperationStateBase& state) {
        for (const auto& key : state.heldKeys) {
            ReleaseEntry(key);
        }
        state.heldKeys.clear();
        state.released = true;
    }

    void ReleaseOperation(detail::AssetOperationStateBase& state) override {
        if (state.releaseRequested) {
            catalog_detail::CatalogLog.Warning(
                "An operation was released twice; the second release is ignored");
            return;
        }
        state.releaseRequested = true;
        if (state.status != AssetStatus::Running) {
            ReleaseHeld(state);
        }
    }

    // Finishes a load; a release asked for meanwhile takes effect at once.
    void Complete(detail::AssetOperationStateBase& state) {
        state.Finish(AssetStatus::Succeeded);
        if (state.releaseRequested && !state.released) {
            ReleaseHeld(state);
        }
    }
};

}  // namespace engine

namespace engine::catalog_detail {

using ImplPtr = std::shared_ptr<AssetCatalog::Impl>;

// Makes sure the cached file of `bundle` is present and intact, fetching it when it is not.
// `trustMemo` lets a load skip the hash when the file has not changed since it last passed;
// explicit checks and downloads always hash.
Task<std::filesystem::path> EnsureBundle(ImplPtr impl, CatalogBundle bundle, bool trustMemo);

// One more reference on the entry's payload, loading it first when nobody holds it.
Task<std::shared_ptr<Payload>> AcquireEntry(ImplPtr impl, CatalogEntry entry);

}  // namespace engine::catalog_detail
