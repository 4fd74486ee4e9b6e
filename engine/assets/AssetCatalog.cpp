#include "engine/assets/AssetCatalog.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetPath.h"
#include "engine/assets/Checksum.h"
#include "engine/assets/TemplateInstance.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {

const Logger CatalogLog("AssetCatalog");

constexpr const char* CatalogFileName = "catalog.json";
constexpr const char* CatalogHashFileName = "catalog.hash";
// Beside an updated catalogue in the cache: the hash of the shipped catalogue it replaced.
constexpr const char* CatalogSourceFileName = "catalog.source";
constexpr const char* CatalogName = "catalog";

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
    if (!in && !bytes.empty()) {
        throw AssetError(AssetErrorKind::Io,
                         fmt::format("the file {} cannot be read", file.string()));
    }
    return bytes;
}

// Written beside the target and renamed over it, so that a reader never sees half a file.
void WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw AssetError(
            AssetErrorKind::Io,
            fmt::format("cannot create {}: {}", file.parent_path().string(), error.message()));
    }
    std::random_device random;
    const std::filesystem::path temporary =
        file.string() + fmt::format(".part-{}-{:08x}", counter.fetch_add(1), random());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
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

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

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

struct FileCheck {
    bool exists = false;
    bool intact = false;
    std::uint64_t size = 0;
    std::filesystem::file_time_type time;
};

// Worker side: whether `file` holds exactly the bytes with `sha256`.
FileCheck CheckFile(const std::filesystem::path& file, std::uint64_t expectedSize,
                    const std::string& sha256, const VerifiedStamp* memo) {
    FileCheck check;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return check;
    }
    check.exists = true;
    check.size = std::filesystem::file_size(file, error);
    check.time = std::filesystem::last_write_time(file, error);
    if (error || check.size != expectedSize) {
        return check;
    }
    if (memo != nullptr && memo->sha256 == sha256 && memo->size == check.size &&
        memo->time == check.time) {
        check.intact = true;
        return check;
    }
    try {
        check.intact = Sha256HexOfFile(file) == sha256;
    } catch (const AssetError&) {
        check.intact = false;
    }
    return check;
}

// Where the bytes of an entry are.
struct Source {
    std::filesystem::path localFile;   // set for entries of the catalogue folder
    std::filesystem::path bundleFile;  // set for entries in a bundle
    std::string pathInBundle;
    std::string bundleSha256;
};

std::vector<std::uint8_t> ReadSource(const Source& source) {
    if (!source.localFile.empty()) {
        return ReadBinaryFile(source.localFile);
    }
    return AssetBundle::Open(source.bundleFile).Read(source.pathInBundle);
}

std::string Describe(const CatalogEntry& entry) {
    return entry.Bundle.empty()
               ? fmt::format("\"{}\" ({} {})", entry.Key, ToString(entry.Type), entry.File)
               : fmt::format("\"{}\" ({} {} in bundle {})", entry.Key, ToString(entry.Type),
                             entry.File, entry.Bundle);
}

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

void CheckFont(const std::vector<std::uint8_t>& bytes, Decoded& out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        throw AssetError(AssetErrorKind::Io, "FreeType cannot start");
    }
    FT_Face face = nullptr;
    const FT_Error error =
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    if (error != 0) {
        FT_Done_FreeType(library);
        throw AssetError(AssetErrorKind::CorruptFile,
                         fmt::format("not a font FreeType can open (error {})", error));
    }
    out.familyName = face->family_name != nullptr ? face->family_name : "";
    out.styleName = face->style_name != nullptr ? face->style_name : "";
    out.glyphCount = static_cast<int>(face->num_glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Reads and decodes on a worker. Throws AssetError without naming the entry (the caller does).
Decoded DecodeOnWorker(const CatalogEntry& entry, const Source& source,
                       const std::filesystem::path& clipsFolder) {
    Decoded out;
    if (entry.Type == AssetType::VideoClip) {
        if (!source.localFile.empty()) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(source.localFile, error)) {
                throw AssetError(AssetErrorKind::MissingFile,
                                 fmt::format("the file {} is missing", source.localFile.string()));
            }
            out.clipPath = source.localFile;
            out.clipSize = std::filesystem::file_size(source.localFile, error);
            return out;
        }
        // Players open files, so a clip inside a bundle is unpacked once per bundle version.
        const AssetBundle bundle = AssetBundle::Open(source.bundleFile);
        const BundleFileInfo* info = bundle.Find(source.pathInBundle);
        if (info == nullptr) {
            throw AssetError(
                AssetErrorKind::MissingFile,
                fmt::format("bundle {} holds no file {}", source.bundleFile.filename().string(),
                            source.pathInBundle));
        }
        const std::filesystem::path target =
            clipsFolder / source.bundleSha256.substr(0, 16) / source.pathInBundle;
        std::error_code error;
        if (!(std::filesystem::is_regular_file(target, error) &&
              std::filesystem::file_size(target, error) == info->Size)) {
            const auto bytes = bundle.Read(source.pathInBundle);
            WriteFileAtomically(target, bytes);
        }
        out.clipPath = target;
        out.clipSize = info->Size;
        return out;
    }

    std::vector<std::uint8_t> bytes = ReadSource(source);
    switch (entry.Type) {
        case AssetType::Texture:
        case AssetType::SpriteSheet: {
            try {
                out.image = DecodeImage(bytes);
            } catch (const ImageError& error) {
                throw AssetError(AssetErrorKind::CorruptFile,
                                 fmt::format("the picture cannot be decoded: {}", error.what()));
            }
            for (const auto& frame : entry.Frames) {
                if (frame.X + frame.Width > out.image.Width() ||
                    frame.Y + frame.Height > out.image.Height()) {
                    throw AssetError(
                        AssetErrorKind::CorruptFile,
                        fmt::format("frame \"{}\" ({}, {}, {} x {}) lies outside the {} x {} "
                                    "picture",
                                    frame.Name, frame.X, frame.Y, frame.Width, frame.Height,
                                    out.image.Width(), out.image.Height()));
                }
            }
            break;
        }
        case AssetType::Font:
            CheckFont(bytes, out);
            out.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
            break;
        case AssetType::Template: {
            const std::string text(bytes.begin(), bytes.end());
            out.objectTemplate =
                std::make_shared<ObjectTemplate>(ObjectTemplate::Parse(text, entry.Key));
            break;
        }
        case AssetType::Json: {
            out.text.assign(bytes.begin(), bytes.end());
            out.json = nlohmann::ordered_json::parse(out.text, nullptr, false);
            if (out.json.is_discarded()) {
                std::string detail;
                try {
                    [[maybe_unused]] const auto parsed = nlohmann::ordered_json::parse(out.text);
                } catch (const std::exception& error) {
                    detail = error.what();
                }
                throw AssetError(AssetErrorKind::CorruptFile,
                                 fmt::format("not valid JSON ({})", detail));
            }
            break;
        }
        case AssetType::Binary:
            out.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
            break;
        case AssetType::VideoClip:
            break;
    }
    return out;
}

