/*
 * Builds each recorder on a file path that it has not given out before and that is not on disk at
 * that moment. A request passes through the settings check, the folder lookup and creation, then
 * the choice of a name from the local time. The set of names handed out lives as long as the
 * factory and only grows.
 */
#include "platform/video/Mp4RecorderFactory.h"

#include "platform/video/VideoError.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <system_error>

namespace platform {

namespace {

std::string LocalTimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Only the part below one second is kept: 5042 ms since the epoch gives 42, which the format
    // pads to "042".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return fmt::format("{:%Y%m%d%H%M%S}{:03d}", local, static_cast<int>(millis));
}

}  // namespace

// The fixed path is wrapped in a function, so the rest of the class has one way to ask for the
// folder.
Mp4RecorderFactory::Mp4RecorderFactory(std::filesystem::path folder, Mp4RecorderOptions options)
    : _folder([folder = std::move(folder)] { return folder; }), _options(std::move(options)) {
}

Mp4RecorderFactory::Mp4RecorderFactory(std::function<std::filesystem::path()> folder,
                                       Mp4RecorderOptions options)
    : _folder(std::move(folder)), _options(std::move(options)) {
}

std::unique_ptr<IMediaRecorder> Mp4RecorderFactory::CreateRecorder(
    const MediaRecorderSettings& settings) {
    // Checked first, so that refused settings leave no folder behind and use up no name.
    Mp4Recorder::CheckSettings(settings);
    const std::filesystem::path folder = _folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw VideoError(VideoErrorKind::Io, fmt::format("cannot make the folder {}: {}",
                                                         folder.string(), error.message()));
    }
    const std::string stem = "VID_" + LocalTimeStamp();
    std::filesystem::path file = folder / (stem + ".mp4");
    // A recorder's worker creates its file a moment later, so names handed out are remembered
    // as well as looked for on disk.
    for (int n = 2; _handedOut.contains(file) || std::filesystem::exists(file); ++n) {
        file = folder / fmt::format("{}-{}.mp4", stem, n);
    }
    _handedOut.insert(file);
    return std::make_unique<Mp4Recorder>(settings, file, _options);
}

}  // namespace platform
