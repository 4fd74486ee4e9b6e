/*
 * Turns a DrawItem into one GL draw call. Draw builds or selects the shader program, applies its
 * blend and depth state, fills its uniforms from the item's property block or the material, then
 * binds the mesh and draws it. Programs and vertex buffers are made on first use and kept in the
 * Shader and Mesh. A cache of the last state sent, shared by the functions here, skips redundant
 * GL calls; it holds only as long as blend, depth and program changes go through it or are
 * followed by ResetStateCache.
 */
#include "engine/base/log.h"
#include "engine/render/GlInternal.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

namespace {

// What GL was last told. -1 means unknown and equals neither 0 nor 1, so the first ApplyState
// after a reset sends every setting.
struct StateCache {
    int blend = -1;
    int depthTest = -1;
    int depthWrite = -1;
    GLuint program = 0;
};

StateCache g_state;

// Interleaved vertex: position (3), uv (2), colour (4).
constexpr int FloatsPerVertex = 9;

// Corners at -1 and 1 cover clip space exactly, so the quad fills the viewport under an identity
// matrix. V is 0 at the bottom edge, in step with bottom-up rows. No colours are set, so BindMesh
// supplies white.
Mesh& FullScreenQuad() {
    static Mesh* quad = [] {
        auto* mesh = new Mesh();  // lives for the process, like the context it is drawn with
        mesh->SetName("FullScreenQuad");
        mesh->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
        mesh->SetUVs({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        mesh->SetTriangles({0, 1, 2, 0, 2, 3});
        return mesh;
    }();
    return *quad;
}

// A broken shader fails again at every draw that uses it; keying on the full text logs each
// distinct message once instead of every frame.
void ReportOnce(const std::string& what) {
    static std::unordered_set<std::string> reported;
    if (reported.insert(what).second) {
        Log::Error("[Renderer] " + what);
    }
}

GLenum ToGl(MeshTopology topology) {
    switch (topology) {
        case MeshTopology::Triangles:
            return GL_TRIANGLES;
        case MeshTopology::Lines:
            return GL_LINES;
        case MeshTopology::LineStrip:
            return GL_LINE_STRIP;
        case MeshTopology::Points:
            return GL_POINTS;
    }
    return GL_TRIANGLES;
}

// The property block wins over the material. The result points into the caller's storage, so it is
// valid only as long as that variable lives; null means neither has the value, and Draw then takes
// the uniform's fallback.
const Vector4* FindVector(const MaterialPropertyBlock* block, const Material& material, int id,
                          Vector4& storage) {
    if (block != nullptr) {
        if (auto value = block->FindVector(id)) {
            storage = *value;
            return &storage;
        }
    }
    if (auto value = material.Values().FindVector(id)) {
        storage = *value;
        return &storage;
    }
    return nullptr;
}

}  // namespace

// Changes no GL state itself; it only makes the next draw send everything again. Needed after code
// that sets blend, depth or program state without updating the cache.
void RenderBackend::ResetStateCache() {
    g_state = StateCache();
}

// Leaves the shader's program current, which the glUniform calls in Draw depend on. The first
// successful call also reads the program's uniforms into the shader; after a failure _program
// stays 0, so the next draw tries the build again.
bool RenderBackend::UseShader(Shader& shader) {
    if (shader._program == 0) {
        try {
            shader._program =
                gl::BuildProgram(shader._name, shader._vertexSource, shader._fragmentSource);
        } catch (const std::exception& error) {
            ReportOnce(error.what());
            return false;
        }
        GLuint program = shader._program;
        // glUniform1i below writes to the current program, so it must be in use before the
        // samplers get their units.
        glUseProgram(program);
        g_state.program = program;
        shader._mvpLocation = glGetUniformLocation(program, "u_MVP");
        shader._rendererColorLocation = glGetUniformLocation(program, "u_RendererColor");
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            char name[128] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type,
                               name);
            std::string uniformName(name);
            // The u_ prefix is kept for values the renderer supplies, such as u_MVP; they must not
            // be looked up in materials.
            if (uniformName.starts_with("u_")) {
                continue;
            }
            Shader::Uniform uniform;
            uniform.location = glGetUniformLocation(program, name);
            uniform.propertyId = Shader::PropertyToID(uniformName);
            if (type == GL_FLOAT_VEC4) {
                uniform.type = ShaderPropertyType::Vector;
                uniform.fallback = DefaultVectorFor(uniform.propertyId);
            } else if (type == GL_FLOAT) {
                uniform.type = ShaderPropertyType::Float;
            } else if (type == GL_SAMPLER_2D) {
                uniform.type = ShaderPropertyType::Texture;
                // Only samplers take a number: with a float between two samplers, these get units
                // 0 and 1. The assignment is stored in the program, so Draw just binds each
                // texture to the recorded unit.
                uniform.unit = unit++;
                glUniform1i(uniform.location, uniform.unit);
            } else {
                continue;  // the built-in set has no other kinds
            }
            shader._uniforms.push_back(uniform);
        }
        gl::LogErrors("shader reflection");
    }
    if (g_state.program != shader._program) {
        glUseProgram(shader._program);
        g_state.program = shader._program;
    }
    return true;
}

