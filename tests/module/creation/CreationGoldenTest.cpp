// The creation scene drawn by the renderer on headless Mesa: the simulated phone's picture of the
// living room, three stickers placed on the floor and the sticker menu open over the lower half of
// the screen. Compared with a golden image (see ExpectMatchesGolden for the tolerance and how a
// new golden is made).

#include "tests/engine/render/GpuTestSupport.h"

#include "engine/base/Screen.h"
#include "engine/image/Image.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Readback.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/View.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/creation/StickerMenu.h"
#include "tests/module/creation/CreationSceneTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

namespace Objects = CreationObjects;

class CreationGoldenTest : public CreationSceneTest {
protected:
    static constexpr int Width = 180;
    static constexpr int Height = 390;

    void SetUp() override {
        if (!engine::GraphicsDevice::Exists()) {
            engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(Width, Height));
        }
        renderCameraImage = true;
        screenWidth = Width;
        screenHeight = Height;
    }
};

TEST_F(CreationGoldenTest, ThreeStickersWithTheStickerMenuOpen) {
    StartCreating();
    ASSERT_TRUE(Run([&] { return Shown(Objects::ToolsView); }));
    TrelkContentSystem& system = *Tools().ActiveTrelkContentSystem();
    const char* stickers[] = {"Atlas_Fun_Animals_Stickers[cat_sticker]",
                              "Atlas_Fun_Food_Stickers[pizza_sticker]",
                              "Atlas_Nature_Plants_Stickers[sunflower_sticker]"};
    const float offsets[] = {-0.3f, 0.0f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        Tools().AddSpriteStickerToTrelkContentSystem(stickers[i]);
    }
    ASSERT_EQ(system.Stickers().size(), 3u);
    // Loaded and sized to the camera's distance, then spread along the floor.
    ASSERT_TRUE(Run([&] {
        for (const auto& sticker : system.Stickers()) {
            if (sticker->OurCollider() == nullptr ||
                sticker->GetTransform().LocalScale() == engine::Vector3::One()) {
                return false;
            }
        }
        return true;
    }));
    // Pinched small (as a user would) so that all three stand in view.
    for (int i = 0; i < 3; ++i) {
        engine::Transform& t = system.Stickers()[static_cast<size_t>(i)]->GetTransform();
        t.SetLocalScale({0.25f, 0.25f, 0.25f});
        t.SetPosition(t.Position() + system.GetTransform().Rotation() * engine::Vector3(offsets[i], 0, 0.5f));
    }

    auto& button = *Find(std::string(Objects::ToolsView) + "/" + Objects::ToolBar + "/" +
                         Objects::StickerMenuButton)
                        .GetComponent<engine::Button>();
    button.Press();
    auto& menu =
        *Find(std::string(Objects::StickerMenuView) + "/StickerMenu").GetComponent<StickerMenu>();
    // Shown, listed, and the list cross-faded in (the frame that got there has been drawn).
    const std::string panels = std::string(Objects::StickerMenuView) + "/StickerMenu/";
    auto alpha = [&](const std::string& panel) {
        return Find(panels + panel).GetComponent<engine::CanvasGroup>()->Alpha();
    };
    ASSERT_TRUE(Run([&] {
        return Shown(Objects::StickerMenuView) && !menu.IsLoadingContent() &&
               alpha("LoadingPanel") == 0.0f && alpha("ContentPanel") == 1.0f;
    }));
    engine::testing::ExpectMatchesGolden(engine::ReadPixels(nullptr), "creation-sticker-menu.png",
                                         "tests/module/creation/golden");
}

}  // namespace
}  // namespace trelk::testing
