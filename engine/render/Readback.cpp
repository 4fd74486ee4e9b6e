/*
 * Copies pixels from a render target to the CPU, either at once or without stalling. An
 * asynchronous request starts a copy into a pixel buffer, places a fence behind it and joins the
 * pending list. Poll later checks the fences, fills in the requests and runs the callbacks.
 * Buffers travel from TakeBuffer through a pending entry to GiveBackBuffer, which keeps a few for
 * the next request. The two lists have no lock, so the work belongs on the main thread.
 */
#include "engine/render/Readback.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"

#include <fmt/format.h>

#include <cstring>
#include <exception>
#include <span>
#include <stdexcept>
#include <vector>

namespace engine {

namespace {

// One copy under way. The entry has no destructor that frees GL objects: Poll or AbandonPending
// must dispose of the fence and the buffer. A buffer of 0 means that it has already been given
// back.
struct PendingReadback {
    std::shared_ptr<AsyncGPUReadbackRequest> request;
    AsyncGPUReadback::Callback callback;
    // Set instead of `callback` by RequestPixels: the buffer is mapped for it, no Image is made.
    AsyncGPUReadback::PixelsCallback pixels;
    GLuint buffer = 0;
    GLsync fence = nullptr;
    size_t bytes = 0;
};

// Entries are in the order they were requested; RequestPixels depends on new ones being added at
// the back.
std::vector<PendingReadback>& Pending() {
    static std::vector<PendingReadback> pending;
    return pending;
}

// Pixel buffers are kept for reuse: recorders read back a frame of the same size every frame.
struct SpareBuffer {
    GLuint buffer;
    size_t bytes;
};
constexpr size_t MaxSpareBuffers = 4;

std::vector<SpareBuffer>& Spares() {
    static std::vector<SpareBuffer> spares;
    return spares;
}

// Only an exact size matches. The buffer leaves the spare list, so two copies under way never
// share one. A reused buffer still holds old pixels until the new copy overwrites them.
GLuint TakeBuffer(size_t bytes) {
    auto& spares = Spares();
    for (size_t i = 0; i < spares.size(); ++i) {
        if (spares[i].bytes == bytes) {
            GLuint buffer = spares[i].buffer;
            spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i));
            return buffer;
        }
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    // While a pack buffer is bound, glReadPixels takes its pointer argument as an offset into that
    // buffer, so it must not stay bound for other code.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return buffer;
}

void GiveBackBuffer(GLuint buffer, size_t bytes) {
    auto& spares = Spares();
    // New spares go to the back, so the front is the one kept longest. With four kept, a fifth
    // pushes out the first, which lets sizes no longer in use drop away.
    if (spares.size() >= MaxSpareBuffers) {
        gl::Release(gl::ObjectType::Buffer, spares.front().buffer);
        spares.erase(spares.begin());
    }
    spares.push_back({buffer, bytes});
}

// The pixels of a RequestPixels read-back, seen in the mapped buffer; gives the buffer back.
// False when the buffer cannot be mapped.
bool CallWithMappedPixels(PendingReadback& entry, int width, int height) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, entry.buffer);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                          static_cast<GLsizeiptr>(entry.bytes), GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        // An exception is caught here so that the unmapping and the return of the buffer below
        // still happen. It counts as a failed callback, not a failed read-back: the function still
        // returns true.
        try {
            entry.pixels(std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), entry.bytes),
                         width, height);
        } catch (const std::exception& error) {
            Log::Error("[AsyncGPUReadback] completion callback failed: {}", error.what());
        }
        // The span given to the callback ends here; whoever needs the pixels longer must copy
        // them. GL also needs the buffer unmapped before it can be read into again.
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    GiveBackBuffer(entry.buffer, entry.bytes);
    entry.buffer = 0;
    return mapped != nullptr;
}

}  // namespace

Image ReadPixels(RenderTexture* source, PixelFormat format) {
    gl::RequireMainThread("ReadPixels");
    return ReadPixels(
        source, {0, 0, RenderBackend::TargetWidth(source), RenderBackend::TargetHeight(source)},
        format);
}

