#pragma once
// Makes Mp4Recorders that write into one folder (the app's temporary cache on a phone), each
// into a new file named by the local time it started, "VID_yyyyMMddHHmmssfff.mp4" (with "-2",
// "-3", ... when that name is taken). Main thread.

#include "platform/video/IMediaRecorder.h"
#include "platform/video/Mp4Recorder.h"

#include <filesystem>
#include <functional>
#include <set>

namespace platform {

class Mp4RecorderFactory final : public IMediaRecorderFactory {
public:
    // The folder is made when the first recorder needs it.
    explicit Mp4RecorderFactory(std::filesystem::path folder, Mp4RecorderOptions options = {});
    // The folder as `folder()` names it when each recorder is made (a cache folder the app may
    // set after this factory exists).
    explicit Mp4RecorderFactory(std::function<std::filesystem::path()> folder,
                                Mp4RecorderOptions options = {});

    [[nodiscard]] std::unique_ptr<IMediaRecorder> CreateRecorder(
        const MediaRecorderSettings& settings) override;

    [[nodiscard]] std::filesystem::path Folder() const { return _folder(); }

private:
    std::function<std::filesystem::path()> _folder;
    Mp4RecorderOptions _options;
    std::set<std::filesystem::path> _handedOut;
};

}  // namespace platform
