// Loading: decoding on workers, the engine objects made on the main thread, and the reference
// counts that keep a loaded entry while operations hold it.
#include "engine/assets/AssetCatalog.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetPath.h"
#include "engine/assets/detail/AssetCatalogImpl.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unordered_set>

namespace engine {

using namespace catalog_detail;

namespace {

// Turns catalogue entries into shared payloads and counts who holds them. A request is checked
// against the catalogue first, then a detached coroutine acquires the payload and finishes the
// operation that the caller already has. AcquireEntry lets requests for the same entry share one
// load; LoadEntry finds the file, has it decoded on a worker and then makes the engine objects.
// The slots map is the shared state, holding payload, reference count and running load for each
// key, and the worker job does not touch it. Each reference a load operation gains is noted in its
// heldKeys, from which it is given back on failure or release.
std::vector<std::uint8_t> ReadSource(const Source& source) {
    if (!source.localFile.empty()) {
        return ReadBinaryFile(source.localFile);
    }
    return AssetBundle::Open(source.bundleFile).Read(source.pathInBundle);
}

// Opens the font only to prove that FreeType can read it and to collect its names and glyph count;
// the face is closed again, and the asset later gets the raw bytes. Each call starts a FreeType
// library of its own, so workers checking fonts at the same time share no FreeType state.
void CheckFont(const std::vector<std::uint8_t>& bytes, Decoded& out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        throw AssetError(AssetErrorKind::Io, "FreeType cannot start");
    }
    FT_Face face = nullptr;
    // Index 0 means that only the first face of a font collection is looked at.
    const FT_Error error =
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    if (error != 0) {
        // FreeType handles are plain pointers without destructors, so the library has to be closed
        // by hand before the throw.
        FT_Done_FreeType(library);
        throw AssetError(AssetErrorKind::CorruptFile,
                         fmt::format("not a font FreeType can open (error {})", error));
    }
    // FreeType leaves these names null when a font has none. They belong to the face and must be
    // taken before FT_Done_Face frees them.
    out.familyName = face->family_name != nullptr ? face->family_name : "";
    out.styleName = face->style_name != nullptr ? face->style_name : "";
    out.glyphCount = static_cast<int>(face->num_glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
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
        // A Texture entry fills payload.texture; for a sprite sheet that is null, and the sheet's
        // one picture is returned instead.
        return {payload.texture ? payload.texture : payload.sheet->GetTexture()};
    }
};

template <>
struct Request<Sprite> {
    static constexpr const char* Name = "Sprite";
    static bool Accepts(AssetType type) {
        return type == AssetType::Texture || type == AssetType::SpriteSheet;
    }
    // Makes the sprite on first use and keeps it in the payload, so later requests get the same
    // object. Needs payload.texture, which a sprite sheet entry does not have; ResolveRequest and
    // All keep sheets away from here. A 64 x 32 texture gives the rectangle (0, 0, 64, 32) with
    // its pivot in the middle.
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
    // Used for loads by label. A label on one plain texture and one sheet with 12 frames yields 13
    // sprites.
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
    // The list has exactly one element, which lets TakeOne use front() without a check. The
    // pointer in it may still be null, and RunLoad tests for that.
    static std::vector<std::shared_ptr<T>> All(Payload& payload, const CatalogEntry&) {
        return {payload.*Member};
    }
};

// This and the specializations below only add the name that error messages show; the rest comes
// from SingleTypeRequest.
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

}  // namespace