// Each setting is compared with the cache and sent only when it differs. The cache entry must
// change together with the GL call, or a later draw would skip a change it needs.
void RenderBackend::ApplyState(const Shader& shader) {
    int blend = shader._blend ? 1 : 0;
    if (g_state.blend != blend) {
        if (blend != 0) {
            glEnable(GL_BLEND);
            // Straight alpha for colour; coverage accumulates in the target's alpha.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        g_state.blend = blend;
    }
    int depthTest = shader._depthTest ? 1 : 0;
    if (g_state.depthTest != depthTest) {
        if (depthTest != 0) {
            glEnable(GL_DEPTH_TEST);
            // Less-or-equal lets a surface at the same depth as one already drawn pass, so
            // geometry can be drawn again over itself.
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        g_state.depthTest = depthTest;
    }
    int depthWrite = shader._depthWrite ? 1 : 0;
    if (g_state.depthWrite != depthWrite) {
        glDepthMask(depthWrite != 0 ? GL_TRUE : GL_FALSE);
        g_state.depthWrite = depthWrite;
    }
}

// Leaves the mesh's vertex array bound for the draw call. Returns false without touching GL when
// there are no vertices.
bool RenderBackend::BindMesh(Mesh& mesh) {
    if (mesh._vertices.empty()) {
        return false;
    }
    if (mesh._vertexArray == 0) {
        glGenVertexArrays(1, &mesh._vertexArray);
        glGenBuffers(1, &mesh._vertexBuffer);
        glGenBuffers(1, &mesh._indexBuffer);
        glBindVertexArray(mesh._vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mesh._vertexBuffer);
        // 9 floats make a stride of 36 bytes: position starts at byte 0, uv at 12 and colour at
        // 20. The attribute numbers 0, 1 and 2 have to match the inputs of the shaders.
        constexpr GLsizei Stride = FloatsPerVertex * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, Stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, Stride,
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, Stride,
                              reinterpret_cast<const void*>(5 * sizeof(float)));
        // The index buffer binding is recorded in the vertex array, so it is made while that array
        // is bound and comes back with it. The index upload below relies on this and binds nothing
        // itself.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh._indexBuffer);
        mesh._dirty = true;
    } else {
        glBindVertexArray(mesh._vertexArray);
    }
    if (mesh._dirty) {
        size_t count = mesh._vertices.size();
        // A channel counts only when it has one entry per vertex. With 4 vertices and 3 uvs, all
        // four get the default uv; without matching colours, all get white.
        bool hasUv = mesh._uv.size() == count;
        bool hasColors = mesh._colors.size() == count;
        std::vector<float> data(count * FloatsPerVertex);
        for (size_t i = 0; i < count; ++i) {
            float* v = &data[i * FloatsPerVertex];
            const Vector3& p = mesh._vertices[i];
            v[0] = p.x;
            v[1] = p.y;
            v[2] = p.z;
            Vector2 uv = hasUv ? mesh._uv[i] : Vector2();
            v[3] = uv.x;
            v[4] = uv.y;
            Color c = hasColors ? mesh._colors[i] : Color::White();
            v[5] = c.r;
            v[6] = c.g;
            v[7] = c.b;
            v[8] = c.a;
        }
        glBindBuffer(GL_ARRAY_BUFFER, mesh._vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                     data.data(), GL_DYNAMIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh._indices.size() * sizeof(uint32_t)),
                     mesh._indices.empty() ? nullptr : mesh._indices.data(), GL_DYNAMIC_DRAW);
        // Draw uses this count, which describes the buffer on the GPU, to choose between indexed
        // and plain drawing.
        mesh._uploadedIndexCount = static_cast<int>(mesh._indices.size());
        mesh._dirty = false;
    }
    return true;
}

