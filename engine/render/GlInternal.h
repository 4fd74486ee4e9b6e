#pragma once
// Renderer-internal: the GL headers and the helpers every GPU class shares. Not for use outside
// engine/render; public headers stay free of GL types.

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine::gl {

// The device (made on first use) after checking the caller is the main thread; throws
// GraphicsError (WrongThread) naming `what` otherwise.
void RequireMainThread(const char* what);

// True while the device lives and the caller may touch GL.
[[nodiscard]] bool CanCallGl();

// Logs (once per distinct site and code) a GL error left by the calls before; true if there was
// one.
bool LogErrors(const char* what);

// Release from any thread, also after the device is gone (then nothing is left to release).
enum class ObjectType { Texture, Framebuffer, Renderbuffer, Buffer, VertexArray, Program };
void Release(ObjectType type, GLuint name);
void ReleaseSync(GLsync sync);
void CollectReleased();

// Compiles and links a program; throws GraphicsError (ShaderCompilation) with the driver's log.
[[nodiscard]] GLuint BuildProgram(const std::string& name, const char* vertexSource,
                                  const char* fragmentSource);

}  // namespace engine::gl

#include "engine/base/math.h"
#include "engine/image/Image.h"
#include "engine/render/DrawList.h"
#include "engine/render/Texture.h"

namespace engine {

class Material;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Shader;

// The renderer's access to the GL side of its resources. Everything here runs on the main thread.
class RenderBackend {
public:
    // Binds `texture` to `unit`, uploading a Texture2D that was never applied and applying changed
    // sampler state. False (nothing bound) for a destroyed texture or one without GPU object.
    static bool BindTexture(Texture& texture, int unit);
    // A 1 x 1 opaque white texture bound where a material names no texture.
    static void BindWhiteTexture(int unit);
    // Binds a render texture's framebuffer (creating it if needed), or the screen for null, with
    // the viewport over the whole target. False when the target cannot be created.
    static bool BindTarget(RenderTexture* target);
    [[nodiscard]] static int TargetWidth(const RenderTexture* target);
    [[nodiscard]] static int TargetHeight(const RenderTexture* target);
    // Synchronous glReadPixels of `rect` of the target; throws GraphicsError (InvalidArgument)
    // when the rectangle is not inside it.
    [[nodiscard]] static Image ReadTarget(RenderTexture* target, RectInt rect, PixelFormat format);
    // The same as RGBA8 straight into `rgba` (rect.width * rect.height * 4 bytes, rows
    // bottom-up), for callers that keep their own buffer.
    static void ReadTargetInto(RenderTexture* target, RectInt rect, uint8_t* rgba);
    // GraphicsError (InvalidArgument) when `rect` is not inside the target.
    static void CheckReadRect(RenderTexture* target, RectInt rect);
    // The GL framebuffer of a target (0 for the screen), created if needed.
    [[nodiscard]] static GLuint FramebufferOf(RenderTexture* target);
    // Drops pooled temporary targets unused for a while (called once a frame).
    static void CollectTemporaryTargets();

    // Draws one item with the bound target's viewport; false when nothing could be drawn (an
    // empty mesh, a shader that does not build).
    static bool Draw(const DrawItem& item, const CameraView& view, bool withoutDepth = false);
    // Draws `material` over the whole bound target (the background pass, blits).
    static bool DrawFullScreen(const Material& material, const MaterialPropertyBlock* properties);
    static void Clear(bool color, bool depth, Color clearColor);
    // Forgets the cached GL state (after code outside the renderer touched it).
    static void ResetStateCache();

private:
    static bool UseShader(Shader& shader);
    static void ApplyState(const Shader& shader);
    static bool BindMesh(Mesh& mesh);
};

// Copies RGBA8 rows into an image of `format` (which drops alpha for RGB8).
[[nodiscard]] Image FromRgbaRows(int width, int height, std::vector<uint8_t> rgba,
                                 PixelFormat format);

}  // namespace engine