namespace catalog_detail {

// Reads and decodes on a worker. Throws AssetError without naming the entry (the caller does).
Decoded DecodeOnWorker(const CatalogEntry& entry, const Source& source,
                       const std::filesystem::path& clipsFolder) {
    Decoded out;
    // Clips are handled before ReadSource because the result is a path, not bytes; a loose clip is
    // not read into memory at all.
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
        // The start of the bundle's hash names the folder, so a changed bundle unpacks into a new
        // one and cannot pick up clips of its predecessor. For a hash beginning 0123456789abcdef,
        // the file intro.mp4 goes to clips/0123456789abcdef/intro.mp4.
        const std::filesystem::path target =
            clipsFolder / source.bundleSha256.substr(0, 16) / source.pathInBundle;
        std::error_code error;
        // An unpacked clip is reused when its size matches the bundle's listing; a missing or
        // shorter file is written again. The error_code overloads make a missing file count as
        // false instead of throwing.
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
                // DecodeImage reports with its own exception type; translating it keeps the reason
                // and gives the failure a kind that callers can test.
                out.image = DecodeImage(bytes);
            } catch (const ImageError& error) {
                throw AssetError(AssetErrorKind::CorruptFile,
                                 fmt::format("the picture cannot be decoded: {}", error.what()));
            }
            // Checked here, where the real picture size is first known, so a bad frame fails the
            // load before any texture or sprite is made. A frame may touch the edge: in a picture
            // 64 wide, X 48 with Width 16 ends at 64 and passes, while X 49 ends at 65 and throws.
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
            // Must come before the move below, which empties `bytes`.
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
            // The last argument turns exceptions off, so invalid text gives a discarded value that
            // is tested next.
            out.json = nlohmann::ordered_json::parse(out.text, nullptr, false);
            if (out.json.is_discarded()) {
                std::string detail;
                // Parses the bad text a second time with exceptions on, only to obtain the
                // parser's message. Valid text is parsed once.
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
        // Clips have returned above; the case keeps the switch complete.
        case AssetType::VideoClip:
            break;
    }
    return out;
}

// Main-thread side of a load: the engine objects.
std::shared_ptr<Payload> MakePayload(const CatalogEntry& entry, Decoded decoded) {
    // Fills the one member that matches the entry's type and leaves the others null, which is what
    // the Request types rely on. The whole-picture sprite of a texture is not made here but on
    // first request.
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
            // Sprites are made in frame order and all share the sheet's one texture.
            for (const auto& frame : entry.Frames) {
                auto sprite = Sprite::Create(
                    texture,
                    Rect(static_cast<float>(frame.X), static_cast<float>(frame.Y),
                         static_cast<float>(frame.Width), static_cast<float>(frame.Height)),
                    frame.Pivot, entry.PixelsPerUnit);
                sprite->SetName(frame.Name);
                // The border is passed as left, bottom, right, top.
                sprite->SetBorder(
                    {static_cast<float>(frame.BorderLeft), static_cast<float>(frame.BorderBottom),
                     static_cast<float>(frame.BorderRight), static_cast<float>(frame.BorderTop)});
                sprites.push_back(std::move(sprite));
            }
            // The texture can be moved only now, after every sprite has been created from it.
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

}  // namespace catalog_detail

namespace {

// Takes its arguments by value because the coroutine outlives the call that starts it. Failures
// leave as AssetError with the entry's description in front, so AcquireEntry needs to catch only
// that type.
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
            // A bundle is opened as a file on disk, so without a cache folder there is nowhere to
            // keep it.
            if (impl->settings.CacheFolder.empty()) {
                throw AssetError(AssetErrorKind::NotCached,
                                 "it lives in a bundle and the catalogue has no cache folder");
            }
            // The pointer leads into the catalogue, and the hash is still needed after the wait,
            // so the coroutine keeps its own copy.
            const CatalogBundle bundleCopy = *bundle;
            Task<std::filesystem::path> ensuring = EnsureBundle(impl, bundleCopy, true);
            source.bundleFile = co_await std::move(ensuring);
            source.pathInBundle = entry.File;
            source.bundleSha256 = bundleCopy.Sha256;
        }
        // Only clips inside bundles use this folder, and bundled entries without a cache folder
        // have already been refused above. The empty path is therefore not used to place a file.
        const std::filesystem::path clips = impl->settings.CacheFolder.empty()
                                                ? std::filesystem::path()
                                                : impl->settings.CacheFolder / "clips";
        // The job captures copies and no pointer to the catalogue's data, so the worker shares
        // nothing with the thread that changes the slots.
        auto decodeJob = [entry, source, clips] { return DecodeOnWorker(entry, source, clips); };
        Task<Decoded> decoding = RunOnWorker(std::move(decodeJob));
        Decoded decoded = co_await std::move(decoding);
        // The catalogue may have been closed while the worker was busy; checking again here avoids
        // making engine objects for it.
        impl->ThrowIfClosed();
        co_return MakePayload(entry, std::move(decoded));
    } catch (const AssetError& error) {
        // Closing concerns the whole catalogue, so this error passes on without an entry's name.
        if (error.Kind() == AssetErrorKind::Closed) {
            throw;
        }
        throw AssetError(error.Kind(), fmt::format("{}: {}", Describe(entry), error.what()));
    } catch (const std::exception& error) {
        throw AssetError(AssetErrorKind::CorruptFile,
                         fmt::format("{}: {}", Describe(entry), error.what()));
    }
}

}  // namespace

