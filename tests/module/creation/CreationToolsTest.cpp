// The creation tools manager in the running creation scene on the simulated phone: where content
// is placed (and not), what each addition announces and reports, deletions now and after the
// trash can's second, the back button's question, and the layer of each added object.

#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/input/BoundsControl.h"
#include "engine/input/ConstraintManager.h"
#include "engine/input/FaceUserConstraint.h"
#include "engine/input/ObjectManipulator.h"
#include "engine/input/TouchSelectable.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/creation/AutoAddManipulationControls.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/creation/ICreationToolsManager.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/ui/IActiveContentQuery.h"
#include "module/ui/ViewShellPopups.h"
#include "module/records/StickerRecords.h"
#include "module/ui/ViewShellSetup.h"
#include "tests/module/creation/CreationSceneTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

using namespace TrelkSignals::CreationTools;

constexpr const char* Cat = "Atlas_Fun_Animals_Stickers[cat_sticker]";
constexpr const char* Dog = "Atlas_Fun_Animals_Stickers[dog_sticker]";
// The one background among the three, which the layer test expects below zero.
constexpr const char* Sunrise = "Atlas_Nature_Backgrounds_Stickers[sunrise_sticker]";

// Starts each test with an empty content system and collects the object carried by each content
// update signal. A deletion is announced with a null object, so it shows up as an empty handle.
class CreationToolsTest : public CreationSceneTest {
protected:
    void SetUp() override {
        StartCreating();
        // Subscribed after StartCreating, so updates holds only what the test itself causes. The
        // connection is a member of the derived class and therefore goes before the base class
        // tears down the runtime.
        _updates = Bus().Subscribe<TrelkContentSystemContentUpdatedSignal>(
            [this](const TrelkContentSystemContentUpdatedSignal& signal) {
                updates.emplace_back(signal.Content());
            });
    }
    // Valid only once StartCreating has succeeded, as it dereferences the active system unchecked.
    [[nodiscard]] TrelkContentSystem& System() { return *Tools().ActiveTrelkContentSystem(); }
    [[nodiscard]] TrelkObject* Last() {
        const auto all = System().AllObjects();
        return all.empty() ? nullptr : all.back().Get();
    }

    std::vector<engine::Handle<TrelkObject>> updates;

private:
    engine::Connection _updates;
};

TEST_F(CreationToolsTest, TheContentSystemStandsOnTheSessionAnchorWithAFreshRecord) {
    TrelkContentSystem& system = System();
    const engine::Transform* anchor = system.GetTransform().Parent();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->GetGameObject().Name(), "SessionAnchor");
    // Compared with a small tolerance, as the position may carry rounding from the anchor's
    // transform.
    EXPECT_LT((system.GetTransform().LocalPosition()).Magnitude(), 1e-4f);
    EXPECT_EQ(system.GetTransform().LocalScale(), engine::Vector3::One());
    EXPECT_NE(system.TrelkData(), nullptr);

    // Every reader of the active content asks the same object.
    engine::DiContext& scene = *runtime->Module().SceneContext();
    EXPECT_EQ(scene.Resolve<IActiveContentSystemSource>().ActiveTrelkContentSystem(), &system);
    // Tools() is cast to the interface before the cast to void, because a base class part can have
    // another address than the whole object. Both sides are then addresses of the same interface
    // part.
    EXPECT_EQ(static_cast<void*>(&scene.Resolve<ICreationToolsManager>()),
              static_cast<void*>(static_cast<ICreationToolsManager*>(&Tools())));
    EXPECT_EQ(scene.Resolve<IActiveContentQuery>().ActiveContentObjectCount(), 0);
}

// Tries two ways of adding content while the phone looks away. Each refused attempt is reported
// once, so the count goes from 1 to 2, and neither is reported as a use of its tool.
TEST_F(CreationToolsTest, LookingAwayFromTheCreationZoneAddsNothingAndReportsItOnce) {
    LookAway();
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    EXPECT_EQ(System().AllObjectsCount(), 0);
    EXPECT_EQ(EventsNamed("create_trelk_outside_creatable area"), 1);
    EXPECT_TRUE(updates.empty());

    // Unlike the sticker call, adding a text returns whether it was placed.
    EXPECT_FALSE(Tools().AddTextToTrelkContentSystem("Hello"));
    EXPECT_EQ(System().AllObjectsCount(), 0);
    EXPECT_EQ(EventsNamed("create_trelk_outside_creatable area"), 2);
    EXPECT_EQ(EventsNamed("create_trelk_tool_selected"), 0);
}

