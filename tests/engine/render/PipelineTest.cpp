/*
 * Checks how the pipeline orders, blends and targets its drawing, along with blits, pooled and
 * external textures, and the rule about the GL thread. Most tests place quads or sprites before an
 * orthographic camera, step a frame and compare screen pixels with blends worked out by hand.
 * Others bypass the frame loop by rendering a camera directly or blitting into a render texture
 * and reading it back. The expected positions assume the fixture's 100 x 100 screen unless a test
 * sets another size or target.
 */
#include "GpuTestSupport.h"

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraBackground.h"
#include "engine/render/Graphics.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <thread>

namespace engine {
namespace {

using testing::GpuTest;
using testing::SameColor;
using testing::ScreenPixel;

// A square from -half to half in x and y, with texture coordinates covering the whole texture and
// two triangles sharing the diagonal from corner 0 to corner 2.
std::shared_ptr<Mesh> Quad(float half) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}});
    mesh->SetUVs({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    return mesh;
}

class Pipeline : public GpuTest {
protected:
    // The material is shared, not copied: quads given the same one draw with the same object until
    // GetMaterial is called on a renderer.
    Handle<MeshRenderer> MakeQuad(Vector3 position, const std::shared_ptr<Material>& material,
                                  float half = 2.0f) {
        auto object = GameObject::Create("Quad");
        object->GetTransform().SetPosition(position);
        object->AddComponent<MeshFilter>(Quad(half));
        auto renderer = object->AddComponent<MeshRenderer>();
        renderer->SetSharedMaterial(material);
        return renderer;
    }
};

TEST_F(Pipeline, OpaqueGeometryHidesTransparentRenderersBehindIt) {
    MakeOrthographicCamera();
    auto grey = Material::Create("Unlit/Color");
    grey->SetColor(Color(0.5f, 0.5f, 0.5f, 1));
    // Covers pixels 30 to 70. The red sprite lies over its left half at z = 2, farther from the
    // camera at z = -10, and the blue one over its right half at z = -2, nearer.
    MakeQuad({0, 0, 0}, grey);
    // Transparent ones come after the opaque pass whatever their order; depth still applies.
    MakeSprite(SolidSprite({255, 0, 0, 255}, 2), {-1, 0, 2}, 100);
    MakeSprite(SolidSprite({0, 0, 255, 255}, 2), {1, 0, -2}, 0, Color(1, 1, 1, 0.5f));
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(40, 50), {128, 128, 128, 255}))
        << "red sprite behind the quad";
    // Half of blue over half of grey 128: 64 in red and green, 127.5 + 64 = 191 in blue.
    EXPECT_TRUE(SameColor(ScreenPixel(60, 50), {64, 64, 191, 255}))
        << "blue sprite blended in front";
    EXPECT_TRUE(SameColor(ScreenPixel(5, 50), {0, 0, 0, 255}));
}

TEST_F(Pipeline, MaterialInstanceFadesOneRendererOnly) {
    MakeOrthographicCamera(Color::White());
    auto shared = Material::Create("Unlit/Transparent");
    shared->SetColor(Color(0, 0, 0, 1));
    auto left = MakeQuad({-2.5f, 0, 0}, shared, 2.0f);
    auto right = MakeQuad({2.5f, 0, 0}, shared, 2.0f);
    // GetMaterial gives this renderer its own copy, so the fade leaves the left quad and the
    // shared material alone. A quarter of black over white leaves 0.75 * 255 = 191.
    right->GetMaterial()->SetColor(Color(0, 0, 0, 0.25f));
    Step();
    EXPECT_TRUE(SameColor(ScreenPixel(25, 50), {0, 0, 0, 255}));
    EXPECT_TRUE(SameColor(ScreenPixel(75, 50), {191, 191, 191, 255}));
    EXPECT_EQ(shared->GetColor().a, 1.0f);
    EXPECT_NE(right->DrawMaterial(), shared.get());
    EXPECT_EQ(left->DrawMaterial(), shared.get());
}

TEST_F(Pipeline, ScreenFollowsTheScreenSize) {
    MakeOrthographicCamera(Color::Red());
    // Changed after SetUp, so the pipeline has to pick the size up when it draws the frame. The
    // far corner (63, 31) shows that the camera fills all of it.
    Screen::SetResolution(64, 32);
    Step();
    Image capture = ScreenCapture::CaptureScreenshotAsImage();
    EXPECT_EQ(capture.Width(), 64);
    EXPECT_EQ(capture.Height(), 32);
    EXPECT_EQ(capture.GetPixel(63, 31), (Rgba8{255, 0, 0, 255}));
}

TEST_F(Pipeline, CameraRenderDrawsADisabledCameraIntoItsTarget) {
    auto target = std::make_shared<RenderTexture>(16, 16);
    auto camera = MakeOrthographicCamera(Color::Green());
    camera->SetTargetTexture(target);
    // A disabled camera is left out of the frame, so the target is drawn only by the explicit
    // Render call below.
    camera->SetEnabled(false);
    MakeSprite(SolidSprite({255, 0, 255, 255}, 4), {0, 0, 0});
    Step();
    EXPECT_EQ(pipeline->LastFrameStats().cameras, 0);

    camera->Render();
    Image picture = ReadPixels(target.get());
    // Ten units on 16 pixels make the sprite 6.4 pixels wide around the centre, so (8, 8) lies
    // inside it and (0, 0) shows the background.
    EXPECT_EQ(picture.GetPixel(8, 8), (Rgba8{255, 0, 255, 255}));
    EXPECT_EQ(picture.GetPixel(0, 0), (Rgba8{0, 255, 0, 255}));
}

