#pragma once
// The video services of one build, as the module is handed them: each may be null where the
// build has none. Not owned: whoever runs the module keeps them alive for its whole life.

#include "platform/video/IMediaRecorder.h"
#include "platform/video/IMoviePlayer.h"

namespace platform {

struct VideoServices {
    IMediaRecorderFactory* Recorders = nullptr;
    IMoviePlayer* MoviePlayer = nullptr;
};

}  // namespace platform