TEST_F(CreationToolsTest, EachAdditionIsPlacedSelectedAnnouncedAndReported) {
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    ASSERT_EQ(System().Stickers().size(), 1u);
    TrelkStickerSpriteStickerObject* cat = System().Stickers()[0].Get();
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), cat);
    // Exactly one update for one addition, carrying the new object.
    EXPECT_EQ(updates, (std::vector<engine::Handle<TrelkObject>>{cat}));
    EXPECT_EQ(EventsNamed("create_trelk_sticker_placed"), 1);
    EXPECT_EQ(EventsNamed("create_trelk_sticker_category"), 1);
    // Where the camera looks, on the surface.
    EXPECT_LT((cat->GetTransform().Position() - System().GetTransform().Position()).Magnitude(),
              0.5f);

    // Declared before the connection whose callback writes to it, so it outlives the subscription.
    std::vector<TrelkTextStickerObject*> activated;
    engine::Connection onText = Bus().Subscribe<SetActiveTrelkTextSignal>(
        [&](const SetActiveTrelkTextSignal& s) { activated.push_back(s.ActiveTextStickerObject); });
    EXPECT_TRUE(Tools().AddTextToTrelkContentSystem("Hello"));
    ASSERT_EQ(System().Texts().size(), 1u);
    EXPECT_EQ(activated, (std::vector<TrelkTextStickerObject*>{System().Texts()[0].Get()}));
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), System().Texts()[0].Get());

    // The first-tool event is sent for the sticker alone, while the general event follows for each
    // addition: the text adds "Text" to the second list and nothing to the first.
    EXPECT_EQ(ToolsOf("create_trelk_first_tool_selected"), (std::vector<std::string>{"Sticker"}));
    EXPECT_EQ(ToolsOf("create_trelk_tool_selected"),
              (std::vector<std::string>{"Sticker", "Text"}));
}

TEST_F(CreationToolsTest, AddedObjectsGoOnTopAndBackgroundsStayBelow) {
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    Tools().AddSpriteStickerToTrelkContentSystem(Sunrise);
    Tools().AddSpriteStickerToTrelkContentSystem(Dog);
    const auto& stickers = System().Stickers();
    ASSERT_EQ(stickers.size(), 3u);
    // The cat, added first, gets 1. The sunrise is a background and gets -1. The dog, added third,
    // gets 3 and not 2, so a background still takes up a step in the numbering of the objects
    // above it.
    EXPECT_EQ(stickers[0]->Content()->OrderInLayer, 1);
    EXPECT_EQ(stickers[1]->Content()->OrderInLayer, -1);
    EXPECT_EQ(stickers[2]->Content()->OrderInLayer, 3);
}

TEST_F(CreationToolsTest, DeletingATextHidesTheTextToolAndOtherKindsDoNot) {
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    ASSERT_TRUE(Tools().AddTextToTrelkContentSystem("Hello"));
    // Forgets what the two additions sent, so that the counts below belong to the deletions.
    graphEvents.clear();
    updates.clear();

    // The sticker goes first while the text still exists: the count stays 0 here and can reach 1
    // only through the text's deletion.
    Tools().DeleteTrelkObject(System().Stickers()[0].Get(), true);
    EXPECT_EQ(GraphEventsNamed("HideTextToolView"), 0);
    Tools().DeleteTrelkObject(System().Texts()[0].Get(), true);
    EXPECT_EQ(GraphEventsNamed("HideTextToolView"), 1);

    // One empty handle for each deletion, also for the first, when the text was still there.
    EXPECT_EQ(updates, (std::vector<engine::Handle<TrelkObject>>{nullptr, nullptr}));
    EXPECT_EQ(System().AllObjectsCount(), 0);
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), nullptr);
    // Two objects were deleted, yet the event is sent a single time.
    EXPECT_EQ(EventsNamed("create_trelk_content_deleted"), 1) << "once per session";
}

TEST_F(CreationToolsTest, ATrashDeletionStaysVisibleForASecondAndADeleteAllGoesAtOnce) {
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    Tools().AddSpriteStickerToTrelkContentSystem(Dog);
    // Handles rather than pointers, because the test goes on asking about the objects after they
    // are destroyed; a handle then turns false.
    engine::Handle<TrelkObject> cat = System().Stickers()[0].Get();
    engine::Handle<TrelkObject> dog = System().Stickers()[1].Get();

    const double start = engine::Time::GetTime();
    Tools().DeleteTrelkObject(cat.Get(), false);
    // Checked before a frame has run: the cat leaves the content list immediately, while its
    // object lives on for the wait below.
    EXPECT_EQ(System().AllObjectsCount(), 1) << "out of the content at once";
    ASSERT_TRUE(Run([&] { return !cat; }));
    const double shown = engine::Time::GetTime() - start;
    // The lower bound allows for rounding in the summed frame times. The upper one leaves three
    // frames of a sixtieth of a second, so the cat has to go between 1 and 1.05 seconds.
    EXPECT_GE(shown, 1.0 - 1e-6);
    EXPECT_LT(shown, 1.0 + 3.0 / 60.0);

    Tools().DeleteTrelkObject(dog.Get(), true);
    // Even an instant deletion needs this frame, since the object is only destroyed when the frame
    // ends.
    Frames(1);
    EXPECT_FALSE(dog) << "destroyed at the end of the frame";
}

