/*
 * Puts FFmpeg's C conventions behind C++ ones: contexts are released by deleters, numeric codes
 * become text, failures become exceptions, and its log callback feeds the engine's log.
 */
#include "platform/video/detail/Ffmpeg.h"

#include "engine/base/log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string_view>

namespace platform::detail {

void OutputFormatDeleter::operator()(AVFormatContext* context) const {
    if (context == nullptr) {
        return;
    }
    // avformat_free_context does not close the file, so that comes first; formats flagged
    // AVFMT_NOFILE do their own I/O and leave no pb to close.
    if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

void InputFormatDeleter::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

void Fail(VideoErrorKind kind, const std::string& message) {
    throw VideoError(kind, message);
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "FFmpeg error " + std::to_string(code);
    }
    return text;
}

namespace {

void ForwardLine(void* object, int level, const char* format, va_list args) {
    // FFmpeg's levels rise as severity falls, so warnings and errors pass and info, verbose and
    // debug lines are dropped.
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[1024];
    int prefix = 1;
    // Formatting uses up a va_list, so it works on a copy and leaves the caller's untouched.
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (!text.empty()) {
        engine::Log::Debug("[FFmpeg] " + std::string(text));
    }
}

}  // namespace

void RouteFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ForwardLine); });
}

}  // namespace platform::detail
