/*
 * Holds the GLSL sources and render states of the built-in shaders, and hands out property ids.
 * Find returns a cached shader or builds one from its Definition, whose property names the
 * constructor turns into ids through PropertyToID. Nothing is compiled here; a new shader only
 * carries its sources and state, with _program at 0. Find keeps its own mutex while the
 * constructor takes the property table's, so code holding the table's mutex must never call Find.
 */
#include "engine/render/Shader.h"

#include "engine/render/GlInternal.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine {

namespace {

// The two containers are inverses: names[ids[s]] is s. Entries are never removed or reordered,
// which keeps an id valid for the life of the process.
struct PropertyTable {
    std::mutex mutex;
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names{""};  // id 0 is no property
};

PropertyTable& SharedPropertyTable() {
    static PropertyTable table;
    return table;
}

// GLSL ES wants #version on the very first line, so the text starts right after the opening
// parenthesis. With _MainTex_ST (2, 1, 0.5, 0), UV (0.5, 1) becomes (1.5, 1) in v_UV, while
// v_RawUV stays untouched for shaders that need the position within the quad.
constexpr const char* CommonVertex = R"(#version 300 es
in vec3 a_Position;
in vec2 a_UV;
in vec4 a_Color;
uniform mat4 u_MVP;
uniform vec4 _MainTex_ST;
out vec2 v_UV;
out vec2 v_RawUV;
out vec4 v_Color;
void main() {
    v_UV = a_UV * _MainTex_ST.xy + _MainTex_ST.zw;
    v_RawUV = a_UV;
    v_Color = a_Color;
    gl_Position = u_MVP * vec4(a_Position, 1.0);
}
)";

constexpr const char* ColorFragment = R"(#version 300 es
precision mediump float;
in vec2 v_UV;
in vec4 v_Color;
uniform vec4 _BaseColor;
uniform vec4 u_RendererColor;
out vec4 o_Color;
void main() {
    o_Color = _BaseColor * v_Color * u_RendererColor;
}
)";

constexpr const char* TexturedFragment = R"(#version 300 es
precision mediump float;
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform vec4 _BaseColor;
uniform vec4 u_RendererColor;
out vec4 o_Color;
void main() {
    o_Color = texture(_MainTex, v_UV) * _BaseColor * v_Color * u_RendererColor;
}
)";

// Expects UVs running from 0 to 1 across the quad, so d is 0 at the centre and 1 at the middle of
// each side. Coverage is full up to 0.8, one half at 0.9 and zero from 1.0, which cuts off the
// corners. Using v_RawUV keeps the disc in place when the texture is tiled or shifted.
constexpr const char* PointFragment = R"(#version 300 es
precision mediump float;
in vec2 v_UV;
in vec2 v_RawUV;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform vec4 _BaseColor;
uniform vec4 u_RendererColor;
out vec4 o_Color;
void main() {
    float d = length(v_RawUV * 2.0 - 1.0);
    float coverage = 1.0 - smoothstep(0.8, 1.0, d);
    o_Color = texture(_MainTex, v_UV) * _BaseColor * v_Color * u_RendererColor;
    o_Color.a *= coverage;
}
)";

using PropertyList = std::vector<std::pair<const char*, ShaderPropertyType>>;

// _MainTex_ST is not listed here although the shared vertex shader reads it, because
// ColorFragment's output does not depend on v_UV.
const PropertyList ColorProperties = {{"_BaseColor", ShaderPropertyType::Color}};
const PropertyList TexturedProperties = {{"_BaseColor", ShaderPropertyType::Color},
                                         {"_MainTex", ShaderPropertyType::Texture},
                                         {"_MainTex_ST", ShaderPropertyType::Vector}};

}  // namespace

// Filled by position in Definitions, so field order matters: swapping two of the four bools would
// still compile. Sources and property lists are held as plain pointers and must outlive every
// shader.
struct Shader::Definition {
    const char* name;
    int renderQueue;
    bool blend;
    bool depthTest;
    bool depthWrite;
    bool fullScreen;
    const char* vertex;
    const char* fragment;
    const PropertyList* properties;
};