namespace catalog_detail {

// One more reference on the entry's payload, loading it first when nobody holds it.
Task<std::shared_ptr<Payload>> AcquireEntry(ImplPtr impl, CatalogEntry entry) {
    // Three cases follow: the payload is there and only gains a reference, another caller is
    // loading it and this one waits, or this call does the load itself. A reference is added only
    // on success, so a caller that gets an exception has nothing to give back.
    impl->ThrowIfClosed();
    {
        // This reference is not used after the wait below, because the slot may have been erased
        // by then; it is looked up anew instead.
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
                // The message was completed by the caller that ran the load and already names the
                // entry, so it is passed on unchanged.
                throw AssetError(done.ErrorKind().value_or(AssetErrorKind::CorruptFile),
                                 done.Error());
            }
            Slot& loaded = impl->slots[entry.Key];
            if (loaded.payload) {
                // Each waiter adds its own reference; the one counted by the loading caller does
                // not cover it.
                ++loaded.refs;
                co_return loaded.payload;
            }
            // Loaded and released again in between: load anew below.
        }
    }
    auto loading = std::make_shared<PayloadState>();
    // Published before the load is awaited, so callers arriving meanwhile find it and wait instead
    // of loading the file again.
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
    // Cleared before the waiters are woken, so one that asks for the entry again does not wait on
    // a load that is already over.
    slot.loading.reset();
    if (!payload) {
        // InstantiateNow may have filled and counted this slot while the load was running. Its
        // instances still hold it then, so a failed load erases the slot only when the count is
        // zero.
        if (slot.refs == 0) {
            impl->slots.erase(entry.Key);
        }
        FailState(loading, failureKind, failure);
        throw AssetError(failureKind, failure);
    }
    slot.payload = payload;
    // Counted before Finish, because a waiter resumed there could acquire and release the entry at
    // once and bring the count down to zero while this caller still needs it.
    ++slot.refs;
    loading->result = payload;
    loading->Finish(AssetStatus::Succeeded);
    co_return payload;
}

}  // namespace catalog_detail

