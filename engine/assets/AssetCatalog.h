#pragma once
// The asset catalogue service: loads assets of a catalogue folder by key, by label and by
// sub-asset address, builds object templates into scene objects, and keeps remote content (bundles
// on a content server) in a local cache folder.
//
//   AssetCatalog catalog({.CatalogFolder = pack, .CacheFolder = cache, .RemoteBaseUrl = url},
//                        &downloader);
//   auto sheet = catalog.LoadAsset<SpriteSheet>("Atlas_Fun_Animals_Icons");
//   auto cat = catalog.LoadAsset<Sprite>("Atlas_Fun_Animals_Stickers[cat_sticker]");
//   auto fonts = catalog.LoadAssets<FontAsset>("UIFonts");          // catalogue order
//   auto box = catalog.Instantiate("TemplateBox", {.Parent = &anchor, .Position = p,
//                                                  .Rotation = r, .WorldSpace = true});
//   catalog.Release(sheet);  catalog.ReleaseInstance(box.Result());
//
// Loading: files are read and decoded on worker threads (images, fonts, JSON, templates); the
// engine objects (textures, sprites, scene objects) are made on the main thread, where every
// operation completes. Each loaded entry is kept once, with a reference count: loads of the same
// entry share it, and it is dropped when the last operation holding it is released (holders of
// the shared_ptr keep their object alive after that). Nothing is uploaded to the GPU here;
// textures upload when first drawn.
//
// Which type a request may take from which entry:
//   Texture2D     texture and spritesheet entries (the whole picture)
//   Sprite        "Sheet[name]" of a spritesheet; a texture entry as one sprite of its size
//   SpriteSheet   spritesheet;   FontAsset  font;   ObjectTemplate  template
//   VideoClip     video;         BinaryAsset  binary;   JsonAsset  json
//
// Remote content: an entry with a "bundle" lives in that bundle, fetched from RemoteBaseUrl +
// bundle file into CacheFolder/bundles and checked against the catalogue's SHA-256 (a download or
// cached file whose checksum is wrong is never used; a corrupted cached file is fetched again).
// Loading such an entry fetches its bundle when it is not cached yet. The content server also
// holds "catalog.json" and "catalog.hash" (the SHA-256 of that catalog.json):
// CheckForCatalogUpdates compares that hash with the catalogue in use, UpdateCatalogs fetches,
// checks and switches to the new catalogue and keeps it in the cache folder, where the next start
// finds it (unless the shipped catalogue changed since).
//
// Failures never throw at the caller: each operation reports them (see AssetOperation.h), naming
// the entry. Only the constructor throws (AssetError) for a catalogue folder that cannot be used.
// Main thread only. The catalogue owns its registry and its cache bookkeeping; scene objects it
// instantiates belong to their scene.
//
// The implementation: AssetCatalog.cpp (construction), AssetCatalogLoading.cpp (decoding, loads,
// reference counts), AssetCatalogInstantiation.cpp (templates into objects), AssetCatalogRemote.cpp
// (bundles, downloads, catalogue updates), sharing engine/assets/detail/AssetCatalogImpl.h.

#include "engine/assets/AssetOperation.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Catalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/IAssetDownloader.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/base/CurrentInstance.h"
#include "engine/base/math.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Handle.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

struct AssetCatalogSettings {
    // Holds catalog.json and the files of local entries.
    std::filesystem::path CatalogFolder;
    // Downloaded bundles, unpacked clips and the updated catalogue. Empty: remote content is off
    // (entries in bundles fail to load with NotCached).
    std::filesystem::path CacheFolder;
    // The content server's folder of bundles, for example "http://127.0.0.1:8080/bundles/".
    // Empty: remote content is off.
    std::string RemoteBaseUrl;
};

// Where an instantiated template goes. Without a pose the template's own root pose is used.
// `WorldSpace` true: the pose (given or the template's) is a world pose, kept under the parent;
// false: it is local to the parent (world when there is no parent).
struct InstantiateParameters {
    // Under `parent` with the template's own pose.
    [[nodiscard]] static InstantiateParameters Under(Transform& parent) {
        InstantiateParameters parameters;
        parameters.Parent = &parent;
        return parameters;
    }

