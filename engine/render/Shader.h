#pragma once
// The built-in shader set and the process-wide property ids that materials and property blocks
// key their values by. Shaders are looked up by name; each states its render queue, blending
// and depth use, and the properties it reads with their defaults:
//
//   "Unlit/Color"         opaque       _BaseColor x vertex colour
//   "Unlit/Texture"       opaque       _MainTex (with _MainTex_ST) x _BaseColor x vertex colour
//   "Unlit/Transparent"   transparent  as Unlit/Texture, alpha-blended (plane visuals, fades)
//   "Sprites/Default"     transparent  as Unlit/Transparent, tinted by the renderer's colour
//   "Text/Default"        transparent  glyph atlas coverage x vertex colour x _BaseColor
//   "Lines/VertexColor"   transparent  as Sprites/Default for line strips (scrolling _MainTex)
//   "Particles/Point"     transparent  round soft points, vertex colour x _BaseColor
//   "Camera/Background"   background   _MainTex (with _MainTex_ST) x _BaseColor over the whole
//                                      target, without depth (the camera image in AR)
//
// Defaults: colours and *_ST vectors white / (1, 1, 0, 0), textures an opaque white pixel,
// floats 0. GL programs are compiled on first use, on the main thread.

#include "engine/base/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class RenderBackend;

namespace RenderQueue {
inline constexpr int Background = 1000;
inline constexpr int Geometry = 2000;
inline constexpr int AlphaTest = 2450;
// Queues from here on are transparent: drawn after opaque ones, sorted, without depth writes.
inline constexpr int TransparentFrom = 2500;
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

enum class ShaderPropertyType { Color, Vector, Float, Texture };

struct ShaderProperty {
    int id = 0;
    ShaderPropertyType type = ShaderPropertyType::Color;
};

class Shader {
public:
    // The same id for the same name, for the life of the process. Any thread.
    [[nodiscard]] static int PropertyToID(std::string_view name);
    [[nodiscard]] static std::string PropertyName(int id);

    // A built-in shader by name; null when there is none of that name.
    [[nodiscard]] static std::shared_ptr<Shader> Find(std::string_view name);

    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] int RenderQueue() const { return _renderQueue; }
    [[nodiscard]] bool HasProperty(int id) const;
    [[nodiscard]] const std::vector<ShaderProperty>& Properties() const { return _properties; }

    struct Definition;

private:
    friend class RenderBackend;
    explicit Shader(const Definition& definition);

    struct Uniform {
        int location = -1;
        int propertyId = 0;
        ShaderPropertyType type = ShaderPropertyType::Float;
        int unit = 0;      // textures
        Vector4 fallback;  // vectors nobody set
    };

    std::string _name;
    int _renderQueue = 2000;
    bool _blend = false;
    bool _depthTest = true;
    bool _depthWrite = true;
    bool _fullScreen = false;
    const char* _vertexSource = nullptr;
    const char* _fragmentSource = nullptr;
    std::vector<ShaderProperty> _properties;

    // GL side, made on first use.
    uint32_t _program = 0;
    int _mvpLocation = -1;
    int _rendererColorLocation = -1;
    std::vector<Uniform> _uniforms;
};

}  // namespace engine