TEST_F(CreationToolsTest, ATemplateObjectJoinsUnselectedWithTheToolkitsControls) {
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    // Adding the sticker selected it; kept to show that the template object doesn't take the
    // selection over.
    TrelkObject* cat = Manipulation().SelectedTrelkObject();
    engine::Handle<engine::GameObject> box = engine::GameObject::Create("Box");
    auto sticker = box->AddComponent<TrelkTemplateStickerObject>();
    // The sticker gets its record before it joins the content system.
    sticker->Initialize(std::make_shared<TemplateSticker>());
    Tools().AddTemplateStickerToTrelkContentSystem(*sticker);

    EXPECT_EQ(System().TemplateStickers().size(), 1u);
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), cat) << "the selection is not changed";
    EXPECT_EQ(ToolsOf("create_trelk_tool_selected"),
              (std::vector<std::string>{"Sticker", "AddressablePrefab"}));
    ASSERT_TRUE(box->GetComponent<AutoAddManipulationControls>());
    EXPECT_TRUE(box->GetComponent<AutoAddManipulationControls>()->Added()) << "active, so at once";
    auto bounds = box->GetComponent<engine::BoundsControl>();
    ASSERT_TRUE(bounds);
    // The controls are set up without scale or rotation handles on any axis, and the bounds wait
    // to be activated by code.
    EXPECT_EQ(bounds->Activation(), engine::BoundsControlActivation::ActivateManually);
    EXPECT_EQ(bounds->BoxPadding(), engine::Vector3(0.01f, 0.01f, 0.01f));
    EXPECT_FALSE(bounds->ScaleHandlesEnabled());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FALSE(bounds->RotationHandlesEnabled(axis)) << axis;
    }
    auto manipulator = box->GetComponent<engine::ObjectManipulator>();
    ASSERT_TRUE(manipulator);
    // With no smoothing, the object follows the finger without lag.
    EXPECT_EQ(manipulator->NearSmoothing(), 0.0f);
    EXPECT_EQ(manipulator->FarSmoothing(), 0.0f);
    auto constraints = box->GetComponent<engine::ConstraintManager>();
    auto faceUser = box->GetComponent<engine::FaceUserConstraint>();
    ASSERT_TRUE(constraints && faceUser);
    // Automatic selection is off, so just the constraints listed by hand apply, and that list must
    // hold the face-user constraint alone.
    EXPECT_FALSE(constraints->AutoConstraintSelection());
    EXPECT_EQ(constraints->SelectedConstraints(),
              (std::vector<engine::FaceUserConstraint*>{faceUser.Get()}));
    EXPECT_TRUE(faceUser->FaceAway());
    // Compares addresses: the constraint has to follow the main camera's own transform.
    EXPECT_EQ(faceUser->User(), &engine::Camera::Main()->GetTransform());
    EXPECT_TRUE(box->GetComponent<engine::TouchSelectable>()) << "every content object is selectable";
}

// A null object ends the deletion early, with neither the update signal nor the report that a real
// deletion sends.
TEST_F(CreationToolsTest, DeletingWhatIsGoneOnlyWarns) {
    Tools().DeleteTrelkObject(nullptr, true);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(EventsNamed("create_trelk_content_deleted"), 0);
}

TEST_F(CreationToolsTest, TheBackButtonAsksBeforeLeavingContentBehind) {
    Tools().AddSpriteStickerToTrelkContentSystem(Cat);
    engine::Handle<engine::GameObject> back =
        runtime->GetWorld().Find(ViewShellObjects::Canvas);
    ASSERT_TRUE(back);
    back->GetTransform().Find(ViewShellObjects::BackButton)->GetComponent<engine::Button>()->Press();
    // Gives the press two frames to bring up the popup.
    Frames(2);
    EXPECT_TRUE(ViewShellPopups::Get(PopupName::ExitCreationPopup)->IsVisible());
    // Leaving has to wait for the answer: with content in the scene, the host must not have been
    // told to exit yet.
    EXPECT_EQ(Host().CountOf("exitArScene"), 0u);
}

}  // namespace
}  // namespace trelk::testing
