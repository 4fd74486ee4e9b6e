// What the sweep shows, drawn on headless Mesa on a small screen: the pack's mapping-system
// template with the pack's pictures (ring, disc, check, chevrons) through PhotosphereInstaller,
// a perspective camera at the origin looking along +Z, and the first indicator filled by gazing
// at it.

#include "tests/engine/render/GpuTestSupport.h"

#include "engine/animation/AnimationComponents.h"
#include "engine/animation/AnimatorManager.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/UiImage.h"
#include "module/ar/ArComponents.h"
#include "module/core/SignalsInstaller.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereInstaller.h"
#include "module/mapping/PhotosphereRaycastListener.h"
#include "module/mapping/PhotosphereRaycasting.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace trelk::testing {
namespace {

using engine::Quaternion;
using engine::Vector3;

constexpr const char* Pictures[] = {"PhotosphereIndicator", "PhotosphereFilling",
                                    "PhotosphereFillComplete", "PhotosphereGuideLine"};

class PhotosphereVisualsTest : public engine::testing::GpuTest {
protected:
    PhotosphereVisualsTest() : GpuTest(120, 200) {}

    // The catalogue: the template, and the pictures unless `withPictures` is off.
    void Build(bool withPictures = true) {
        const std::filesystem::path folder = scratch.Path();
        std::filesystem::copy_file(std::filesystem::path(TRELK_SOURCE_DIR) /
                                       "assets/sources/templates/PhotosphereMappingSystem.json",
                                   folder / "PhotosphereMappingSystem.json");
        std::string entries = R"({"key": "PhotosphereMappingSystem", "type": "template",
                                  "file": "PhotosphereMappingSystem.json"})";
        if (withPictures) {
            for (const char* key : Pictures) {
                const std::string file = std::string(key) + ".png";
                std::filesystem::copy_file(
                    std::filesystem::path(TRELK_BINARY_DIR) / "assets/pack/textures" / file,
                    folder / file);
                entries += std::string(R"(, {"key": ")") + key +
                           R"(", "type": "texture", "file": ")" + file + "\"}";
            }
        }
        std::ofstream(folder / "catalog.json") << R"({"format": 1, "entries": [)" << entries
                                                << "]}";

        animators = std::make_unique<engine::AnimatorManager>(runtime->Loop());
        catalog =
            std::make_unique<engine::AssetCatalog>(engine::AssetCatalogSettings{folder, {}, {}});
        engine::RegisterEngineComponents(catalog->Components());
        engine::RegisterAnimationComponents(catalog->Components());
        RegisterArComponents(catalog->Components());
        SignalsInstaller::Install(bus);

        auto cameraObject = engine::GameObject::Create("Main Camera");
        camera = cameraObject->AddComponent<engine::Camera>().Get();
        camera->SetBackgroundColor(engine::Color::Black());
        camera->GetTransform().SetPositionAndRotation(Vector3::Zero(), Quaternion::Identity());

        scene = std::make_unique<engine::DiContext>("Creation", nullptr, &runtime->Loop());
        scene->BindInstance<engine::SignalBus>(bus);
        scene->BindInstance<engine::AssetCatalog>(*catalog);
        scene->AddInstaller<PhotosphereInstaller>();
        scene->Build();
        photosphere = &scene->Resolve<Photosphere>();
        first = photosphere->Raycasting() != nullptr
                    ? photosphere->Raycasting()->Listeners().at(0).Get()
                    : nullptr;
        ASSERT_NE(first, nullptr);
        fill = Image(*first, "Picture/Fill");
        ring = Image(*first, "Picture/Ring");
        ASSERT_NE(fill, nullptr);
        ASSERT_NE(ring, nullptr);
    }

    void TearDown() override {
        scene.reset();
        animators.reset();
        catalog.reset();
        GpuTest::TearDown();
    }

    static engine::UiImage* Image(PhotosphereRaycastListener& listener, const std::string& path) {
        engine::Transform* found = listener.GetTransform().Find(path);
        return found != nullptr ? found->GetGameObject().GetComponent<engine::UiImage>().Get()
                                : nullptr;
    }

    // The sweep for content 1 m ahead, with the gaze tests on at once; the camera looks straight
    // ahead, at the first indicator.
    void Place() {
        photosphere->Setup(camera, 0.0f, {0.0f, 0.0f, 1.0f});
        ASSERT_TRUE(runtime->RunUntil([&] { return fill->Enabled() && ring->Enabled(); }, 60))
            << "the indicator's pictures never came";
    }

    // The screen pixel at the first indicator's centre moved by (dx, dy) of its picture's size.
    engine::Rgba8 PixelOnIndicator(float dx, float dy) {
        const engine::Transform& self = first->GetTransform();
        const float size = 0.3f * self.LossyScale().x;
        const Vector3 at = camera->WorldToScreenPoint(self.Position() +
                                                      Vector3(dx * size, dy * size, 0.0f));
        return engine::testing::ScreenPixel(static_cast<int>(at.x), static_cast<int>(at.y));
    }

    static bool Lit(engine::Rgba8 pixel) { return pixel.r + pixel.g + pixel.b > 200; }

    engine::testing::ScratchFolder scratch;
    engine::ScopedLogCapture log;
    std::unique_ptr<engine::AnimatorManager> animators;
    std::unique_ptr<engine::AssetCatalog> catalog;
    engine::SignalBus bus;
    engine::Camera* camera = nullptr;
    std::unique_ptr<engine::DiContext> scene;
    Photosphere* photosphere = nullptr;
    PhotosphereRaycastListener* first = nullptr;
    engine::UiImage* fill = nullptr;
    engine::UiImage* ring = nullptr;
};