// What a raw camera picture takes: a material drawn into a pooled target, read into an RGB
// texture with mipmaps, the target given back for reuse.
TEST_F(Pipeline, MaterialBlitIntoATemporaryTargetReadsIntoATexture) {
    auto image = std::make_shared<Texture2D>(1, 1);
    image->SetPixel(0, 0, {200, 100, 50, 255});
    image->Apply();
    auto background = Material::Create("Camera/Background");
    background->SetMainTexture(image);

    auto target = RenderTexture::GetTemporary(40, 30, 24);
    // The source is null because the picture comes from the material's own texture.
    ASSERT_TRUE(Graphics::Blit(nullptr, target.get(), background.get()));
    RenderTexture* previous = RenderTexture::Active();
    // ReadPixels on a texture takes from the active target, so this has to come first. The
    // previous one is restored before the target goes back to the pool.
    RenderTexture::SetActive(target.get());
    Texture2D picture(40, 30, TextureFormat::RGB24, true);
    picture.ReadPixels({0, 0, 40, 30}, 0, 0);
    picture.Apply();
    RenderTexture::SetActive(previous);
    RenderTexture::ReleaseTemporary(target);

    EXPECT_EQ(picture.GetPixel(0, 0), (Rgba8{200, 100, 50, 255}));
    EXPECT_EQ(picture.GetPixel(39, 29), (Rgba8{200, 100, 50, 255}));
    // Compares the GPU's copy with the CPU's, which match only once Apply has uploaded the pixels.
    EXPECT_EQ(picture.DownloadPixels(), picture.GetImage());
    // The test still holds its pointer to the released target, so it can be compared with what the
    // pool hands out next for the same size.
    auto again = RenderTexture::GetTemporary(40, 30, 24);
    auto another = RenderTexture::GetTemporary(40, 30, 24);
    EXPECT_EQ(again, target) << "the pooled target is reused";
    EXPECT_NE(another, target) << "while in use it is not";
    RenderTexture::ReleaseTemporary(again);
    RenderTexture::ReleaseTemporary(another);
}

TEST_F(Pipeline, ExternalTexturesWrapAnotherTexturesPixelsWithoutOwningThem) {
    auto source = std::make_shared<Texture2D>(1, 1);
    source->SetPixel(0, 0, {10, 20, 30, 255});
    source->Apply();
    RenderTexture target(8, 4, 0);
    ASSERT_TRUE(Graphics::Blit(source, &target));

    auto wrapped = Texture2D::CreateExternalTexture(8, 4, TextureFormat::RGB24, false, false,
                                                    target.GetNativeTexturePtr());
    // The wrapper has no CPU pixels to read, so the check goes through a download from the GPU.
    EXPECT_FALSE(wrapped->IsReadable());
    Image pixels = wrapped->DownloadPixels();
    EXPECT_EQ(pixels.Format(), PixelFormat::RGB8);
    EXPECT_EQ(pixels.GetPixel(7, 3), (Rgba8{10, 20, 30, 255}));
    // Destroying the wrapper must leave the native texture alone, since it belongs to target.
    wrapped->Destroy();
    EXPECT_EQ(ReadPixels(&target).GetPixel(0, 0), (Rgba8{10, 20, 30, 255})) << "still there";
}

TEST_F(Pipeline, OverlaysDrawnAfterTheCamerasLieOnTop) {
    MakeOrthographicCamera(Color::Blue());
    // Ten units wide, it fills the view, so red lies under both probes.
    MakeSprite(SolidSprite({255, 0, 0, 255}, 10), {0, 0, 0});
    auto overlay = Material::Create("Unlit/Transparent");
    overlay->SetColor(Color(1, 1, 1, 0.5f));
    auto quad = Quad(0.5f);
    // Pixel space of the 100 x 100 screen; the quad covers its left half.
    Matrix4x4 projection = Matrix4x4::Ortho(0, 100, 0, 100, -1, 1);
    // Scales the unit square to 50 x 100 and centres it on (25, 50), giving x from 0 to 50 and y
    // from 0 to 100.
    Matrix4x4 model = Matrix4x4::TRS({25, 50, 0}, Quaternion::Identity(), {50, 100, 1});
    // The higher order runs it after the pipeline in the same phase. The lambda holds references
    // to locals, so it is removed before they go out of scope.
    auto handler = runtime->Loop().Add(
        FramePhase::Render, [&] { Graphics::DrawMeshNow(*quad, model, projection, *overlay); },
        RenderPipeline::RenderOrder + 10);
    Step();
    runtime->Loop().Remove(handler);
    EXPECT_TRUE(SameColor(ScreenPixel(25, 50), {255, 128, 128, 255})) << "overlay over the sprite";
    EXPECT_TRUE(SameColor(ScreenPixel(75, 50), {255, 0, 0, 255})) << "sprite alone";
}

TEST_F(Pipeline, GlCallsFromOtherThreadsAreRefused) {
    Texture2D texture(2, 2);
    texture.SetPixel(1, 1, {1, 2, 3, 4});  // CPU side: any thread
    GraphicsErrorKind kind{};
    std::string message;
    std::thread worker([&] {
        // Caught inside the thread, because an exception leaving a thread's function ends the
        // process. The join makes kind and message ready to read on the main thread.
        try {
            texture.Apply();
        } catch (const GraphicsError& error) {
            kind = error.Kind();
            message = error.what();
        }
    });
    worker.join();
    EXPECT_EQ(kind, GraphicsErrorKind::WrongThread);
    EXPECT_NE(message.find("Texture2D::Apply"), std::string::npos) << message;
}

}  // namespace
}  // namespace engine