// Main-thread side of a load: the engine objects.
std::shared_ptr<Payload> MakePayload(const CatalogEntry& entry, Decoded decoded) {
    auto payload = std::make_shared<Payload>();
    switch (entry.Type) {
        case AssetType::Texture:
            payload->texture = Texture2D::FromImage(std::move(decoded.image));
            payload->texture->SetName(entry.Name);
            break;
        case AssetType::SpriteSheet: {
            auto texture = Texture2D::FromImage(std::move(decoded.image));
            texture->SetName(entry.Name);
            std::vector<std::shared_ptr<Sprite>> sprites;
            sprites.reserve(entry.Frames.size());
            for (const auto& frame : entry.Frames) {
                auto sprite = Sprite::Create(
                    texture,
                    Rect(static_cast<float>(frame.X), static_cast<float>(frame.Y),
                         static_cast<float>(frame.Width), static_cast<float>(frame.Height)),
                    frame.Pivot, entry.PixelsPerUnit);
                sprite->SetName(frame.Name);
                sprite->SetBorder(
                    {static_cast<float>(frame.BorderLeft), static_cast<float>(frame.BorderBottom),
                     static_cast<float>(frame.BorderRight), static_cast<float>(frame.BorderTop)});
                sprites.push_back(std::move(sprite));
            }
            payload->sheet =
                std::make_shared<SpriteSheet>(entry.Name, std::move(texture), std::move(sprites));
            break;
        }
        case AssetType::Font:
            payload->font =
                std::make_shared<FontAsset>(entry.Name, decoded.familyName, decoded.styleName,
                                            decoded.glyphCount, std::move(decoded.bytes));
            break;
        case AssetType::Template:
            payload->objectTemplate = std::move(decoded.objectTemplate);
            break;
        case AssetType::VideoClip:
            payload->video =
                std::make_shared<VideoClip>(entry.Name, decoded.clipPath, decoded.clipSize);
            break;
        case AssetType::Binary:
            payload->binary = std::make_shared<BinaryAsset>(entry.Name, *decoded.bytes);
            break;
        case AssetType::Json:
            payload->json = std::make_shared<JsonAsset>(entry.Name, std::move(decoded.text),
                                                        std::move(decoded.json));
            break;
    }
    return payload;
}

// Which entries a requested type may come from, and how to take it out of a payload.
template <typename T>
struct Request;

template <>
struct Request<Texture2D> {
    static constexpr const char* Name = "Texture2D";
    static bool Accepts(AssetType type) {
        return type == AssetType::Texture || type == AssetType::SpriteSheet;
    }
    static std::vector<std::shared_ptr<Texture2D>> All(Payload& payload, const CatalogEntry&) {
        return {payload.texture ? payload.texture : payload.sheet->GetTexture()};
    }
};

template <>
struct Request<Sprite> {
    static constexpr const char* Name = "Sprite";
    static bool Accepts(AssetType type) {
        return type == AssetType::Texture || type == AssetType::SpriteSheet;
    }
    static std::shared_ptr<Sprite> Whole(Payload& payload, const CatalogEntry& entry) {
        if (!payload.wholeSprite) {
            const auto& texture = payload.texture;
            payload.wholeSprite = Sprite::Create(texture,
                                                 Rect(0, 0, static_cast<float>(texture->Width()),
                                                      static_cast<float>(texture->Height())),
                                                 {0.5f, 0.5f}, entry.PixelsPerUnit);
            payload.wholeSprite->SetName(entry.Name);
        }
        return payload.wholeSprite;
    }
    static std::vector<std::shared_ptr<Sprite>> All(Payload& payload, const CatalogEntry& entry) {
        if (payload.sheet) {
            return payload.sheet->Sprites();
        }
        return {Whole(payload, entry)};
    }
};

// Types that come from exactly one entry type, held in one payload member.
template <typename T, AssetType Type, std::shared_ptr<T> Payload::*Member>
struct SingleTypeRequest {
    static bool Accepts(AssetType type) { return type == Type; }
    static std::vector<std::shared_ptr<T>> All(Payload& payload, const CatalogEntry&) {
        return {payload.*Member};
    }
};

template <>
struct Request<SpriteSheet>
    : SingleTypeRequest<SpriteSheet, AssetType::SpriteSheet, &Payload::sheet> {
    static constexpr const char* Name = "SpriteSheet";
};
template <>
struct Request<FontAsset> : SingleTypeRequest<FontAsset, AssetType::Font, &Payload::font> {
    static constexpr const char* Name = "FontAsset";
};
template <>
struct Request<ObjectTemplate>
    : SingleTypeRequest<ObjectTemplate, AssetType::Template, &Payload::objectTemplate> {
    static constexpr const char* Name = "ObjectTemplate";
};
template <>
struct Request<VideoClip> : SingleTypeRequest<VideoClip, AssetType::VideoClip, &Payload::video> {
    static constexpr const char* Name = "VideoClip";
};
template <>
struct Request<BinaryAsset> : SingleTypeRequest<BinaryAsset, AssetType::Binary, &Payload::binary> {
    static constexpr const char* Name = "BinaryAsset";
};
template <>
struct Request<JsonAsset> : SingleTypeRequest<JsonAsset, AssetType::Json, &Payload::json> {
    static constexpr const char* Name = "JsonAsset";
};

template <typename State>
void FailState(const std::shared_ptr<State>& state, AssetErrorKind kind, std::string message) {
    state->errorKind = kind;
    state->error = std::move(message);
    state->Finish(AssetStatus::Failed);
}

}  // namespace

