// The renderer's picture of a small scene with every kind of renderer, compared with its golden
// image (see ExpectMatchesGolden).

#include "GpuTestSupport.h"

#include "engine/render/Camera.h"
#include "engine/render/CameraBackground.h"
#include "engine/render/Font.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing::GpuTest;

// Relies on GpuTest's SetUp having built the runtime and pipeline before RenderScene creates
// objects in the world.
class GoldenImage : public GpuTest {
protected:
    // Builds the objects, lets one Step draw them and reads the target back. The camera sees 10
    // units of height on 128 pixels, so one unit takes 12.8 pixels. Moving, recolouring or
    // reordering anything here changes the picture and calls for a new golden.
    Image RenderScene() {
        auto target = std::make_shared<RenderTexture>(128, 128, 24);
        auto camera = MakeOrthographicCamera(Color::Black());
        camera->SetTargetTexture(target);

        auto gradient = std::make_shared<Texture2D>(2, 2, TextureFormat::RGB24);
        gradient->SetPixel(0, 0, {20, 20, 80, 255});
        gradient->SetPixel(1, 0, {80, 20, 20, 255});
        gradient->SetPixel(0, 1, {20, 80, 20, 255});
        gradient->SetPixel(1, 1, {80, 80, 80, 255});
        // Clamp keeps samples near the border from picking up the opposite side's colour. Apply
        // has to follow the pixel writes, which touch only the CPU copy.
        gradient->SetWrapMode(TextureWrapMode::Clamp);
        gradient->Apply();
        auto background = Material::Create("Camera/Background");
        background->SetMainTexture(gradient);
        camera->GetGameObject().AddComponent<CameraBackground>(background);

        auto quad = std::make_shared<Mesh>();
        quad->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
        quad->SetColors({Color::Red(), Color::Green(), Color::Blue(), Color::White()});
        quad->SetTriangles({0, 1, 2, 0, 2, 3});
        auto meshObject = GameObject::Create("Mesh");
        meshObject->GetTransform().SetPosition({-3, 3, 1});
        // Turned by 30 degrees, the corners reach cos 30 + sin 30 = 1.37 units from the centre
        // along x, so the quad spans about -4.37 to -1.63 and stays inside the view's edge at -5.
        meshObject->GetTransform().SetRotation(Quaternion::Euler(0, 0, 30));
        meshObject->AddComponent<MeshFilter>(quad);
        meshObject->AddComponent<MeshRenderer>()->SetSharedMaterial(
            Material::Create("Unlit/Color"));

        // The sprites overlap on purpose of the blend order: the first covers 0..2 plus half a
        // unit on each side, the second 1 to 4, so they share the square from 1 to 2.5. The third
        // lies across both at 40% opacity.
        MakeSprite(SolidSprite({230, 60, 40, 255}, 3), {1, 1, 0}, 0);
        MakeSprite(SolidSprite({40, 200, 90, 255}, 3), {2.5f, 2.5f, 0}, 1);
        MakeSprite(SolidSprite({250, 250, 250, 255}, 2), {2, 0.5f, -1}, 2, Color(1, 1, 1, 0.4f));

        auto textObject = GameObject::Create("Text");
        textObject->GetTransform().SetPosition({0, -2.5f, 0});
        auto text = textObject->AddComponent<TextRenderer>();
        text->SetFont(Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        text->SetText("Trelk");
        text->SetFontSize(2.0f);
        text->SetRectSize({9, 3});
        text->SetAlignment(TextAlignment::Center);
        text->SetColor(Color(1, 0.9f, 0.3f, 1));
        text->SetSortingOrder(5);

        auto lineObject = GameObject::Create("Line");
        auto line = lineObject->AddComponent<LineRenderer>();
        line->SetPositions({{-4.5f, -4.5f, 0}, {4.5f, -4.5f, 0}, {4.5f, -0.5f, 0}});
        // The loop adds the edge from (4.5, -0.5) back to (-4.5, -4.5), whose middle (0, -2.5) is
        // the centre of the text.
        line->SetLoop(true);
        line->SetWidth(0.25f);
        line->SetStartColor(Color(0.2f, 0.6f, 1, 1));
        line->SetEndColor(Color(1, 0.3f, 0.8f, 1));

        auto particleObject = GameObject::Create("Particles");
        auto particles = particleObject->AddComponent<ParticleSystem>();
        // A stopped system still takes Emit but does not move its particles, so the Step below
        // draws them where they were put.
        particles->Stop();
        for (int i = 0; i < 3; ++i) {
            EmitParams point;
            // Centres fall at x = -4, -3.2 and -2.4; at size 0.6 that leaves gaps of 0.2 between
            // them.
            point.position = Vector3(-4 + static_cast<float>(i) * 0.8f, 0, 0);
            point.startSize = 0.6f;
            point.startColor = Color(1, 1, static_cast<float>(i) * 0.4f, 1);
            particles->Emit(point, 1);
        }
        Step();
        return ReadPixels(target.get());
    }
};

TEST_F(GoldenImage, SceneWithEveryRendererMatchesTheGolden) {
    testing::ExpectMatchesGolden(RenderScene(), "scene.png");
}

}  // namespace
}  // namespace engine