    Transform* Parent = nullptr;
    std::optional<Vector3> Position;
    std::optional<Quaternion> Rotation;
    bool WorldSpace = false;
};

struct DownloadReport {
    int BundlesDownloaded = 0;
    std::uint64_t BytesDownloaded = 0;
    // Bundles found already cached and intact.
    int BundlesAlreadyCached = 0;
};

template <typename T>
inline constexpr bool IsCatalogAssetType =
    std::is_same_v<T, Texture2D> || std::is_same_v<T, Sprite> || std::is_same_v<T, SpriteSheet> ||
    std::is_same_v<T, FontAsset> || std::is_same_v<T, ObjectTemplate> ||
    std::is_same_v<T, VideoClip> || std::is_same_v<T, BinaryAsset> || std::is_same_v<T, JsonAsset>;

class AssetCatalog {
public:
    // Reads the catalogue (the updated one in the cache folder when it is valid and was made over
    // the same shipped catalogue, else CatalogFolder/catalog.json). Throws AssetError
    // (InvalidCatalog) for a missing or malformed catalogue. `downloader` may be null (remote
    // content off); otherwise it must outlive the catalogue.
    explicit AssetCatalog(AssetCatalogSettings settings, IAssetDownloader* downloader = nullptr);
    // Operations still running fail with AssetErrorKind::Closed when they next resume.
    ~AssetCatalog();
    AssetCatalog(const AssetCatalog&) = delete;
    AssetCatalog& operator=(const AssetCatalog&) = delete;

    // The catalogue created last and still alive (the running module has one), or null: for scene
    // components that load by key when they are created, before anything is injected into them.
    [[nodiscard]] static AssetCatalog* Current();

    [[nodiscard]] ComponentRegistry& Components();
    [[nodiscard]] const Catalog& Data() const;
    [[nodiscard]] const AssetCatalogSettings& Settings() const;
    // SHA-256 of the catalogue text in use.
    [[nodiscard]] const std::string& CatalogHash() const;

    // One asset by key or sub-asset address.
    template <typename T>
    [[nodiscard]] AssetOperation<std::shared_ptr<T>> LoadAsset(std::string_view address);
    // Every entry carrying `label` whose type T can be taken from, in catalogue order. Fails when
    // no entry matches, or when one of them fails (naming it; the others are released then).
    template <typename T>
    [[nodiscard]] AssetOperation<std::vector<std::shared_ptr<T>>> LoadAssets(
        std::string_view label);

    // Builds the template's scene objects (see ComponentRegistry.h for the order). The instance
    // holds a reference on the template entry until it is destroyed (by ReleaseInstance or
    // otherwise). Fails when the parent is destroyed before the template is ready.
    [[nodiscard]] AssetOperation<Handle<GameObject>> Instantiate(
        std::string_view key, InstantiateParameters parameters = {});
    // The same, built before it returns: for wiring that needs the object at once (a scene's
    // services created eagerly from a component of a template instance). A template nobody holds
    // yet is read and parsed on the calling thread, so only local entries qualify; one in a
    // bundle must be loaded (held) already. Throws AssetError naming the entry where Instantiate
    // would fail its operation (NotCached for a bundled template not loaded yet).
    Handle<GameObject> InstantiateNow(std::string_view key, InstantiateParameters parameters = {});

    // Gives up what a load holds (a second release of the same operation is ignored with a
    // warning). Releasing an operation still running releases it when it completes.
    template <typename T>
    void Release(const AssetOperation<T>& operation) {
        ReleaseState(operation.StatePointer());
    }
    // The same, into the catalogue that started the operation, found through the operation: for
    // holders that may outlive that catalogue (scene objects outlive the app-wide context) or that
    // do not know which one it was. Nothing happens for an empty handle or for an operation whose
    // catalogue and its tasks are gone.
    template <typename T>
    static void ReleaseToOrigin(const AssetOperation<T>& operation) {
        ReleaseStateToOrigin(operation.StatePointer());
    }
    // Destroys an object made by Instantiate (at the end of the frame). False, with nothing done,
    // for an object that is not an instance of this catalogue.
    bool ReleaseInstance(const Handle<GameObject>& instance);