struct AssetCatalog::Impl : std::enable_shared_from_this<AssetCatalog::Impl>,
                            detail::AssetOperationOwner {
    AssetCatalogSettings settings;
    IAssetDownloader* downloader = nullptr;
    ComponentRegistry registry;
    Catalog catalog;
    std::string catalogHash;
    std::string shippedHash;
    std::unordered_map<std::string, Slot> slots;
    std::unordered_map<std::string, std::shared_ptr<detail::AssetOperationState<bool>>> fetches;
    std::unordered_map<std::string, VerifiedStamp> verified;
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
            CatalogLog.Warning("An operation was released twice; the second release is ignored");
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

namespace {

using ImplPtr = std::shared_ptr<AssetCatalog::Impl>;

// Makes sure the cached file of `bundle` is present and intact, fetching it when it is not.
// `trustMemo` lets a load skip the hash when the file has not changed since it last passed;
// explicit checks and downloads always hash.
Task<std::filesystem::path> EnsureBundle(ImplPtr impl, CatalogBundle bundle, bool trustMemo) {
    const std::filesystem::path path = impl->BundlePath(bundle);
    const VerifiedStamp* memo = nullptr;
    VerifiedStamp memoCopy;
    if (trustMemo) {
        if (auto it = impl->verified.find(bundle.File); it != impl->verified.end()) {
            memoCopy = it->second;
            memo = &memoCopy;
        }
    }
    auto checkJob = [path, size = bundle.Size, sha = bundle.Sha256, memo] {
        return CheckFile(path, size, sha, memo);
    };
    Task<FileCheck> checking = RunOnWorker(std::move(checkJob));
    const FileCheck check = co_await std::move(checking);
    impl->ThrowIfClosed();
    if (check.intact) {
        impl->verified[bundle.File] = {bundle.Sha256, check.size, check.time};
        co_return path;
    }
    impl->verified.erase(bundle.File);
    if (!impl->RemoteEnabled()) {
        throw AssetError(AssetErrorKind::NotCached,
                         fmt::format("bundle {} is not cached{} and remote content is off",
                                     bundle.Name, check.exists ? " intact" : ""));
    }
    if (check.exists) {
        CatalogLog.Warning("Cached bundle {} failed its checksum; fetching it again", bundle.File);
    }

    // One fetch per bundle at a time; later askers wait for it.
    if (auto it = impl->fetches.find(bundle.File); it != impl->fetches.end()) {
        AssetOperation<bool> running(it->second);
        const AssetOperation<bool> done = co_await running;
        impl->ThrowIfClosed();
        if (!done.Succeeded()) {
            throw AssetError(done.ErrorKind().value_or(AssetErrorKind::Download), done.Error());
        }
        co_return path;
    }
    auto fetch = std::make_shared<detail::AssetOperationState<bool>>();
    impl->fetches[bundle.File] = fetch;
    std::string failure;
    AssetErrorKind failureKind = AssetErrorKind::Download;
    try {
        const std::string url = impl->RemoteUrl(bundle.File);
        Task<AssetDownload> downloading = impl->downloader->Download(url);
        AssetDownload download = co_await std::move(downloading);
        impl->ThrowIfClosed();
        if (!download.Ok) {
            throw AssetError(
                AssetErrorKind::Download,
                fmt::format("bundle {} from {}: {}", bundle.Name, url, download.Error));
        }
        auto storeJob = [path, body = std::move(download.Body), bundle, url] {
            const std::string sha = Sha256Hex(body);
            if (sha != bundle.Sha256 || body.size() != bundle.Size) {
                throw AssetError(
                    AssetErrorKind::ChecksumMismatch,
                    fmt::format("bundle {} from {}: {} bytes with SHA-256 {}, the "
                                "catalogue expects {} bytes with {}",
                                bundle.Name, url, body.size(), sha, bundle.Size, bundle.Sha256));
            }
            WriteFileAtomically(path, AsBytes(body));
            std::error_code error;
            return VerifiedStamp{sha, body.size(), std::filesystem::last_write_time(path, error)};
        };
        Task<VerifiedStamp> storing = RunOnWorker(std::move(storeJob));
        VerifiedStamp stamp = co_await std::move(storing);
        impl->ThrowIfClosed();
        impl->verified[bundle.File] = std::move(stamp);
    } catch (const AssetError& error) {
        failure = error.what();
        failureKind = error.Kind();
    } catch (const std::exception& error) {
        failure = fmt::format("bundle {}: {}", bundle.Name, error.what());
    }
    impl->fetches.erase(bundle.File);
    if (!failure.empty()) {
        FailState(fetch, failureKind, failure);
        throw AssetError(failureKind, failure);
    }
    fetch->result = true;
    fetch->Finish(AssetStatus::Succeeded);
    co_return path;
}

Task<std::shared_ptr<Payload>> LoadEntry(ImplPtr impl, CatalogEntry entry) {
    try {
        Source source;
        if (entry.Bundle.empty()) {
            source.localFile = impl->settings.CatalogFolder / entry.File;
        } else {
            const CatalogBundle* bundle = impl->catalog.FindBundle(entry.Bundle);
            if (bundle == nullptr) {
                throw AssetError(AssetErrorKind::InvalidCatalog,
                                 fmt::format("the bundle {} is not listed", entry.Bundle));
            }
            if (impl->settings.CacheFolder.empty()) {
                throw AssetError(AssetErrorKind::NotCached,
                                 "it lives in a bundle and the catalogue has no cache folder");
            }
            const CatalogBundle bundleCopy = *bundle;
            Task<std::filesystem::path> ensuring = EnsureBundle(impl, bundleCopy, true);
            source.bundleFile = co_await std::move(ensuring);
            source.pathInBundle = entry.File;
            source.bundleSha256 = bundleCopy.Sha256;
        }
        const std::filesystem::path clips = impl->settings.CacheFolder.empty()
                                                ? std::filesystem::path()
                                                : impl->settings.CacheFolder / "clips";
        auto decodeJob = [entry, source, clips] { return DecodeOnWorker(entry, source, clips); };
        Task<Decoded> decoding = RunOnWorker(std::move(decodeJob));
        Decoded decoded = co_await std::move(decoding);
        impl->ThrowIfClosed();
        co_return MakePayload(entry, std::move(decoded));
    } catch (const AssetError& error) {
        if (error.Kind() == AssetErrorKind::Closed) {
            throw;
        }
        throw AssetError(error.Kind(), fmt::format("{}: {}", Describe(entry), error.what()));
    } catch (const std::exception& error) {
        throw AssetError(AssetErrorKind::CorruptFile,
                         fmt::format("{}: {}", Describe(entry), error.what()));
    }
}

// One more reference on the entry's payload, loading it first when nobody holds it.
Task<std::shared_ptr<Payload>> AcquireEntry(ImplPtr impl, CatalogEntry entry) {
    impl->ThrowIfClosed();
    {
        Slot& slot = impl->slots[entry.Key];
        if (slot.payload) {
            ++slot.refs;
            co_return slot.payload;
        }
        if (slot.loading) {
            AssetOperation<std::shared_ptr<Payload>> running(slot.loading);
            const auto done = co_await running;
            impl->ThrowIfClosed();
            if (!done.Succeeded()) {
                throw AssetError(done.ErrorKind().value_or(AssetErrorKind::CorruptFile),
                                 done.Error());
            }
            Slot& loaded = impl->slots[entry.Key];
            if (loaded.payload) {
                ++loaded.refs;
                co_return loaded.payload;
            }
            // Loaded and released again in between: load anew below.
        }
    }
    auto loading = std::make_shared<PayloadState>();
    impl->slots[entry.Key].loading = loading;
    std::shared_ptr<Payload> payload;
    std::string failure;
    AssetErrorKind failureKind = AssetErrorKind::CorruptFile;
    try {
        Task<std::shared_ptr<Payload>> load = LoadEntry(impl, entry);
        payload = co_await std::move(load);
    } catch (const AssetError& error) {
        failure = error.what();
        failureKind = error.Kind();
    }
    Slot& slot = impl->slots[entry.Key];
    slot.loading.reset();
    if (!payload) {
        if (slot.refs == 0) {
            impl->slots.erase(entry.Key);
        }
        FailState(loading, failureKind, failure);
        throw AssetError(failureKind, failure);
    }
    slot.payload = payload;
    ++slot.refs;
    loading->result = payload;
    loading->Finish(AssetStatus::Succeeded);
    co_return payload;
}

struct Resolved {
    const CatalogEntry* entry = nullptr;
    AssetAddress address;
};

template <typename T>
Resolved ResolveRequest(const Catalog& catalog, std::string_view text) {
    Resolved resolved;
    resolved.address = ParseAddress(text);
    resolved.entry = catalog.Find(resolved.address.Key);
    if (resolved.entry == nullptr) {
        throw AssetError(
            AssetErrorKind::UnknownKey,
            fmt::format("no catalogue entry has the key \"{}\"", resolved.address.Key));
    }
    const CatalogEntry& entry = *resolved.entry;
    if (!Request<T>::Accepts(entry.Type)) {
        throw AssetError(AssetErrorKind::WrongType,
                         fmt::format("\"{}\" is a {} entry, which cannot be loaded as {}",
                                     entry.Key, ToString(entry.Type), Request<T>::Name));
    }
    if (resolved.address.HasSubName) {
        if constexpr (!std::is_same_v<T, Sprite>) {
            throw AssetError(AssetErrorKind::WrongType,
                             fmt::format("\"{}\" addresses a sprite inside a sheet; load it as a "
                                         "Sprite, not as {}",
                                         text, Request<T>::Name));
        }
        if (entry.Type != AssetType::SpriteSheet) {
            throw AssetError(AssetErrorKind::UnknownSubAsset,
                             fmt::format("\"{}\" is a {} entry without sprites to address as "
                                         "\"{}\"",
                                         entry.Key, ToString(entry.Type), text));
        }
        if (entry.FindFrame(resolved.address.SubName) == nullptr) {
            throw AssetError(AssetErrorKind::UnknownSubAsset,
                             fmt::format("the sprite sheet \"{}\" has no sprite named \"{}\"",
                                         entry.Key, resolved.address.SubName));
        }
    } else if constexpr (std::is_same_v<T, Sprite>) {
        if (entry.Type == AssetType::SpriteSheet) {
            throw AssetError(AssetErrorKind::UnknownSubAsset,
                             fmt::format("\"{}\" is a sprite sheet; address one of its sprites as "
                                         "\"{}[name]\"",
                                         entry.Key, entry.Key));
        }
    }
    return resolved;
}

template <typename T>
std::shared_ptr<T> TakeOne(Payload& payload, const CatalogEntry& entry,
                           const AssetAddress& address) {
    if constexpr (std::is_same_v<T, Sprite>) {
        if (address.HasSubName) {
            return payload.sheet->GetSprite(address.SubName);
        }
        return Request<Sprite>::Whole(payload, entry);
    } else {
        return Request<T>::All(payload, entry).front();
    }
}

template <typename T>
Task<void> RunLoad(ImplPtr impl,
                   std::shared_ptr<detail::AssetOperationState<std::shared_ptr<T>>> state,
                   CatalogEntry entry, AssetAddress address) {
    try {
        Task<std::shared_ptr<Payload>> acquiring = AcquireEntry(impl, entry);
        std::shared_ptr<Payload> payload = co_await std::move(acquiring);
        state->heldKeys.push_back(entry.Key);
        std::shared_ptr<T> result = TakeOne<T>(*payload, entry, address);
        if (!result) {
            throw AssetError(AssetErrorKind::UnknownSubAsset,
                             fmt::format("\"{}\" yields no {}", entry.Key, Request<T>::Name));
        }
        state->result = std::move(result);
        impl->Complete(*state);
    } catch (const AssetError& error) {
        impl->ReleaseHeld(*state);
        CatalogLog.Warning("Load failed: {}", error.what());
        FailState(state, error.Kind(), error.what());
    }
}

template <typename T>
Task<void> RunLoadMany(
    ImplPtr impl,
    std::shared_ptr<detail::AssetOperationState<std::vector<std::shared_ptr<T>>>> state,
    std::vector<CatalogEntry> entries) {
    // Every entry starts loading at once; results are collected in catalogue order.
    std::vector<Task<std::shared_ptr<Payload>>> loads;
    loads.reserve(entries.size());
    for (const auto& entry : entries) {
        loads.push_back(AcquireEntry(impl, entry));
    }
    std::string failure;
    AssetErrorKind failureKind = AssetErrorKind::CorruptFile;
    std::vector<std::shared_ptr<T>> results;
    for (size_t i = 0; i < loads.size(); ++i) {
        try {
            std::shared_ptr<Payload> payload = co_await std::move(loads[i]);
            state->heldKeys.push_back(entries[i].Key);
            for (auto& item : Request<T>::All(*payload, entries[i])) {
                results.push_back(std::move(item));
            }
        } catch (const AssetError& error) {
            if (failure.empty()) {
                failure = error.what();
                failureKind = error.Kind();
            }
        }
    }
    if (!failure.empty()) {
        impl->ReleaseHeld(*state);
        CatalogLog.Warning("Load failed: {}", failure);
        FailState(state, failureKind, failure);
        co_return;
    }
    state->result = std::move(results);
    impl->Complete(*state);
}

template <typename T>
AssetOperation<std::shared_ptr<T>> StartLoad(const ImplPtr& impl, std::string_view address) {
    auto state = std::make_shared<detail::AssetOperationState<std::shared_ptr<T>>>();
    state->owner = impl;
    Resolved resolved;
    try {
        resolved = ResolveRequest<T>(impl->catalog, address);
    } catch (const AssetError& error) {
        CatalogLog.Warning("Load failed: {}", error.what());
        FailState(state, error.Kind(), error.what());
        return AssetOperation<std::shared_ptr<T>>(state);
    }
    Forget(RunLoad<T>(impl, state, *resolved.entry, resolved.address), "AssetCatalog");
    return AssetOperation<std::shared_ptr<T>>(state);
}

template <typename T>
AssetOperation<std::vector<std::shared_ptr<T>>> StartLoadMany(const ImplPtr& impl,
                                                              std::string_view label) {
    auto state = std::make_shared<detail::AssetOperationState<std::vector<std::shared_ptr<T>>>>();
    state->owner = impl;
    std::vector<CatalogEntry> entries;
    for (const CatalogEntry* entry : impl->catalog.WithLabel(label)) {
        if (Request<T>::Accepts(entry->Type)) {
            entries.push_back(*entry);
        }
    }
    if (entries.empty()) {
        const std::string message = fmt::format(
            "no entry that loads as {} carries the label \"{}\"", Request<T>::Name, label);
        CatalogLog.Warning("Load failed: {}", message);
        FailState(state, AssetErrorKind::UnknownKey, message);
        return AssetOperation<std::vector<std::shared_ptr<T>>>(state);
    }
    Forget(RunLoadMany<T>(impl, state, std::move(entries)), "AssetCatalog");
    return AssetOperation<std::vector<std::shared_ptr<T>>>(state);
}

// --- instantiation --------------------------------------------------------------------------

struct BuiltComponent {
    Component* component;
    const TemplateComponent* description;
    const ComponentRegistry::Registration* registration;
    std::string nodePath;
};

int ResolveLayer(const TemplateNode& node, const std::string& path) {
    if (const int* index = std::get_if<int>(&node.Layer)) {
        return *index;
    }
    const std::string& name = std::get<std::string>(node.Layer);
    const int layer = LayerMask::NameToLayer(name);
    if (layer < 0) {
        throw AssetError(AssetErrorKind::Instantiate,
                         fmt::format("{}: no layer is named \"{}\"", path, name));
    }
    return layer;
}

void BuildNode(const TemplateNode& node, GameObject& object, const std::string& path,
               const ComponentRegistry& registry, std::vector<BuiltComponent>& built) {
    object.SetLayer(ResolveLayer(node, path));
    object.SetTag(node.Tag);
    for (const auto& description : node.Components) {
        const ComponentRegistry::Registration* registration = registry.Find(description.Type);
        if (registration == nullptr) {
            throw AssetError(AssetErrorKind::Instantiate,
                             fmt::format("{}: the component type \"{}\" is not registered", path,
                                         description.Type));
        }
        Component* component = registration->create(object);
        if (component == nullptr) {
            throw AssetError(
                AssetErrorKind::Instantiate,
                fmt::format("{}: the component \"{}\" could not be added", path, description.Type));
        }
        built.push_back({component, &description, registration, path});
    }
    for (const auto& childNode : node.Children) {
        Handle<GameObject> child = GameObject::Create(childNode.Name, object);
        if (!child) {
            throw AssetError(
                AssetErrorKind::Instantiate,
                fmt::format("{}/{}: the object could not be created", path, childNode.Name));
        }
        child->GetTransform().SetLocalPositionAndRotation(childNode.Position, childNode.Rotation);
        child->GetTransform().SetLocalScale(childNode.Scale);
        child->SetActive(childNode.Active);
        BuildNode(childNode, *child, path + "/" + childNode.Name, registry, built);
    }
}

// Builds under an inactive root so that no component wakes before the whole tree and its fields
// are in place.
Handle<GameObject> BuildInstance(const ObjectTemplate& objectTemplate,
                                 const InstantiateParameters& parameters,
                                 const ComponentRegistry& registry) {
    const TemplateNode& rootNode = objectTemplate.Root();
    Handle<GameObject> root = parameters.Parent != nullptr
                                  ? GameObject::Create(rootNode.Name, *parameters.Parent)
                                  : GameObject::Create(rootNode.Name);
    if (!root) {
        throw AssetError(AssetErrorKind::Instantiate, "the root object could not be created");
    }
    try {
        root->SetActive(false);
        const Vector3 position = parameters.Position.value_or(rootNode.Position);
        const Quaternion rotation = parameters.Rotation.value_or(rootNode.Rotation);
        if (parameters.WorldSpace) {
            root->GetTransform().SetPositionAndRotation(position, rotation);
        } else {
            root->GetTransform().SetLocalPositionAndRotation(position, rotation);
        }
        root->GetTransform().SetLocalScale(rootNode.Scale);
        std::vector<BuiltComponent> built;
        BuildNode(rootNode, *root, rootNode.Name, registry, built);
        for (const auto& item : built) {
            if (!item.registration->apply) {
                continue;
            }
            try {
                item.registration->apply(*item.component,
                                         ComponentFields(item.description->Fields, *root));
            } catch (const std::exception& error) {
                throw AssetError(AssetErrorKind::Instantiate,
                                 fmt::format("{}: component \"{}\": {}", item.nodePath,
                                             item.description->Type, error.what()));
            }
        }
        for (const auto& item : built) {
            item.component->SetEnabled(item.description->Enabled);
        }
        root->SetActive(rootNode.Active);
    } catch (...) {
        Object::DestroyImmediate(root);
        throw;
    }
    return root;
}

// Builds the instance of a template whose entry `impl` holds one reference for; from here the
// instance holds that reference and gives it back when it goes.
Handle<GameObject> BuildHeldInstance(const ImplPtr& impl, const CatalogEntry& entry,
                                     const Payload& payload,
                                     const InstantiateParameters& parameters) {
    Handle<GameObject> instance;
    try {
        instance = BuildInstance(*payload.objectTemplate, parameters, impl->registry);
    } catch (const AssetError& error) {
        throw AssetError(error.Kind(), fmt::format("{}: {}", Describe(entry), error.what()));
    }
    std::weak_ptr<AssetCatalog::Impl> weak = impl;
    instance->AddComponent<TemplateInstance>(entry.Key, impl.get(), [weak](const std::string& key) {
        if (auto alive = weak.lock()) {
            alive->ReleaseEntry(key);
        }
    });
    return instance;
}

using InstantiateState = detail::AssetOperationState<Handle<GameObject>>;

void ReportInstantiateFailure(const std::shared_ptr<InstantiateState>& state,
                              const CatalogEntry& entry, const AssetError& error) {
    std::string message = error.what();
    if (message.find(entry.Key) == std::string::npos) {
        message = fmt::format("{}: {}", Describe(entry), message);
    }
    CatalogLog.Warning("Instantiate failed: {}", message);
    FailState(state, error.Kind(), message);
}

// Builds the instance from the entry's payload, on which the caller holds one reference that the
// instance takes over (or that is given back when the build fails), and finishes the operation.
void InstantiateFromPayload(const ImplPtr& impl, const std::shared_ptr<InstantiateState>& state,
                            const CatalogEntry& entry, InstantiateParameters parameters,
                            const Handle<Transform>& parent, const Payload& payload) {
    bool holding = true;
    try {
        if (parameters.Parent != nullptr) {
            if (!parent) {
                throw AssetError(AssetErrorKind::Instantiate,
                                 "the parent was destroyed before the template was ready");
            }
            parameters.Parent = parent.Get();
        }
        Handle<GameObject> instance = BuildHeldInstance(impl, entry, payload, parameters);
        holding = false;
        state->result = instance;
        state->Finish(AssetStatus::Succeeded);
    } catch (const AssetError& error) {
        if (holding) {
            impl->ReleaseEntry(entry.Key);
        }
        ReportInstantiateFailure(state, entry, error);
    }
}

Task<void> RunInstantiate(ImplPtr impl, std::shared_ptr<InstantiateState> state, CatalogEntry entry,
                          InstantiateParameters parameters, Handle<Transform> parent) {
    std::shared_ptr<Payload> payload;
    try {
        Task<std::shared_ptr<Payload>> acquiring = AcquireEntry(impl, entry);
        payload = co_await std::move(acquiring);
    } catch (const AssetError& error) {
        ReportInstantiateFailure(state, entry, error);
        co_return;
    }
    InstantiateFromPayload(impl, state, entry, parameters, parent, *payload);
}

// --- remote content -------------------------------------------------------------------------

// The bundles that the union of the names needs, in catalogue order.
std::vector<CatalogBundle> BundlesFor(const Catalog& catalog,
                                      const std::vector<std::string>& names) {
    std::vector<std::string> unknown;
    std::unordered_set<std::string> wanted;
    for (const auto& name : names) {
        std::string key = name;
        if (name.find('[') != std::string::npos) {
            key = ParseAddress(name).Key;
        }
        bool matched = false;
        for (const auto& entry : catalog.Entries()) {
            if (entry.Key == key || entry.HasLabel(name)) {
                matched = true;
                if (!entry.Bundle.empty()) {
                    wanted.insert(entry.Bundle);
                }
            }
        }
        if (!matched) {
            unknown.push_back("\"" + name + "\"");
        }
    }
    if (!unknown.empty()) {
        std::string list;
        for (const auto& item : unknown) {
            list += (list.empty() ? "" : ", ") + item;
        }
        throw AssetError(AssetErrorKind::UnknownKey,
                         fmt::format("no entry has the key or label {}", list));
    }
    std::vector<CatalogBundle> out;
    for (const auto& bundle : catalog.Bundles()) {
        if (wanted.count(bundle.Name) != 0) {
            out.push_back(bundle);
        }
    }
    return out;
}

Task<std::vector<bool>> CheckBundles(ImplPtr impl, std::vector<CatalogBundle> bundles) {
    std::vector<bool> intact;
    if (impl->settings.CacheFolder.empty()) {
        intact.assign(bundles.size(), false);
        co_return intact;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& bundle : bundles) {
        paths.push_back(impl->BundlePath(bundle));
    }
    auto job = [bundles, paths] {
        std::vector<std::pair<bool, FileCheck>> out;
        for (size_t i = 0; i < bundles.size(); ++i) {
            FileCheck check = CheckFile(paths[i], bundles[i].Size, bundles[i].Sha256, nullptr);
            out.emplace_back(check.intact, check);
        }
        return out;
    };
    Task<std::vector<std::pair<bool, FileCheck>>> checking = RunOnWorker(std::move(job));
    const auto checks = co_await std::move(checking);
    impl->ThrowIfClosed();
    for (size_t i = 0; i < bundles.size(); ++i) {
        intact.push_back(checks[i].first);
        if (checks[i].first) {
            impl->verified[bundles[i].File] = {bundles[i].Sha256, checks[i].second.size,
                                               checks[i].second.time};
        } else {
            impl->verified.erase(bundles[i].File);
        }
    }
    co_return intact;
}

template <typename T, typename Body>
AssetOperation<T> StartRemote(const ImplPtr& impl, const char* what, Body body) {
    auto state = std::make_shared<detail::AssetOperationState<T>>();
    state->owner = impl;
    auto run = [](ImplPtr impl, std::shared_ptr<detail::AssetOperationState<T>> state, Body body,
                  const char* what) -> Task<void> {
        try {
            Task<T> working = body(impl);
            state->result = co_await std::move(working);
            state->Finish(AssetStatus::Succeeded);
        } catch (const AssetError& error) {
            CatalogLog.Warning("{} failed: {}", what, error.what());
            FailState(state, error.Kind(), error.what());
        } catch (const std::exception& error) {
            CatalogLog.Warning("{} failed: {}", what, error.what());
            FailState(state, AssetErrorKind::Io, error.what());
        }
    };
    Forget(run(impl, state, std::move(body), what), "AssetCatalog");
    return AssetOperation<T>(state);
}

Task<bool> IsCachedBody(ImplPtr impl, std::vector<std::string> names) {
    std::vector<CatalogBundle> bundles = BundlesFor(impl->catalog, names);
    Task<std::vector<bool>> checking = CheckBundles(impl, bundles);
    const std::vector<bool> intact = co_await std::move(checking);
    for (bool ok : intact) {
        if (!ok) {
            co_return false;
        }
    }
    co_return true;
}

Task<std::uint64_t> DownloadSizeBody(ImplPtr impl, std::vector<std::string> names) {
    std::vector<CatalogBundle> bundles = BundlesFor(impl->catalog, names);
    Task<std::vector<bool>> checking = CheckBundles(impl, bundles);
    const std::vector<bool> intact = co_await std::move(checking);
    std::uint64_t bytes = 0;
    for (size_t i = 0; i < bundles.size(); ++i) {
        if (!intact[i]) {
            bytes += bundles[i].Size;
        }
    }
    co_return bytes;
}

Task<DownloadReport> DownloadBody(ImplPtr impl, std::vector<std::string> names) {
    std::vector<CatalogBundle> bundles = BundlesFor(impl->catalog, names);
    Task<std::vector<bool>> checking = CheckBundles(impl, bundles);
    const std::vector<bool> intact = co_await std::move(checking);
    DownloadReport report;
    std::vector<Task<std::filesystem::path>> fetches;
    std::vector<const CatalogBundle*> fetched;
    for (size_t i = 0; i < bundles.size(); ++i) {
        if (intact[i]) {
            ++report.BundlesAlreadyCached;
            continue;
        }
        if (!impl->RemoteEnabled()) {
            throw AssetError(
                AssetErrorKind::NotCached,
                fmt::format("bundle {} is not cached and remote content is off", bundles[i].Name));
        }
        // Not intact just now: the fetch looks again (another operation may have fetched it
        // meanwhile) and downloads when it still is not.
        fetches.push_back(EnsureBundle(impl, bundles[i], false));
        fetched.push_back(&bundles[i]);
    }
    std::string failure;
    AssetErrorKind failureKind = AssetErrorKind::Download;
    for (size_t i = 0; i < fetches.size(); ++i) {
        try {
            (void)co_await std::move(fetches[i]);
            ++report.BundlesDownloaded;
            report.BytesDownloaded += fetched[i]->Size;
        } catch (const AssetError& error) {
            if (failure.empty()) {
                failure = error.what();
                failureKind = error.Kind();
            }
        }
    }
    if (!failure.empty()) {
        throw AssetError(failureKind, failure);
    }
    co_return report;
}

Task<std::string> FetchRemoteHash(ImplPtr impl) {
    const std::string url = impl->RemoteUrl(CatalogHashFileName);
    Task<AssetDownload> downloading = impl->downloader->Download(url);
    AssetDownload download = co_await std::move(downloading);
    impl->ThrowIfClosed();
    if (!download.Ok) {
        throw AssetError(AssetErrorKind::Download,
                         fmt::format("catalogue hash from {}: {}", url, download.Error));
    }
    std::string hash = Trim(std::move(download.Body));
    if (!IsSha256Hex(hash)) {
        throw AssetError(AssetErrorKind::InvalidCatalog,
                         fmt::format("catalogue hash from {} is not a SHA-256 in hex", url));
    }
    co_return hash;
}

Task<std::vector<std::string>> CheckUpdatesBody(ImplPtr impl) {
    std::vector<std::string> updates;
    if (!impl->RemoteEnabled()) {
        co_return updates;
    }
    Task<std::string> hashing = FetchRemoteHash(impl);
    const std::string remote = co_await std::move(hashing);
    if (remote != impl->catalogHash) {
        updates.emplace_back(CatalogName);
    }
    co_return updates;
}

Task<std::vector<std::string>> UpdateBody(ImplPtr impl, std::vector<std::string> names) {
    for (const auto& name : names) {
        if (name != CatalogName) {
            throw AssetError(AssetErrorKind::UnknownKey,
                             fmt::format("there is no catalogue named \"{}\"", name));
        }
    }
    std::vector<std::string> updated;
    if (!impl->RemoteEnabled()) {
        co_return updated;
    }
    Task<std::string> hashing = FetchRemoteHash(impl);
    const std::string remoteHash = co_await std::move(hashing);
    if (remoteHash == impl->catalogHash) {
        co_return updated;
    }
    const std::string url = impl->RemoteUrl(CatalogFileName);
    Task<AssetDownload> downloading = impl->downloader->Download(url);
    AssetDownload download = co_await std::move(downloading);
    impl->ThrowIfClosed();
    if (!download.Ok) {
        throw AssetError(AssetErrorKind::Download,
                         fmt::format("catalogue from {}: {}", url, download.Error));
    }
    const std::filesystem::path cache = impl->settings.CacheFolder;
    const std::string shipped = impl->shippedHash;
    auto job = [text = std::move(download.Body), remoteHash, url, cache, shipped] {
        const std::string sha = Sha256Hex(text);
        if (sha != remoteHash) {
            throw AssetError(AssetErrorKind::ChecksumMismatch,
                             fmt::format("catalogue from {} has SHA-256 {}, its hash file says {}",
                                         url, sha, remoteHash));
        }
        Catalog parsed = Catalog::Parse(text, url);
        WriteFileAtomically(cache / CatalogFileName, AsBytes(text));
        WriteFileAtomically(cache / CatalogSourceFileName, AsBytes(shipped));
        return std::make_pair(std::move(parsed), sha);
    };
    Task<std::pair<Catalog, std::string>> storing = RunOnWorker(std::move(job));
    auto [catalog, sha] = co_await std::move(storing);
    impl->ThrowIfClosed();
    impl->catalog = std::move(catalog);
    impl->catalogHash = sha;
    CatalogLog.Info("Catalogue updated to content version \"{}\"", impl->catalog.ContentVersion());
    updated.emplace_back(CatalogName);
    co_return updated;
}

}  // namespace

// --- AssetCatalog ---------------------------------------------------------------------------

AssetCatalog::AssetCatalog(AssetCatalogSettings settings, IAssetDownloader* downloader)
    : _impl(std::make_shared<Impl>()) {
    _impl->settings = std::move(settings);
    _impl->downloader = downloader;
    const std::filesystem::path shippedFile = _impl->settings.CatalogFolder / CatalogFileName;
    std::string shippedText;
    try {
        shippedText = ReadTextFile(shippedFile);
    } catch (const AssetError&) {
        throw AssetError(AssetErrorKind::InvalidCatalog,
                         fmt::format("catalogue {} cannot be read", shippedFile.string()));
    }
    _impl->shippedHash = Sha256Hex(shippedText);
    _impl->catalog = Catalog::Parse(shippedText, shippedFile.string());
    _impl->catalogHash = _impl->shippedHash;

    if (!_impl->settings.CacheFolder.empty()) {
        const std::filesystem::path cached = _impl->settings.CacheFolder / CatalogFileName;
        const std::filesystem::path source = _impl->settings.CacheFolder / CatalogSourceFileName;
        std::error_code error;
        if (std::filesystem::is_regular_file(cached, error)) {
            try {
                if (Trim(ReadTextFile(source)) != _impl->shippedHash) {
                    CatalogLog.Info(
                        "The shipped catalogue changed since the last update; using it");
                } else {
                    const std::string text = ReadTextFile(cached);
                    _impl->catalog = Catalog::Parse(text, cached.string());
                    _impl->catalogHash = Sha256Hex(text);
                }
            } catch (const AssetError& failure) {
                CatalogLog.Warning("Ignoring the updated catalogue in the cache: {}",
                                   failure.what());
            }
        }
    }
    _current.Enter(this);
}

AssetCatalog::~AssetCatalog() {
    _current.Leave();
    _impl->closed = true;
}

AssetCatalog* AssetCatalog::Current() {
    return CurrentInstance<AssetCatalog>::Get();
}

ComponentRegistry& AssetCatalog::Components() {
    return _impl->registry;
}

const Catalog& AssetCatalog::Data() const {
    return _impl->catalog;
}

const AssetCatalogSettings& AssetCatalog::Settings() const {
    return _impl->settings;
}

const std::string& AssetCatalog::CatalogHash() const {
    return _impl->catalogHash;
}

AssetOperation<Handle<GameObject>> AssetCatalog::Instantiate(std::string_view key,
                                                             InstantiateParameters parameters) {
    auto state = std::make_shared<detail::AssetOperationState<Handle<GameObject>>>();
    state->owner = _impl;
    const CatalogEntry* entry = _impl->catalog.Find(key);
    std::string problem;
    AssetErrorKind kind = AssetErrorKind::UnknownKey;
    if (entry == nullptr) {
        problem = fmt::format("no catalogue entry has the key \"{}\"", key);
    } else if (entry->Type != AssetType::Template) {
        problem = fmt::format("\"{}\" is a {} entry, not a template", key, ToString(entry->Type));
        kind = AssetErrorKind::WrongType;
    }
    if (!problem.empty()) {
        CatalogLog.Warning("Instantiate failed: {}", problem);
        FailState(state, kind, problem);
        return AssetOperation<Handle<GameObject>>(state);
    }
    Handle<Transform> parent(parameters.Parent);
    // A template already loaded is built now: a rebuilt trelk makes hundreds of objects from the
    // same few templates, and each trip through the load machinery would cost more than the build.
    if (auto slot = _impl->slots.find(entry->Key);
        slot != _impl->slots.end() && slot->second.payload && !_impl->closed) {
        ++slot->second.refs;
        const std::shared_ptr<Payload> payload = slot->second.payload;
        InstantiateFromPayload(_impl, state, *entry, parameters, parent, *payload);
        return AssetOperation<Handle<GameObject>>(state);
    }
    Forget(RunInstantiate(_impl, state, *entry, parameters, parent), "AssetCatalog");
    return AssetOperation<Handle<GameObject>>(state);
}

Handle<GameObject> AssetCatalog::InstantiateNow(std::string_view key,
                                                InstantiateParameters parameters) {
    _impl->ThrowIfClosed();
    const CatalogEntry* found = _impl->catalog.Find(key);
    if (found == nullptr) {
        throw AssetError(AssetErrorKind::UnknownKey,
                         fmt::format("no catalogue entry has the key \"{}\"", key));
    }
    if (found->Type != AssetType::Template) {
        throw AssetError(
            AssetErrorKind::WrongType,
            fmt::format("\"{}\" is a {} entry, not a template", key, ToString(found->Type)));
    }
    const CatalogEntry entry = *found;
    std::shared_ptr<Payload> payload;
    if (auto slot = _impl->slots.find(entry.Key); slot != _impl->slots.end()) {
        payload = slot->second.payload;
    }
    if (!payload) {
        if (!entry.Bundle.empty()) {
            throw AssetError(AssetErrorKind::NotCached,
                             fmt::format("{}: a template in a bundle is built at once only while "
                                         "it is loaded",
                                         Describe(entry)));
        }
        try {
            Source source;
            source.localFile = _impl->settings.CatalogFolder / entry.File;
            payload = MakePayload(entry, DecodeOnWorker(entry, source, {}));
        } catch (const AssetError& error) {
            throw AssetError(error.Kind(), fmt::format("{}: {}", Describe(entry), error.what()));
        } catch (const std::exception& error) {
            throw AssetError(AssetErrorKind::CorruptFile,
                             fmt::format("{}: {}", Describe(entry), error.what()));
        }
        // A load of the same entry still on its way replaces this payload with an equal one.
        _impl->slots[entry.Key].payload = payload;
    }
    ++_impl->slots[entry.Key].refs;
    try {
        return BuildHeldInstance(_impl, entry, *payload, parameters);
    } catch (...) {
        _impl->ReleaseEntry(entry.Key);
        throw;
    }
}

void AssetCatalog::ReleaseState(const std::shared_ptr<detail::AssetOperationStateBase>& state) {
    const std::shared_ptr<detail::AssetOperationOwner> owner =
        state ? state->owner.lock() : nullptr;
    if (!owner || owner.get() != static_cast<detail::AssetOperationOwner*>(_impl.get())) {
        CatalogLog.Warning("Release of an operation this catalogue did not start is ignored");
        return;
    }
    _impl->ReleaseOperation(*state);
}

void AssetCatalog::ReleaseStateToOrigin(
    const std::shared_ptr<detail::AssetOperationStateBase>& state) {
    if (!state) {
        return;
    }
    if (const std::shared_ptr<detail::AssetOperationOwner> owner = state->owner.lock()) {
        owner->ReleaseOperation(*state);
    }
}

bool AssetCatalog::ReleaseInstance(const Handle<GameObject>& instance) {
    GameObject* object = instance.Get();
    if (object == nullptr) {
        return false;
    }
    Handle<TemplateInstance> marker = object->GetComponent<TemplateInstance>();
    if (!marker || marker->Owner() != _impl.get()) {
        return false;
    }
    Object::Destroy(object);
    return true;
}

AssetOperation<bool> AssetCatalog::IsCached(std::vector<std::string> keysOrLabels) {
    return StartRemote<bool>(_impl, "Cache check", [names = std::move(keysOrLabels)](ImplPtr impl) {
        return IsCachedBody(std::move(impl), names);
    });
}

AssetOperation<DownloadReport> AssetCatalog::DownloadDependencies(
    std::vector<std::string> keysOrLabels) {
    return StartRemote<DownloadReport>(_impl, "Download",
                                       [names = std::move(keysOrLabels)](ImplPtr impl) {
                                           return DownloadBody(std::move(impl), names);
                                       });
}

AssetOperation<std::uint64_t> AssetCatalog::GetDownloadSize(std::vector<std::string> keysOrLabels) {
    return StartRemote<std::uint64_t>(_impl, "Download size",
                                      [names = std::move(keysOrLabels)](ImplPtr impl) {
                                          return DownloadSizeBody(std::move(impl), names);
                                      });
}

AssetOperation<std::vector<std::string>> AssetCatalog::CheckForCatalogUpdates() {
    return StartRemote<std::vector<std::string>>(_impl, "Catalogue update check", [](ImplPtr impl) {
        return CheckUpdatesBody(std::move(impl));
    });
}

AssetOperation<std::vector<std::string>> AssetCatalog::UpdateCatalogs(
    std::vector<std::string> catalogs) {
    return StartRemote<std::vector<std::string>>(
        _impl, "Catalogue update",
        [names = std::move(catalogs)](ImplPtr impl) { return UpdateBody(std::move(impl), names); });
}

int AssetCatalog::LoadedEntryCount() const {
    int count = 0;
    for (const auto& [key, slot] : _impl->slots) {
        if (slot.payload) {
            ++count;
        }
    }
    return count;
}

int AssetCatalog::ReferenceCount(std::string_view key) const {
    auto it = _impl->slots.find(std::string(key));
    return it == _impl->slots.end() ? 0 : it->second.refs;
}

template <>
AssetOperation<std::shared_ptr<Texture2D>> AssetCatalog::LoadAsset<Texture2D>(
    std::string_view address) {
    return StartLoad<Texture2D>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<Texture2D>>> AssetCatalog::LoadAssets<Texture2D>(
    std::string_view label) {
    return StartLoadMany<Texture2D>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<Sprite>> AssetCatalog::LoadAsset<Sprite>(std::string_view address) {
    return StartLoad<Sprite>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<Sprite>>> AssetCatalog::LoadAssets<Sprite>(
    std::string_view label) {
    return StartLoadMany<Sprite>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<SpriteSheet>> AssetCatalog::LoadAsset<SpriteSheet>(
    std::string_view address) {
    return StartLoad<SpriteSheet>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<SpriteSheet>>> AssetCatalog::LoadAssets<SpriteSheet>(
    std::string_view label) {
    return StartLoadMany<SpriteSheet>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<FontAsset>> AssetCatalog::LoadAsset<FontAsset>(
    std::string_view address) {
    return StartLoad<FontAsset>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<FontAsset>>> AssetCatalog::LoadAssets<FontAsset>(
    std::string_view label) {
    return StartLoadMany<FontAsset>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<ObjectTemplate>> AssetCatalog::LoadAsset<ObjectTemplate>(
    std::string_view address) {
    return StartLoad<ObjectTemplate>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<ObjectTemplate>>>
AssetCatalog::LoadAssets<ObjectTemplate>(std::string_view label) {
    return StartLoadMany<ObjectTemplate>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<VideoClip>> AssetCatalog::LoadAsset<VideoClip>(
    std::string_view address) {
    return StartLoad<VideoClip>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<VideoClip>>> AssetCatalog::LoadAssets<VideoClip>(
    std::string_view label) {
    return StartLoadMany<VideoClip>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<BinaryAsset>> AssetCatalog::LoadAsset<BinaryAsset>(
    std::string_view address) {
    return StartLoad<BinaryAsset>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<BinaryAsset>>> AssetCatalog::LoadAssets<BinaryAsset>(
    std::string_view label) {
    return StartLoadMany<BinaryAsset>(_impl, label);
}
template <>
AssetOperation<std::shared_ptr<JsonAsset>> AssetCatalog::LoadAsset<JsonAsset>(
    std::string_view address) {
    return StartLoad<JsonAsset>(_impl, address);
}
template <>
AssetOperation<std::vector<std::shared_ptr<JsonAsset>>> AssetCatalog::LoadAssets<JsonAsset>(
    std::string_view label) {
    return StartLoadMany<JsonAsset>(_impl, label);
}

// --- small out-of-line parts ----------------------------------------------------------------

std::shared_ptr<Sprite> SpriteSheet::GetSprite(std::string_view name) const {
    for (const auto& sprite : _sprites) {
        if (sprite->Name() == name) {
            return sprite;
        }
    }
    return nullptr;
}

TemplateInstance::~TemplateInstance() {
    if (_release) {
        _release(_key);
    }
}

void detail::AssetOperationStateBase::Finish(AssetStatus finalStatus) {
    status = finalStatus;
    resultUseCountAtFinish = ResultUseCount();
    auto waiters = std::move(_waiters);
    _waiters.clear();
    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto waiter : waiters) {
        waiter.resume();
    }
    for (auto& callback : callbacks) {
        callback();
    }
}

void detail::AssetOperationContractFailure(const char* message) {
    Log::Error(std::string_view(message));
    throw std::logic_error(message);
}

}  // namespace engine
