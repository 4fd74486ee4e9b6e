// The creation scene's first seconds on a small screen, drawn by the renderer on headless Mesa:
// the simulated phone's camera picture of the living room, the planes found so far in their
// colours, the point cloud and the reticle on the floor. Compared with a golden image (see
// ExpectMatchesGolden for the tolerance and how a new golden is made).

#include "engine/base/Screen.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderPipeline.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/module/ar/ArModuleTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

class CreationGoldenTest : public ArModuleTest {
protected:
    static constexpr int Width = 180;
    static constexpr int Height = 390;

    void SetUp() override {
        engine::Screen::SetResolution(Width, Height);
        if (!engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(Width, Height));
        }
        pipeline = std::make_unique<engine::RenderPipeline>(runtime->Loop());
    }
    void TearDown() override {
        scene.reset();
        app.reset();
        pipeline.reset();
    }

    std::unique_ptr<engine::RenderPipeline> pipeline;
};

TEST_F(CreationGoldenTest, TheFirstSecondsShowTheRoomThePlanesAndTheReticle) {
    Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"), true);
    ASSERT_TRUE(RunUntil([&] {
        return focalTarget->FocalState() == FocalTargetState::Found && PlaneOn("Floor") != nullptr &&
               PlaneOn("TableTop") != nullptr;
    }));
    // Once more, so the found reticle stands where the last hit was.
    Frames(2);
    const engine::Image screen = engine::ReadPixels(nullptr);
    engine::testing::ExpectMatchesGolden(screen, "creation-first-seconds.png",
                                         "tests/module/ar/golden");
}

}  // namespace
}  // namespace trelk::testing