Image ReadPixels(RenderTexture* source, RectInt rect, PixelFormat format) {
    gl::RequireMainThread("ReadPixels");
    if (source != nullptr && source->IsDestroyed()) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            "ReadPixels: the target is destroyed");
    }
    return RenderBackend::ReadTarget(source, rect, format);
}

const Image& AsyncGPUReadbackRequest::GetData() const {
    // Poll sets _done for failures too, so both flags are needed to tell an unfinished request
    // from a failed one.
    if (!_done || _hasError) {
        throw std::logic_error(_done ? "AsyncGPUReadbackRequest::GetData: the read-back failed"
                                     : "AsyncGPUReadbackRequest::GetData: not done yet");
    }
    return _data;
}

std::shared_ptr<const AsyncGPUReadbackRequest> AsyncGPUReadback::Request(RenderTexture* source,
                                                                         Callback callback,
                                                                         PixelFormat format) {
    gl::RequireMainThread("AsyncGPUReadback::Request");
    return Request(source,
                   {0, 0, RenderBackend::TargetWidth(source), RenderBackend::TargetHeight(source)},
                   std::move(callback), format);
}

std::shared_ptr<const AsyncGPUReadbackRequest> AsyncGPUReadback::Request(RenderTexture* source,
                                                                         RectInt rect,
                                                                         Callback callback,
                                                                         PixelFormat format) {
    gl::RequireMainThread("AsyncGPUReadback::Request");
    if (RenderPipeline::Current() == nullptr) {
        throw std::logic_error("AsyncGPUReadback::Request: no RenderPipeline to complete it");
    }
    if (source != nullptr && source->IsDestroyed()) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            "AsyncGPUReadback::Request: the target is destroyed");
    }
    int w = RenderBackend::TargetWidth(source);
    int h = RenderBackend::TargetHeight(source);
    // The rectangle may touch the far edges: in a target 640 wide, x = 600 with width 40 passes
    // and width 41 throws. Empty rectangles are refused as well.
    if (rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 || rect.XMax() > w ||
        rect.YMax() > h) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("AsyncGPUReadback: {} x {} at ({}, {}) is not inside the "
                                        "{} x {} target",
                                        rect.width, rect.height, rect.x, rect.y, w, h));
    }
    auto request = std::make_shared<AsyncGPUReadbackRequest>();
    request->_rect = rect;
    request->_format = format;
    request->_requestFrame = Time::FrameCount();

    PendingReadback pending;
    pending.request = request;
    pending.callback = std::move(callback);
    // Four bytes per pixel whatever the requested format, since the copy is always RGBA and Poll
    // converts later. 640 x 480 needs 1,228,800 bytes. Widening before multiplying keeps large
    // sizes from overflowing int.
    pending.bytes = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 4;
    pending.buffer = TakeBuffer(pending.bytes);

    GLint previous = 0;
    // This query names the draw framebuffer; the restore further down binds it for reading and
    // drawing alike.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, RenderBackend::FramebufferOf(source));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pending.buffer);
    // With a pack buffer bound, the null pointer means offset 0 in it, and the call can return
    // before the pixels have arrived.
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Placed after the read, so that once it signals, the copy into the buffer is complete.
    pending.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without a flush the fence might never reach the GPU while we only poll.
    glFlush();
    gl::LogErrors("AsyncGPUReadback::Request");
    Pending().push_back(std::move(pending));
    return request;
}

std::shared_ptr<const AsyncGPUReadbackRequest> AsyncGPUReadback::RequestPixels(
    RenderTexture* source, PixelsCallback callback) {
    // Request has just put its entry at the back of the list, so that is the one to receive the
    // callback. If Request throws, the next line is not reached and no other entry is touched.
    auto request = Request(source, Callback{}, PixelFormat::RGBA8);
    Pending().back().pixels = std::move(callback);
    return request;
}

