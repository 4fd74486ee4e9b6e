#include "engine/render/ScreenCapture.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/log.h"
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Texture2D.h"

namespace engine {

Image ScreenCapture::CaptureScreenshotAsImage(PixelFormat format) {
    gl::RequireMainThread("ScreenCapture");
    if (FrameLoop* loop = FrameLoop::Current();
        loop != nullptr && loop->InFrame() && loop->CurrentPhase() < FramePhase::EndOfFrame) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            Log::Warning(
                "[ScreenCapture] captured before the frame was drawn; the picture is the "
                "previous frame's");
        }
    }
    GraphicsDevice& device = GraphicsDevice::Get();
    return RenderBackend::ReadTarget(nullptr, {0, 0, device.ScreenWidth(), device.ScreenHeight()},
                                     format);
}

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
    auto texture = Texture2D::FromImage(CaptureScreenshotAsImage(PixelFormat::RGBA8));
    texture->SetName("Screenshot");
    // Not applied here: most captures are only encoded or watermarked on the CPU, and one that is
    // shown is uploaded when it is first drawn. A full-screen upload costs as much as the read.
    return texture;
}

}  // namespace engine
