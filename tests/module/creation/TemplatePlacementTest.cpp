// The template placement and delete-all buttons in an AR creation scene on the simulated phone.

#include "module/creation/DeleteAllGenericTrelkStickersButton.h"
#include "module/creation/GenericTemplatePlacementButton.h"
#include "module/creation/TemplateFreePlacementView.h"

#include "engine/assets/AssetCache.h"
#include "engine/di/InjectGameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiObjects.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/core/TrelkSignals.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/module/creation/CreationTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

// Places templates in an AR scene through their buttons, deletes them in both possible ways, and
// checks what the free-placement view does to the planes and the focal target. BuildScene comes
// first in each test: it waits for a found surface and then puts a tools context under the
// scene's, with a recorder standing in as the creation tools. What is injected from the tools
// context reports to that recorder; what is injected from the scene context does not. Placing runs
// over frames, so presses go through PressAndWait.
class TemplatePlacementTest : public ArModuleTest {
protected:
    void BuildScene() {
        Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"), false, false);
        appController->SetFirstTimeScanning(false);
        bus.Fire(TrelkSignals::Core::AppInitViewHiddenSignal{});
        ASSERT_TRUE(RunUntil([&] { return focalTarget->FocalState() == FocalTargetState::Found; }));
        tools = std::make_unique<engine::DiContext>("Tools", scene.get(), &runtime->Loop());
        // Bound under the interface, so the buttons get the recorder wherever they ask for
        // ICreationToolsManager.
        tools->BindInstance<RecordingCreationTools, ICreationToolsManager>(recording);
        tools->BindInstance<engine::AssetCache>(cache);
        tools->Build();
    }
    // Drops the context while the recorder, the cache and the scene context above it still exist;
    // the last of these belongs to the base fixture.
    ~TemplatePlacementTest() override { tools.reset(); }

    engine::Handle<GenericTemplatePlacementButton> PlacementButton(const std::string& key) {
        auto button =
            engine::CreateUiObject(key + "Button")->AddComponent<GenericTemplatePlacementButton>();
        // The key is set before injection, and the name follows the pack's habit of key plus
        // "Button".
        button->contentAssetRef.Key = key;
        engine::InjectGameObject(*tools, button->GetGameObject());
        return button;
    }
    void PressAndWait(GenericTemplatePlacementButton& button) {
        button.BaseButton()->Press();
        // IsPlacing ends whether the placement worked or was refused, so the caller has to check
        // the outcome itself.
        ASSERT_TRUE(RunUntil([&] { return !button.IsPlacing(); }, 50'000'000));
    }

    RecordingCreationTools recording;
    engine::AssetCache cache{*catalog};
    std::unique_ptr<engine::DiContext> tools;
};

