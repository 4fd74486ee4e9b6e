#pragma once
// Captures of what the screen shows. Call after the frame has been drawn, from an EndOfFrame
// continuation (`co_await EndOfFrame()`): earlier in a frame the screen still holds the previous
// frame's picture, later (after Present) a window surface's content is undefined.

#include "engine/image/Image.h"

#include <memory>

namespace engine {

class Texture2D;

class ScreenCapture {
public:
    // A new RGBA32 texture of the screen's size with a readable CPU copy; its GPU copy is made
    // when it is first drawn (or by Apply). The caller owns it. Main thread.
    [[nodiscard]] static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
    // The same pixels as an image.
    [[nodiscard]] static Image CaptureScreenshotAsImage(PixelFormat format = PixelFormat::RGBA8);
};

}  // namespace engine