    // Names are keys or labels (an entry matches a name equal to its key or to one of its
    // labels; a sub-asset address counts as its key). Unknown names fail the operation.
    // True when every entry of the union of the names is available without downloading: local, or
    // in a bundle whose cached file is present and passes its checksum.
    [[nodiscard]] AssetOperation<bool> IsCached(std::vector<std::string> keysOrLabels);
    // Fetches, as one operation, every bundle the union of the names needs that is not cached
    // intact.
    [[nodiscard]] AssetOperation<DownloadReport> DownloadDependencies(
        std::vector<std::string> keysOrLabels);
    // Bytes that DownloadDependencies would fetch now.
    [[nodiscard]] AssetOperation<std::uint64_t> GetDownloadSize(
        std::vector<std::string> keysOrLabels);

    // The catalogues that have an update on the content server: empty, or {"catalog"}.
    [[nodiscard]] AssetOperation<std::vector<std::string>> CheckForCatalogUpdates();
    // Fetches and switches to the content server's catalogue (for the given names, or every one
    // with an update when empty); the result lists the catalogues updated.
    [[nodiscard]] AssetOperation<std::vector<std::string>> UpdateCatalogs(
        std::vector<std::string> catalogs = {});

    // Entries loaded right now (with at least one holder), for diagnostics and tests.
    [[nodiscard]] int LoadedEntryCount() const;
    [[nodiscard]] int ReferenceCount(std::string_view key) const;

    struct Impl;

private:
    void ReleaseState(const std::shared_ptr<detail::AssetOperationStateBase>& state);
    static void ReleaseStateToOrigin(const std::shared_ptr<detail::AssetOperationStateBase>& state);

    std::shared_ptr<Impl> _impl;
    CurrentInstance<AssetCatalog> _current;
};

// The types the catalogue can load (defined in AssetCatalogLoading.cpp); any other T fails to
// compile.
template <typename T>
AssetOperation<std::shared_ptr<T>> AssetCatalog::LoadAsset(std::string_view) {
    static_assert(IsCatalogAssetType<T>, "AssetCatalog cannot load this type");
    return {};
}
template <typename T>
AssetOperation<std::vector<std::shared_ptr<T>>> AssetCatalog::LoadAssets(std::string_view) {
    static_assert(IsCatalogAssetType<T>, "AssetCatalog cannot load this type");
    return {};
}

template <>
AssetOperation<std::shared_ptr<Texture2D>> AssetCatalog::LoadAsset<Texture2D>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<Texture2D>>> AssetCatalog::LoadAssets<Texture2D>(
    std::string_view label);
template <>
AssetOperation<std::shared_ptr<Sprite>> AssetCatalog::LoadAsset<Sprite>(std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<Sprite>>> AssetCatalog::LoadAssets<Sprite>(
    std::string_view label);
template <>
AssetOperation<std::shared_ptr<SpriteSheet>> AssetCatalog::LoadAsset<SpriteSheet>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<SpriteSheet>>> AssetCatalog::LoadAssets<SpriteSheet>(
    std::string_view label);
template <>
AssetOperation<std::shared_ptr<FontAsset>> AssetCatalog::LoadAsset<FontAsset>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<FontAsset>>> AssetCatalog::LoadAssets<FontAsset>(
    std::string_view label);
template <>
AssetOperation<std::shared_ptr<ObjectTemplate>> AssetCatalog::LoadAsset<ObjectTemplate>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<ObjectTemplate>>>
AssetCatalog::LoadAssets<ObjectTemplate>(std::string_view label);
template <>
AssetOperation<std::shared_ptr<VideoClip>> AssetCatalog::LoadAsset<VideoClip>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<VideoClip>>> AssetCatalog::LoadAssets<VideoClip>(
    std::string_view label);
template <>
AssetOperation<std::shared_ptr<BinaryAsset>> AssetCatalog::LoadAsset<BinaryAsset>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<BinaryAsset>>> AssetCatalog::LoadAssets<BinaryAsset>(
    std::string_view label);
template <>
AssetOperation<std::shared_ptr<JsonAsset>> AssetCatalog::LoadAsset<JsonAsset>(
    std::string_view address);
template <>
AssetOperation<std::vector<std::shared_ptr<JsonAsset>>> AssetCatalog::LoadAssets<JsonAsset>(
    std::string_view label);

}  // namespace engine