TEST_F(TemplatePlacementTest, APlacedTemplateJoinsTheTrelkAndOneWithoutTheComponentDoesNot) {
    BuildScene();
    engine::Handle<GenericTemplatePlacementButton> box = PlacementButton("Box");
    PressAndWait(*box);
    ASSERT_EQ(recording.templates.size(), 1u);
    TrelkTemplateStickerObject* sticker = recording.templates[0].Get();
    ASSERT_NE(sticker, nullptr);
    // A missing key reads as an empty string and fails the comparison instead of ending the test
    // with an exception.
    EXPECT_EQ(sticker->TemplateStickerContent()->RuntimeKey.AsString().value_or(""), "Box");
    EXPECT_TRUE(sticker->GetComponentInParent<platform::ArAnchor>())
        << "placed on the floor's anchor";

    // The plane visual is a template without the template content component.
    engine::Handle<GenericTemplatePlacementButton> visual = PlacementButton("ARPlaneVisual");
    // Cleared so that the error found below can only come from the second placement.
    log.Sink().Clear();
    PressAndWait(*visual);
    EXPECT_EQ(recording.templates.size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no template content component"));
}

TEST_F(TemplatePlacementTest, DeleteAllGoesThroughTheCreationToolsLastFirstOrDestroysTheAnchors) {
    BuildScene();
    engine::Handle<GenericTemplatePlacementButton> box = PlacementButton("Box");
    // Two templates are the fewest that can show the order of deletion.
    PressAndWait(*box);
    PressAndWait(*box);
    ASSERT_EQ(recording.templates.size(), 2u);

    auto withTools =
        engine::CreateUiObject("DeleteAll")->AddComponent<DeleteAllGenericTrelkStickersButton>();
    engine::InjectGameObject(*tools, withTools->GetGameObject());
    withTools->BaseButton()->Press();
    ASSERT_EQ(recording.deleted.size(), 2u);
    EXPECT_EQ(recording.deletedInstantly, (std::vector<bool>{true, true}));
    // The recorder only notes the deletions, so both templates are still in the world and can be
    // looked up after the press.
    std::vector<engine::Handle<TrelkTemplateStickerObject>> found =
        runtime->GetWorld().FindObjectsOfType<TrelkTemplateStickerObject>();
    ASSERT_EQ(found.size(), 2u);
    // With the search giving {a, b}, the first deletion must be b.
    EXPECT_EQ(recording.deleted[0].Get(), found[1].Get()) << "last found first";

    // Without creation tools the objects go with their anchors.
    engine::GameObject* anchorObject =
        &found[0]->GetComponentInParent<platform::ArAnchor>()->GetGameObject();
    // The handle turns false once its object is destroyed, so the anchor can be checked afterwards
    // without touching it.
    const engine::Handle<engine::GameObject> anchorHandle(anchorObject);
    auto bare = engine::CreateUiObject("DeleteAllBare")
                    ->AddComponent<DeleteAllGenericTrelkStickersButton>();
    // Injected from the scene context, above the one that binds the recorder, so this button takes
    // the path without creation tools.
    engine::InjectGameObject(*scene, bare->GetGameObject());
    bare->BaseButton()->Press();
    // Gives the destruction a frame to take effect before the world is searched.
    Frames(1);
    EXPECT_FALSE(anchorHandle);
    EXPECT_TRUE(runtime->GetWorld().FindObjectsOfType<TrelkTemplateStickerObject>().empty());
}

// The view's surface handling: planes stay undrawn and detection runs while it shows, and the focal
// target is locked back where it was when it opened once it hides.
TEST_F(TemplatePlacementTest, TheFreePlacementViewHandsTheSurfaceBackLockedWhereItOpened) {
    BuildScene();
    ASSERT_TRUE(UntilPlanes());
    platform::ArPlaneManager& planes = *objects.origin->GetComponent<platform::ArPlaneManager>();
    // Makes sure there is a prefab to begin with; otherwise the null after the show would prove
    // nothing.
    ASSERT_TRUE(planes.PlanePrefab());
    // Read before the view opens, as showing it sends the target back to finding.
    const engine::Vector3 opened = focalTarget->CurrentActiveStateObject()->GetTransform().Position();

    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas("Canvas");
    auto view = engine::CreateUiObject("TemplateFreePlacementView", canvas->GetGameObject())
                    ->AddComponent<TemplateFreePlacementView>();
    engine::InjectGameObject(*tools, canvas->GetGameObject());
    view->View().Hide(true);
    view->View().Show();
    // This and the next three checks follow the show with no frame between, so the view must
    // change the surface within the call.
    EXPECT_EQ(planes.PlanePrefab(), nullptr) << "new planes get no visual";
    EXPECT_TRUE(planes.Enabled());
    EXPECT_EQ(focalTarget->FocalState(), FocalTargetState::Finding);
    EXPECT_TRUE(ApproxEqual(view->FocalTargetLockedPos(), opened, 1e-5f));
    ASSERT_TRUE(RunUntil([&] { return !view->IsCheckingContent(); }, 50'000'000));

    // Hiding undoes the prefab change but leaves detection off, and the planes already found are
    // switched off too.
    view->View().Hide();
    EXPECT_TRUE(planes.PlanePrefab()) << "planes are drawn again";
    EXPECT_FALSE(planes.Enabled());
    for (platform::ArPlane* plane : planes.Trackables()) {
        EXPECT_FALSE(plane->GetGameObject().ActiveSelf());
    }
    EXPECT_EQ(focalTarget->FocalState(), FocalTargetState::FoundAndLocked);
    // The opening position was read in world space and this one is local, so they agree only if
    // the target's parent adds no transform of its own.
    EXPECT_TRUE(ApproxEqual(focalTarget->CurrentActiveStateObject()->GetTransform().LocalPosition(),
                            opened, 1e-5f));
    engine::Object::DestroyImmediate(engine::Handle<engine::GameObject>(&canvas->GetGameObject()));
}

}  // namespace
}  // namespace trelk::testing