namespace {

// The flags in each row are blend, depth test, depth write and full screen. Transparent rows test
// depth but don't write it, so opaque geometry hides them while they don't block one another. The
// background does neither, so whatever is drawn later covers it.
const std::vector<Shader::Definition>& Definitions() {
    static const std::vector<Shader::Definition> definitions = {
        {"Unlit/Color", RenderQueue::Geometry, false, true, true, false, CommonVertex,
         ColorFragment, &ColorProperties},
        {"Unlit/Texture", RenderQueue::Geometry, false, true, true, false, CommonVertex,
         TexturedFragment, &TexturedProperties},
        {"Unlit/Transparent", RenderQueue::Transparent, true, true, false, false, CommonVertex,
         TexturedFragment, &TexturedProperties},
        {"Sprites/Default", RenderQueue::Transparent, true, true, false, false, CommonVertex,
         TexturedFragment, &TexturedProperties},
        {"Text/Default", RenderQueue::Transparent, true, true, false, false, CommonVertex,
         TexturedFragment, &TexturedProperties},
        {"Lines/VertexColor", RenderQueue::Transparent, true, true, false, false, CommonVertex,
         TexturedFragment, &TexturedProperties},
        {"Particles/Point", RenderQueue::Transparent, true, true, false, false, CommonVertex,
         PointFragment, &TexturedProperties},
        {"Camera/Background", RenderQueue::Background, false, false, false, true, CommonVertex,
         TexturedFragment, &TexturedProperties},
    };
    return definitions;
}

}  // namespace

int Shader::PropertyToID(std::string_view name) {
    auto& table = SharedPropertyTable();
    std::lock_guard lock(table.mutex);
    // The table's size is the next free id, and slot 0 is taken, so the first name gets 1. For a
    // known name the candidate is dropped and the stored id returned.
    auto [it, inserted] =
        table.ids.try_emplace(std::string(name), static_cast<int>(table.names.size()));
    if (inserted) {
        table.names.emplace_back(name);
    }
    return it->second;
}

// Returns a copy, because a later PropertyToID on another thread may reallocate the names once the
// lock is gone. Ids never handed out, 0 and negatives included, give an empty string.
std::string Shader::PropertyName(int id) {
    auto& table = SharedPropertyTable();
    std::lock_guard lock(table.mutex);
    if (id <= 0 || id >= static_cast<int>(table.names.size())) {
        return {};
    }
    return table.names[static_cast<size_t>(id)];
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    // Built-in shaders live for the whole process; materials share them.
    static std::mutex mutex;
    // The transparent comparator lets find take the string_view without building a string.
    static std::map<std::string, std::shared_ptr<Shader>, std::less<>> made;
    // Held through construction, so two threads asking for the same name at once get the same
    // shader.
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end()) {
        return it->second;
    }
    for (const Definition& definition : Definitions()) {
        if (name == definition.name) {
            // The constructor is private, which rules out make_shared.
            std::shared_ptr<Shader> shader(new Shader(definition));
            made.emplace(std::string(name), shader);
            return shader;
        }
    }
    // Matching is exact and case-sensitive. A miss isn't cached, so each lookup of an unknown name
    // scans the table again.
    return nullptr;
}

Shader::Shader(const Definition& definition)
    : _name(definition.name),
      _renderQueue(definition.renderQueue),
      _blend(definition.blend),
      _depthTest(definition.depthTest),
      _depthWrite(definition.depthWrite),
      _fullScreen(definition.fullScreen),
      _vertexSource(definition.vertex),
      _fragmentSource(definition.fragment) {
    for (const auto& [propertyName, type] : *definition.properties) {
        _properties.push_back({PropertyToID(propertyName), type});
    }
}

Shader::~Shader() {
    gl::Release(gl::ObjectType::Program, _program);
}

// A linear search is enough, as the built-in lists have at most three entries.
bool Shader::HasProperty(int id) const {
    for (const ShaderProperty& property : _properties) {
        if (property.id == id) {
            return true;
        }
    }
    return false;
}

}  // namespace engine
