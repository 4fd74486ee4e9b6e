/*
 * Brings the records of a content system's live objects up to date and gathers them into a
 * TrelkData, one list per kind. SerializeTrelkData runs the four kinds one after another, and each
 * awaits its objects' own Serialize before collecting their records. Three kinds share
 * SerializeKind; imported photos have their own path because their pictures must also be written
 * to files. Since objects may disappear during any wait, the code works on handles and tests them
 * again after waiting. A list is assigned only once its kind has finished, so a failure leaves
 * that list as it was.
 */
#include "module/content/TrelkContentSystemSerializer.h"

#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "module/content/ContentError.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/TrelkUtils.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>


namespace trelk {
namespace {

const engine::Logger TrelkContentSystemSerializerLog("TrelkContentSystemSerializer");

// Called between kinds, because the next one reads its list from the system by reference. Throwing
// here ends the whole serialization, whereas a single destroyed object is merely left out.
void RequireSystemWhileSerializing(const engine::Handle<TrelkContentSystem>& system) {
    if (!system) {
        throw ContentError("The content system was destroyed while it was being serialized");
    }
}

// The live list of one kind, as handles copied before the first wait.
// Each list element is the very record the live object holds.
template <typename TObject, typename TRecord>
engine::Task<std::vector<Shared<TRecord>>> SerializeKind(
    std::vector<engine::Handle<TObject>> objects, const char* kind) {
    std::vector<Shared<TRecord>> records;
    records.reserve(objects.size());
    for (const auto& object : objects) {
        if (!object) {
            TrelkContentSystemSerializerLog.Warning(
                "A destroyed {} is still listed; it is left out", kind);
            continue;
        }
        // Objects are serialized one at a time, so the records keep the order of the list.
        engine::Task<void> serializing = object->Serialize();
        co_await std::move(serializing);
        // The object may have gone during the wait, and its record is reached through it, so the
        // handle is tested a second time.
        if (!object) {
            TrelkContentSystemSerializerLog.Warning(
                "A {} was destroyed while it was serialized; it is left out", kind);
            continue;
        }
        // The cast yields null when the record is not a TRecord. That ends the kind with an error
        // instead of silently dropping content from the saved data.
        std::shared_ptr<TRecord> record = object->template SharedContentAs<TRecord>();
        if (record == nullptr) {
            throw ContentError(std::string("A ") + kind + " holds a record of another kind");
        }
        records.emplace_back(std::move(record));
    }
    co_return records;
}

}  // namespace

// Both references are used across waits, so the caller must keep the data alive until the task
// ends. The system is checked after each kind except the last, after which nothing reads it again.
engine::Task<void> TrelkContentSystemSerializer::SerializeTrelkData(TrelkContentSystem& system,
                                                                    TrelkData& data) {
    co_await engine::SwitchToMainThread();
    engine::Handle<TrelkContentSystem> handle(&system);
    engine::Task<void> stickers = SerializeSpriteStickers(system, data);
    co_await std::move(stickers);
    RequireSystemWhileSerializing(handle);
    engine::Task<void> texts = SerializeTextStickers(system, data);
    co_await std::move(texts);
    RequireSystemWhileSerializing(handle);
    engine::Task<void> photos = SerializeImportedImageStickers(system, data);
    co_await std::move(photos);
    RequireSystemWhileSerializing(handle);
    engine::Task<void> templates = SerializeTemplateStickers(system, data);
    co_await std::move(templates);
}

engine::Task<void> TrelkContentSystemSerializer::SerializeSpriteStickers(TrelkContentSystem& system,
                                                                         TrelkData& data) {
    co_await engine::SwitchToMainThread();
    auto serializing = SerializeKind<TrelkStickerSpriteStickerObject, SpriteSticker>(
        system.Stickers(), "sprite sticker");
    // The assignment happens only after every sticker has succeeded; an error thrown by the wait
    // leaves the previous list in place. A system without stickers gives an empty list.
    data.StickersInformation = co_await std::move(serializing);
}

engine::Task<void> TrelkContentSystemSerializer::SerializeTextStickers(TrelkContentSystem& system,
                                                                       TrelkData& data) {
    co_await engine::SwitchToMainThread();
    auto serializing =
        SerializeKind<TrelkTextStickerObject, TextSticker>(system.Texts(), "text sticker");
    data.StickersTextInformation = co_await std::move(serializing);
}

engine::Task<void> TrelkContentSystemSerializer::SerializeTemplateStickers(
    TrelkContentSystem& system, TrelkData& data) {
    co_await engine::SwitchToMainThread();
    auto serializing = SerializeKind<TrelkTemplateStickerObject, TemplateSticker>(
        system.TemplateStickers(), "template object");
    data.CustomContent.TemplateStickers = co_await std::move(serializing);
}

engine::Task<void> TrelkContentSystemSerializer::SerializeImportedImageStickers(
    TrelkContentSystem& system, TrelkData& data) {
    co_await engine::SwitchToMainThread();
    const std::vector<engine::Handle<TrelkStickerImportedImageStickerObject>> photos =
        system.UserImportedImages();
    std::vector<Shared<ImportedImageSticker>> records;
    records.reserve(photos.size());
    // Each photo's PNG is encoded and written on a worker, all of them at once: a photo of
    // 2048 pixels takes longer than many frames. The pixels are copied here first, so the
    // textures may change or go meanwhile.
    std::vector<engine::Task<std::filesystem::path>> files;
    const std::filesystem::path cache = TrelkUtils::TemporaryCachePath();
    // Counts only the photos that are kept: if the second of three was destroyed, the other two
    // get 0 and 1. It therefore stays equal to the photo's position in both files and records.
    int index = 0;
    for (const auto& photo : photos) {
        if (!photo) {
            TrelkContentSystemSerializerLog.Warning(
                "A destroyed imported photo is still listed; it is left out");
            continue;
        }
        engine::Task<void> serializing = photo->Serialize();
        co_await std::move(serializing);
        // The handle is tested again after the wait, since reading the record through a destroyed
        // photo would not be valid.
        std::shared_ptr<ImportedImageSticker> record =
            photo ? photo->SharedContentAs<ImportedImageSticker>() : nullptr;
        if (record == nullptr) {
            TrelkContentSystemSerializerLog.Warning(
                "An imported photo was destroyed while it was serialized; it is left out");
            continue;
        }
        // Encoding needs the pixels on the CPU side, so a missing or unreadable texture ends the
        // kind with an error that names the photo's index.
        if (!record->ImportedTexture || !record->ImportedTexture->IsReadable()) {
            throw ContentError(fmt::format(
                "Imported photo {} has no readable picture, so it cannot be saved", index));
        }
        std::string fileName =
            PhotoFileName(index, RandomFileStem(), std::chrono::system_clock::now());
        // The captures are evaluated here, before the worker starts, so the pixels are taken from
        // the texture on this side. Only the encoding and the file write run on the worker, which
        // touches neither the record nor the texture.
        auto write = [pixels = record->ImportedTexture->GetImage(), cache,
                      fileName = std::move(fileName)] {
            return TrelkUtils::SaveImageLocally(cache, PublishImagesDirectory, fileName,
                                                engine::EncodePng(pixels));
        };
        files.push_back(engine::RunOnWorker(std::move(write)));
        // Pushed together with its task, so that files[i] and records[i] belong to the same photo;
        // the loop below relies on this pairing.
        records.emplace_back(std::move(record));
        ++index;
    }
    // Every file is waited for before the first failure is reported, so none is still being
    // written when the caller hears of it.
    std::exception_ptr failure;
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            // A write that failed rethrows here. The catch keeps the first error only and lets the
            // loop go on, so photos that were written still receive their path.
            const std::filesystem::path path = co_await std::move(files[i]);
            ImageData picture;
            picture.Url = path.string();
            // The whole UserPicture is replaced, so the record now names the local file and
            // nothing remains of an earlier picture entry.
            records[i]->UserPicture = picture;
            TrelkContentSystemSerializerLog.Info("Saved user imported image locally: {}",
                                                 path.string());
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    data.ImportedImages = std::move(records);
}

// The index starts again at 0 on each call, so the stem and the time are what tell the files of
// separate saves apart. Index 2 with stem k3x9a0bz gives a name beginning userPicture2_k3x9a0bz_.
std::string TrelkContentSystemSerializer::PhotoFileName(int index, const std::string& stem,
                                                        std::chrono::system_clock::time_point now) {
    return fmt::format("userPicture{}_{}_{}.png", index, stem, TrelkUtils::LocalFileTimeStamp(now));
}

std::string TrelkContentSystemSerializer::RandomFileStem() {
    return TrelkUtils::RandomFileStem();
}

}  // namespace trelk
