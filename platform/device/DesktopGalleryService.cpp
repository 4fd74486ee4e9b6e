/*
 * Plays a phone's gallery from plain folders: saves become files under an album, picks come from a
 * scripted queue, and image files become textures. Saving and picking ask the permission service
 * first, and a refusal gives back a task that is already finished; loading by path asks for no
 * permission. Writing and decoding run in worker jobs that turn exceptions into a message, where
 * an empty message means success. The jobs work on their own copies, while the device record, the
 * pick queue and the textures are handled outside them.
 */
#include "platform/device/DesktopGalleryService.h"

#include "engine/async/Awaitables.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"
#include "engine/image/ImageOps.h"
#include "engine/render/Texture2D.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

constexpr std::string_view GalleryServiceName = "gallery";

// An album or file name must stay inside its folder: one plain path component.
std::string CheckPlainName(std::string_view what, const std::string& name) {
    // Returns an error text, or an empty string for a good name: "beach.jpg" passes, "a/b" and
    // ".." do not. The explicit length 3 keeps the NUL character in the searched set, since a
    // plain literal would end before it.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        return fmt::format("the {} name \"{}\" is not a plain name", what, name);
    }
    return {};
}

// Saves from several workers may race for one name; choosing a free name and moving the
// temporary onto it happen under this lock, so neither replaces the other.
std::mutex& NameLock() {
    // One lock for the whole process, so two gallery objects that share a storage folder exclude
    // each other as well.
    static std::mutex lock;
    return lock;
}

// If "beach.jpg" is taken it tries "beach (1).jpg", then "beach (2).jpg", and so on. The answer
// holds only for the moment of the check, so the caller must keep NameLock until the name is in
// use.
std::filesystem::path FreeName(const std::filesystem::path& folder, const std::string& fileName) {
    const std::filesystem::path name(fileName);
    std::filesystem::path candidate = folder / name;
    for (int n = 1; std::filesystem::exists(candidate); ++n) {
        candidate =
            folder / fmt::format("{} ({}){}", name.stem().string(), n, name.extension().string());
    }
    return candidate;
}