// Returns true only when a draw call was issued, which is what the pipeline counts. A false result
// can still leave program, state and uniforms changed.
bool RenderBackend::Draw(const DrawItem& item, const CameraView& view, bool withoutDepth) {
    if (item.mesh == nullptr || item.material == nullptr) {
        return false;
    }
    const Material& material = *item.material;
    Shader& shader = *material.GetShader();
    if (!UseShader(shader)) {
        return false;
    }
    Mesh& mesh = *item.mesh;
    ApplyState(shader);
    // Runs after ApplyState, which may just have enabled the test. Recording 0 in the cache lets
    // the next shader that wants depth turn it on again. With the test off, GL writes no depth
    // either.
    if (withoutDepth && g_state.depthTest != 0) {
        glDisable(GL_DEPTH_TEST);
        g_state.depthTest = 0;
    }
    // The product applies the model matrix first, then view and projection. A full-screen shader
    // gets identity, so its vertices are taken as clip-space positions.
    Matrix4x4 mvp = shader._fullScreen ? Matrix4x4::Identity() : view.viewProjection * item.model;
    glUniformMatrix4fv(shader._mvpLocation, 1, GL_FALSE, mvp.m);
    if (shader._rendererColorLocation >= 0) {
        glUniform4f(shader._rendererColorLocation, item.tint.r, item.tint.g, item.tint.b,
                    item.tint.a);
    }
    for (const Shader::Uniform& uniform : shader._uniforms) {
        switch (uniform.type) {
            case ShaderPropertyType::Color:
            case ShaderPropertyType::Vector: {
                Vector4 storage;
                const Vector4* value =
                    FindVector(item.properties, material, uniform.propertyId, storage);
                const Vector4& v = value != nullptr ? *value : uniform.fallback;
                glUniform4f(uniform.location, v.x, v.y, v.z, v.w);
                break;
            }
            case ShaderPropertyType::Float: {
                float value = 0.0f;
                // The test is for presence, not for the value, so a block that sets 0 still
                // overrides the material.
                if (item.properties != nullptr && item.properties->FindFloat(uniform.propertyId)) {
                    value = *item.properties->FindFloat(uniform.propertyId);
                } else {
                    value = material.Values().FindFloat(uniform.propertyId).value_or(0.0f);
                }
                glUniform1f(uniform.location, value);
                break;
            }
            case ShaderPropertyType::Texture: {
                const std::shared_ptr<Texture>* texture = nullptr;
                if (item.properties != nullptr) {
                    texture = item.properties->FindTexture(uniform.propertyId);
                }
                if (texture == nullptr) {
                    texture = material.Values().FindTexture(uniform.propertyId);
                }
                // Each sampler ends up with a texture: a missing, null or unbindable one is
                // replaced by white, which leaves a colour multiplied by it unchanged.
                if (texture == nullptr || !*texture || !BindTexture(**texture, uniform.unit)) {
                    BindWhiteTexture(uniform.unit);
                }
                break;
            }
        }
    }
    if (!BindMesh(mesh)) {
        return false;
    }
    if (mesh._uploadedIndexCount > 0) {
        glDrawElements(ToGl(mesh._topology), mesh._uploadedIndexCount, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(ToGl(mesh._topology), 0, static_cast<GLsizei>(mesh._vertices.size()));
    }
    // Unbound so that a later index buffer binding elsewhere cannot alter this mesh's vertex
    // array.
    glBindVertexArray(0);
    return true;
}

bool RenderBackend::DrawFullScreen(const Material& material,
                                   const MaterialPropertyBlock* properties) {
    DrawItem item;
    item.mesh = &FullScreenQuad();
    item.material = &material;
    item.properties = properties;
    CameraView view;
    // Full-screen shaders ignore the matrices; others draw the quad in clip space, and without
    // depth, so that a blit with a scene shader covers the whole target.
    view.viewProjection = Matrix4x4::Identity();
    return Draw(item, view, true);
}

// With neither flag set nothing is cleared. Depth takes the stencil with it.
void RenderBackend::Clear(bool color, bool depth, Color clearColor) {
    GLbitfield mask = 0;
    if (color) {
        glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // Clearing needs depth writes on.
        glDepthMask(GL_TRUE);
        g_state.depthWrite = 1;
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0) {
        glClear(mask);
    }
}

}  // namespace engine
