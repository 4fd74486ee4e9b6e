#pragma once
// Forward declarations of the renderer's types, for headers that only pass them around.

namespace engine {

class Camera;
class CameraBackground;
class Font;
class GraphicsDevice;
class GraphicsPlatform;
class LineRenderer;
class Material;
class MaterialPropertyBlock;
class Mesh;
class MeshFilter;
class MeshRenderer;
class ParticleSystem;
class Renderer;
class RenderPipeline;
class RenderTexture;
class Shader;
class Sprite;
class SpriteRenderer;
class TextRenderer;
class Texture;
class Texture2D;

}  // namespace engine
