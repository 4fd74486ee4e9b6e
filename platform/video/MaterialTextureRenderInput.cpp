/*
 * Fills the frame buffer that RenderedFrameInput hands to DrawFrame by blitting one material over
 * it. A null material is refused on construction, so DrawFrame can use the pointer unchecked; a
 * blit that reports failure becomes an exception for the caller.
 */
#include "platform/video/MaterialTextureRenderInput.h"

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

#include <stdexcept>

namespace platform {

MaterialTextureRenderInput::MaterialTextureRenderInput(IMediaRecorder& recorder, IClock& clock,
                                                       std::shared_ptr<engine::Material> material)
    : MaterialTextureRenderInput(recorder, clock, std::move(material),
                                 detail::DeviceSupportsAsyncReadback()) {
}

MaterialTextureRenderInput::MaterialTextureRenderInput(IMediaRecorder& recorder, IClock& clock,
                                                       std::shared_ptr<engine::Material> material,
                                                       bool asynchronousReadback)
    : RenderedFrameInput(recorder, clock, asynchronousReadback), _material(std::move(material)) {
    // Tests the member, since the parameter was moved from in the initialiser list and is null by
    // now.
    if (!_material) {
        throw std::invalid_argument("MaterialTextureRenderInput needs a material");
    }
}

void MaterialTextureRenderInput::DrawFrame(
    const std::shared_ptr<engine::RenderTexture>& target) {
    // The source is null because the material brings its own texture.
    if (!engine::Graphics::Blit(nullptr, target.get(), _material.get())) {
        throw std::runtime_error("the material cannot be drawn");
    }
}

}  // namespace platform