// Writes `bytes` (or a copy of `source`) into `folder` under `fileName` or a free variant of it.
// Runs on a worker; throws std::filesystem::filesystem_error or std::runtime_error.
std::filesystem::path WriteIntoAlbum(const std::filesystem::path& folder,
                                     const std::string& fileName,
                                     const std::vector<std::uint8_t>& bytes,
                                     const std::filesystem::path& source) {
    // Shared by all workers, so two saves of the same file name get different temporaries, such as
    // ".beach.jpg.0.part" and ".beach.jpg.1.part".
    static std::atomic<int> temporaryCount{0};
    std::filesystem::create_directories(folder);
    // Placed in the target's own folder so that the final rename stays within one file system. The
    // leading dot keeps it out of AlbumFiles while it is being written.
    const std::filesystem::path temporary =
        folder / fmt::format(".{}.{}.part", fileName, temporaryCount.fetch_add(1));
    try {
        // An empty source path is what selects the bytes: SaveImage passes no source and SaveVideo
        // passes no bytes.
        if (source.empty()) {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Closed before the test because buffered data may reach the disk only now, and a
            // failed flush shows in the stream state.
            out.close();
            if (!out) {
                throw std::runtime_error("could not write " + temporary.string());
            }
        } else {
            std::filesystem::copy_file(source, temporary,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // Taken only after the slow writing, so saves wait for each other just for the name and
        // the rename. A rename can silently replace an existing file, so the check and the move
        // must not be separated.
        const std::lock_guard<std::mutex> hold(NameLock());
        const std::filesystem::path target = FreeName(folder, fileName);
        std::filesystem::rename(temporary, target);
        return target;
    } catch (...) {
        // The error-code overload does not throw, so a failed clean-up cannot hide the exception
        // that is rethrown below.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace

// The permission service and the record are kept by reference and must outlive this object and its
// unfinished tasks.
DesktopGalleryService::DesktopGalleryService(std::filesystem::path storageFolder,
                                             DesktopPermissionService& permissions,
                                             DeviceRecord& record)
    : _albumsFolder(std::move(storageFolder) / "Albums"),
      _permissions(permissions),
      _record(record) {
}

GallerySave DesktopGalleryService::SaveImage(std::vector<std::uint8_t> bytes, std::string album,
                                             std::string fileName) {
    return Save("save-image", std::move(bytes), {}, std::move(album), std::move(fileName));
}

GallerySave DesktopGalleryService::SaveVideo(std::filesystem::path file, std::string album,
                                             std::string fileName) {
    return Save("save-video", {}, std::move(file), std::move(album), std::move(fileName));
}

// The common path of both kinds of save. Permission is settled before the call returns, so the
// caller can read it at once while the result may still be on its way.
GallerySave DesktopGalleryService::Save(std::string action, std::vector<std::uint8_t> bytes,
                                        std::filesystem::path source, std::string album,
                                        std::string fileName) {
    GallerySave save;
    save.Permission = _permissions.CheckOrPrompt(Permissions::WriteExternalStorage);
    if (save.Permission != PermissionStatus::Granted) {
        _record.Add(std::string(GalleryServiceName), action, album + "/" + fileName,
                    std::string(ToString(save.Permission)));
        save.Result = engine::Task<GallerySaveResult>::FromResult(
            {false, {}, fmt::format("storage permission {}", ToString(save.Permission))});
        return save;
    }
    save.Result = RunSave(std::move(action), std::move(bytes), std::move(source), std::move(album),
                          std::move(fileName));
    return save;
}

// The parameters are taken by value because the coroutine is suspended while the file is written,
// and references to the caller's strings could be dead by then.
engine::Task<GallerySaveResult> DesktopGalleryService::RunSave(std::string action,
                                                               std::vector<std::uint8_t> bytes,
                                                               std::filesystem::path source,
                                                               std::string album,
                                                               std::string fileName) {
    const std::string subject = album + "/" + fileName;
    // The names are checked before the scripted error, so a bad name is reported as such even
    // while a save error is set.
    std::string error = CheckPlainName("album", album);
    if (error.empty()) {
        error = CheckPlainName("file", fileName);
    }
    if (error.empty()) {
        error = _saveError;
    }
    if (!error.empty()) {
        // A failure known at once still waits for a frame, so the caller sees it arrive later, as
        // it would from a real write.
        co_await engine::NextFrame();
        _record.Add(std::string(GalleryServiceName), action, subject, "failed: " + error);
        co_return GallerySaveResult{false, {}, error};
    }

    const std::filesystem::path folder = _albumsFolder / album;
    // Captures no pointer to the service, so the worker shares no state with it; the bytes are
    // moved in to spare a copy of the whole image.
    auto job = [folder, fileName, bytes = std::move(bytes),
                source = std::move(source)]() -> std::pair<std::filesystem::path, std::string> {
        try {
            return {WriteIntoAlbum(folder, fileName, bytes, source), {}};
        } catch (const std::exception& failure) {
            return {{}, failure.what()};
        }
    };
    engine::Task<std::pair<std::filesystem::path, std::string>> writing =
        engine::RunOnWorker(std::move(job));
    auto [path, failure] = co_await std::move(writing);
    if (!failure.empty()) {
        _record.Add(std::string(GalleryServiceName), action, subject, "failed: " + failure);
        co_return GallerySaveResult{false, {}, failure};
    }
    // Records the name really used, which differs from the requested one when that was taken, as
    // "beach (1).jpg".
    _record.Add(std::string(GalleryServiceName), action, album + "/" + path.filename().string(),
                "saved");
    co_return GallerySaveResult{true, path, {}};
}

GalleryPick DesktopGalleryService::PickImage(std::string title, std::string mimeFilter) {
    GalleryPick pick;
    pick.Permission = _permissions.CheckOrPrompt(Permissions::ReadExternalStorage);
    const std::string subject = fmt::format("{} ({})", title, mimeFilter);
    if (pick.Permission != PermissionStatus::Granted) {
        _record.Add(std::string(GalleryServiceName), "pick-image", subject,
                    std::string(ToString(pick.Permission)));
        pick.Result = engine::Task<std::optional<std::filesystem::path>>::FromResult(std::nullopt);
        return pick;
    }
    // Taken from the queue during the call, so picks are matched to calls in calling order,
    // however late the tasks are awaited. A refused permission returned above and used up no pick.
    // An empty queue and a queued nullopt both end as a cancelled picker.
    std::optional<std::filesystem::path> answer;
    if (!_picks.empty()) {
        answer = std::move(_picks.front());
        _picks.pop_front();
    }
    _record.Add(std::string(GalleryServiceName), "pick-image", subject,
                answer ? "picked " + answer->string() : std::string("cancelled"));
    // The pick is passed as a parameter and not captured: parameters are kept in the coroutine's
    // frame, while a capture would die with the temporary lambda at the end of this statement.
    pick.Result = [](std::optional<std::filesystem::path> picked)
        -> engine::Task<std::optional<std::filesystem::path>> {
        // The picker closes in a later frame.
        co_await engine::NextFrame();
        co_return picked;
    }(std::move(answer));
    return pick;
}

engine::Task<GalleryImageLoad> DesktopGalleryService::LoadImageAtPath(std::filesystem::path path,
                                                                      int maxSize, bool mipChain,
                                                                      bool linear) {
    auto job = [path, maxSize]() -> std::pair<engine::Image, std::string> {
        try {
            engine::Image image = engine::LoadImageFile(path);
            const int larger = std::max(image.Width(), image.Height());
            // A maxSize of 0 or less means no limit, and an image that already fits is never
            // enlarged.
            if (maxSize > 0 && larger > maxSize) {
                // For 4000 x 3000 and a maxSize of 1024 the scale is 0.256, giving 1024 x 768. The
                // lower clamp matters for thin images: 5000 x 1 at 1000 would round to a height of
                // 0 and is held at 1.
                const double scale = static_cast<double>(maxSize) / larger;
                const int width =
                    std::clamp(static_cast<int>(std::lround(image.Width() * scale)), 1, maxSize);
                const int height =
                    std::clamp(static_cast<int>(std::lround(image.Height() * scale)), 1, maxSize);
                image = engine::Resize(image, width, height);
            }
            return {std::move(image), {}};
        } catch (const std::exception& failure) {
            return {engine::Image(), failure.what()};
        }
    };
    engine::Task<std::pair<engine::Image, std::string>> decoding =
        engine::RunOnWorker(std::move(job));
    auto [image, error] = co_await std::move(decoding);
    if (!error.empty()) {
        _record.Add(std::string(GalleryServiceName), "load-image", path.string(),
                    "failed: " + error);
        co_return GalleryImageLoad{nullptr, error};
    }
    // RGBA8 images get a texture with alpha; any other format gets RGB24. The size is that of the
    // image after shrinking.
    auto texture = std::make_shared<engine::Texture2D>(image.Width(), image.Height(),
                                                       image.Format() == engine::PixelFormat::RGBA8
                                                           ? engine::TextureFormat::RGBA32
                                                           : engine::TextureFormat::RGB24,
                                                       mipChain, linear);
    texture->SetPixels(image);
    texture->SetName(path.filename().string());
    _record.Add(std::string(GalleryServiceName), "load-image", path.string(),
                fmt::format("loaded {} x {}", image.Width(), image.Height()));
    co_return GalleryImageLoad{std::move(texture), {}};
}

void DesktopGalleryService::QueuePick(std::optional<std::filesystem::path> file) {
    _picks.push_back(std::move(file));
}

std::filesystem::path DesktopGalleryService::AlbumFolder(const std::string& album) const {
    return _albumsFolder / album;
}

std::vector<std::filesystem::path> DesktopGalleryService::AlbumFiles(
    const std::string& album) const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code given, an album whose folder does not exist yields an empty list instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(AlbumFolder(album), error)) {
        // Names with a leading dot are skipped, which leaves out the temporaries of saves in
        // progress.
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order, so sorting is what makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace platform