int AsyncGPUReadback::PendingCount() {
    return static_cast<int>(Pending().size());
}

// Works in two passes. The first moves finished entries out of the pending list and records their
// results; the second runs callbacks. Entries whose copy is still running stay for a later call.
void AsyncGPUReadback::Poll() {
    auto& pending = Pending();
    if (pending.empty() || !gl::CanCallGl()) {
        return;
    }
    int64_t frame = Time::FrameCount();
    std::vector<PendingReadback> finished;
    // The index advances only when an entry stays, because erasing moves the next entry into the
    // same place.
    for (size_t i = 0; i < pending.size();) {
        PendingReadback& entry = pending[i];
        if (entry.request->_requestFrame >= frame) {
            ++i;  // completions always arrive in a later frame
            continue;
        }
        // A timeout of 0 only asks for the state and does not wait. A failed wait is not a
        // timeout, so it falls through and ends as an error instead of being polled forever.
        GLenum status = glClientWaitSync(entry.fence, 0, 0);
        if (status == GL_TIMEOUT_EXPIRED) {
            ++i;
            continue;
        }
        // Refers to the request object itself, not to the entry, so moving the entry out of the
        // list does not affect it.
        AsyncGPUReadbackRequest& request = *entry.request;
        const bool signalled = status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
        if (signalled && entry.pixels) {
            // Mapped in the callback pass below, which gives the buffer back.
        } else if (signalled) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, entry.buffer);
            const void* mapped = glMapBufferRange(
                GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(entry.bytes), GL_MAP_READ_BIT);
            if (mapped != nullptr) {
                // The bytes are copied so that the buffer can be unmapped and reused at once,
                // while the image lives on in the request.
                std::vector<uint8_t> rgba(entry.bytes);
                std::memcpy(rgba.data(), mapped, entry.bytes);
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
                request._data = FromRgbaRows(request._rect.width, request._rect.height,
                                             std::move(rgba), request._format);
            } else {
                request._hasError = true;
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        } else {
            request._hasError = true;
        }
        request._done = true;
        request._completedFrame = frame;
        glDeleteSync(entry.fence);
        // A pixel request that succeeded keeps its buffer for the second pass; every other entry
        // is done with it now.
        if (!entry.pixels || request._hasError) {
            GiveBackBuffer(entry.buffer, entry.bytes);
            entry.buffer = 0;
        }
        finished.push_back(std::move(entry));
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Callbacks run after the list is settled, so that they may request more.
    for (PendingReadback& entry : finished) {
        // A failed fence has already set the buffer to 0, so the pixel callback is skipped and
        // only the error below is logged.
        if (entry.pixels && entry.buffer != 0 &&
            !CallWithMappedPixels(entry, entry.request->_rect.width,
                                  entry.request->_rect.height)) {
            entry.request->_hasError = true;
        }
        if (entry.request->_hasError) {
            Log::Error("[AsyncGPUReadback] the read-back of frame {} failed",
                       entry.request->_requestFrame);
        }
        // Entries from RequestPixels have none. An image callback runs even after a failure, so it
        // must check for the error before calling GetData, which would throw.
        if (!entry.callback) {
            continue;
        }
        // Caught for each entry, so that one failing callback does not keep the others from
        // running.
        try {
            entry.callback(*entry.request);
        } catch (const std::exception& error) {
            Log::Error("[AsyncGPUReadback] completion callback failed: {}", error.what());
        }
    }
}

// Ends every pending request as failed without calling its callback. Callers still holding a
// request see it as done, and GetData throws. The buffers are released instead of joining the
// spares.
void AsyncGPUReadback::AbandonPending() {
    auto& pending = Pending();
    for (PendingReadback& entry : pending) {
        entry.request->_done = true;
        entry.request->_hasError = true;
        gl::ReleaseSync(entry.fence);
        gl::Release(gl::ObjectType::Buffer, entry.buffer);
    }
    pending.clear();
}

}  // namespace engine