TEST_F(PhotosphereVisualsTest, TheFillPictureFollowsTheGazeAndTheCheckReplacesItWhenFull) {
    Build();
    Place();
    const std::shared_ptr<engine::Sprite> disc = fill->GetSprite();
    ASSERT_NE(disc, nullptr);
    ASSERT_NE(ring->GetSprite(), nullptr);
    EXPECT_EQ(disc->GetTexture()->Width(), 128);

    // Looked at for half its filling time: the disc is half drawn, from the top clockwise, so
    // the right half shows and the left half does not; the ring shows all round.
    const int halfway = static_cast<int>(photosphere->Raycasting()->FillingTime * 60.0f / 2.0f);
    runtime->RunFrames(halfway);
    ASSERT_GT(first->FillAmount(), 0.3f);
    ASSERT_LT(first->FillAmount(), 0.7f);
    EXPECT_FLOAT_EQ(fill->FillAmount(), first->FillAmount());
    // (Above the middle: the guide line starts at the indicator and runs right along it.)
    EXPECT_TRUE(Lit(PixelOnIndicator(0.2f, 0.2f))) << PixelOnIndicator(0.2f, 0.2f);
    EXPECT_FALSE(Lit(PixelOnIndicator(-0.2f, 0.2f))) << PixelOnIndicator(-0.2f, 0.2f);
    EXPECT_TRUE(Lit(PixelOnIndicator(-0.45f, 0.0f))) << "the ring";

    ASSERT_TRUE(runtime->RunUntil([&] { return first->IsDiscovered(); }, 60));
    runtime->Step();
    EXPECT_FLOAT_EQ(fill->FillAmount(), 1.0f);
    ASSERT_NE(fill->GetSprite(), nullptr);
    EXPECT_NE(fill->GetSprite(), disc);
    EXPECT_EQ(fill->GetSprite()->GetTexture()->Name(), "PhotosphereFillComplete");

    // A new sweep starts from the empty disc again.
    photosphere->DisableSystem();
    Place();
    EXPECT_EQ(fill->GetSprite(), disc);
    EXPECT_FLOAT_EQ(fill->FillAmount(), 0.0f);
}

TEST_F(PhotosphereVisualsTest, TheGuideLineTilesTheChevrons) {
    Build();
    Place();
    auto* line = photosphere->GetGameObject()
                     .GetTransform()
                     .Find("GuideLine")
                     ->GetGameObject()
                     .GetComponent<engine::LineRenderer>()
                     .Get();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->SharedMaterial());
    // Its picture is a load of its own, which may end after the indicators'.
    ASSERT_TRUE(runtime->RunUntil(
        [&] { return line->SharedMaterial()->MainTexture() != nullptr; }, 120));
    const std::shared_ptr<engine::Texture> texture = line->SharedMaterial()->MainTexture();
    EXPECT_EQ(texture->Width(), 256);
    EXPECT_EQ(line->TextureMode(), engine::LineTextureMode::Tile);
}

TEST_F(PhotosphereVisualsTest, MissingPicturesLeaveTheImagesHiddenAndTheSweepWorking) {
    Build(false);
    photosphere->Setup(camera, 0.0f, {0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(runtime->RunUntil([&] { return first->IsDiscovered(); }, 60));
    EXPECT_FALSE(fill->Enabled());
    EXPECT_FALSE(ring->Enabled());
    EXPECT_FALSE(Lit(PixelOnIndicator(0.2f, 0.2f))) << "no plain square in its place";
    EXPECT_TRUE(log.Contains("A photosphere picture is missing"));
}

}  // namespace
}  // namespace trelk::testing
