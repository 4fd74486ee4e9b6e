#pragma once
// Drawing outside the cameras' pass: full-target blits with a material. Main thread.

#include <memory>

namespace engine {

class Material;
class RenderTexture;
class Texture;

class Graphics {
public:
    // Draws `material` over the whole of `destination` (the screen when null), with `source`
    // (when given) as its "_MainTex". Without a material the source is copied as it is.
    // False when nothing could be drawn (a destroyed target, a shader that does not build).
    static bool Blit(const std::shared_ptr<Texture>& source, RenderTexture* destination,
                     const Material* material = nullptr);
};

}  // namespace engine