namespace {

struct Resolved {
    // Points into the catalogue; StartLoad copies the entry into the coroutine instead of letting
    // it keep the pointer.
    const CatalogEntry* entry = nullptr;
    AssetAddress address;
};

template <typename T>
Resolved ResolveRequest(const Catalog& catalog, std::string_view text) {
    Resolved resolved;
    // Splits the address into the entry's key and an optional sprite name: "ui/icons[star]" gives
    // the key "ui/icons" and the sub-name "star". The checks that follow need only the catalogue,
    // so a mistaken request fails before any file is opened.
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
        // Compiled in for every type except Sprite, so only sprite requests reach the sheet and
        // frame checks below.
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
        // Without a name it is open which sprite is meant. Refusing here also keeps TakeOne from
        // calling Whole on a sheet, whose payload has no texture member set.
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
    // Relies on ResolveRequest: an address with a sub-name belongs to a sheet entry, so
    // payload.sheet is set, and a sprite address without one belongs to a plain texture.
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
        // Noted straight after the reference was gained, so the handler below gives it back if
        // taking the asset out fails. When AcquireEntry itself throws, no key is listed and
        // nothing is released.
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
    // Goes on after a failure, since the remaining loads may still gain references that have to be
    // listed before they can be returned. If the second and fourth of five entries fail, three
    // keys are collected and then released, and the error of the second is reported.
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
    // One failed entry fails the whole request; the assets that did load are not handed out.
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
        // Runs before the coroutine starts, so a bad address yields an operation that has already
        // failed when the caller receives it.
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
    // A label may sit on entries of several types. Those that cannot load as T are skipped without
    // a message, and only an empty remainder counts as a failure.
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

}  // namespace

// Accepts only operations that this catalogue started. A null state, one whose catalogue is gone
// and one from another catalogue are logged and otherwise ignored, so no foreign reference count
// is changed.
void AssetCatalog::ReleaseState(const std::shared_ptr<detail::AssetOperationStateBase>& state) {
    const std::shared_ptr<detail::AssetOperationOwner> owner =
        state ? state->owner.lock() : nullptr;
    // Both sides are compared as pointers to the owner base class, whose address may differ from
    // that of the Impl object itself.
    if (!owner || owner.get() != static_cast<detail::AssetOperationOwner*>(_impl.get())) {
        CatalogLog.Warning("Release of an operation this catalogue did not start is ignored");
        return;
    }
    _impl->ReleaseOperation(*state);
}

// Gives the operation back to whichever catalogue started it. When that one no longer exists there
// is no count left to lower, so nothing is done or logged.
void AssetCatalog::ReleaseStateToOrigin(
    const std::shared_ptr<detail::AssetOperationStateBase>& state) {
    if (!state) {
        return;
    }
    if (const std::shared_ptr<detail::AssetOperationOwner> owner = state->owner.lock()) {
        owner->ReleaseOperation(*state);
    }
}

int AssetCatalog::LoadedEntryCount() const {
    int count = 0;
    for (const auto& [key, slot] : _impl->slots) {
        // A slot also exists while its first load is running; it counts only once the payload has
        // arrived.
        if (slot.payload) {
            ++count;
        }
    }
    return count;
}

// Gives 0 for an unknown key as well as for an entry whose first load has not ended, since
// references are added only when a payload is there.
int AssetCatalog::ReferenceCount(std::string_view key) const {
    auto it = _impl->slots.find(std::string(key));
    return it == _impl->slots.end() ? 0 : it->second.refs;
}

// The load templates live in this file's unnamed namespace, so each loadable type gets its pair of
// members here. A new type needs a Request specialization as well as such a pair.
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

// Searches in frame order and returns the first match, so of two sprites with the same name the
// later one cannot be reached this way. Null means no match, which RunLoad reports as an unknown
// sub-asset.
std::shared_ptr<Sprite> SpriteSheet::GetSprite(std::string_view name) const {
    for (const auto& sprite : _sprites) {
        if (sprite->Name() == name) {
            return sprite;
        }
    }
    return nullptr;
}

// Wakes everyone who waits, coroutines first and callbacks after them, before it returns. The
// caller must therefore have stored the result and settled its own bookkeeping beforehand, as
// AcquireEntry does with its slot.
void detail::AssetOperationStateBase::Finish(AssetStatus finalStatus) {
    status = finalStatus;
    // Read before any waiter or callback runs, as these may copy or drop the result and change the
    // number.
    resultUseCountAtFinish = ResultUseCount();
    // Both lists are moved out first, so code that registers another waiter or callback while
    // being woken does not change the list being walked. The clear is needed because a moved-from
    // container need not be empty.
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

// Does not return. It throws a logic_error and not an AssetError, so handlers that catch only
// failed loads let a misuse of the operation pass through.
void detail::AssetOperationContractFailure(const char* message) {
    Log::Error(std::string_view(message));
    throw std::logic_error(message);
}

}  // namespace engine
