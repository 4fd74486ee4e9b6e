// The manipulation toolkit's bounds control, direct-manipulation handler and constraint manager:
// the padded box, manual activation, following the grab point (at once or smoothed), pointers that
// are switched off, and constraints applied by the manager only when a manipulation moves.

#include "engine/input/BoundsControl.h"
#include "engine/input/ConstraintManager.h"
#include "engine/input/FaceUserConstraint.h"
#include "engine/input/ManipulationPointers.h"
#include "engine/input/ObjectManipulator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Gives each test a fresh runtime to step frames with, and undoes changes to the pointer settings.
class ManipulationToolkitTest : public ::testing::Test {
protected:
    // The pointer behaviors are set through static functions and so outlive a test. Without the
    // reset, pointers switched off in one test would still be off in the next.
    ~ManipulationToolkitTest() override { ManipulationPointers::Reset(); }
    testing::Runtime runtime;
};

TEST_F(ManipulationToolkitTest, TheBoundsHoldEveryColliderBelowPlusThePadding) {
    Handle<GameObject> object = GameObject::Create("Sign");
    object->GetTransform().SetPosition({1, 0, 0});
    Handle<GameObject> post = GameObject::Create("Post");
    // Passing false keeps the local pose rather than the world pose, so the post ends up at its
    // parent's position, (1, 0, 0).
    post->GetTransform().SetParent(&object->GetTransform(), false);
    post->AddComponent<BoxCollider>()->SetSize({0.2f, 2.0f, 0.2f});
    Handle<GameObject> board = GameObject::Create("Board");
    board->GetTransform().SetParent(&object->GetTransform(), false);
    board->GetTransform().SetLocalPosition({0.5f, 1.5f, 0});
    board->AddComponent<BoxCollider>()->SetSize({1.0f, 0.5f, 0.1f});
    auto bounds = object->AddComponent<BoundsControl>();
    bounds->SetBoxPadding({0.01f, 0.01f, 0.01f});

    // The post spans (0.9, -1, -0.1) to (1.1, 1, 0.1). The board, centered at (1.5, 1.5, 0), spans
    // (1, 1.25, -0.05) to (2, 1.75, 0.05). Together they reach from (0.9, -1, -0.1) to (2, 1.75,
    // 0.1), and the padding adds 0.01 on each side.
    const Bounds box = bounds->GetBounds();
    EXPECT_LT((box.Min() - Vector3(0.89f, -1.01f, -0.11f)).Magnitude(), 1e-5f);
    EXPECT_LT((box.Max() - Vector3(2.01f, 1.76f, 0.11f)).Magnitude(), 1e-5f);
}

TEST_F(ManipulationToolkitTest, AManuallyActivatedControlWaitsForCode) {
    auto automatic = GameObject::Create("A")->AddComponent<BoundsControl>();
    auto manual = GameObject::Create("B")->AddComponent<BoundsControl>();
    manual->SetActivation(BoundsControlActivation::ActivateManually);
    // The step gives both controls the same chance to activate themselves, so the difference that
    // follows comes from the activation setting alone.
    runtime.Step();
    EXPECT_TRUE(automatic->IsActive());
    EXPECT_FALSE(manual->IsActive());
    manual->SetActive(true);
    EXPECT_TRUE(manual->IsActive());
}

TEST_F(ManipulationToolkitTest, WithoutSmoothingTheObjectFollowsTheGrabAtOnceAndSmoothedItCatchesUp) {
    auto sharp = GameObject::Create("Sharp")->AddComponent<ObjectManipulator>();
    sharp->SetSmoothing(0.0f, 0.0f);
    // The grab point lies 0.5 to the right of the object, which is at the origin. Moving the
    // pointer to x = 1.5 must therefore put the object at x = 1 and not under the pointer.
    ASSERT_TRUE(sharp->BeginManipulation(ManipulationPointerKind::HandRay, {0.5f, 0, 0}));
    sharp->UpdateManipulation({1.5f, 0, 2});
    EXPECT_EQ(sharp->GetTransform().Position(), Vector3(1, 0, 2)) << "keeps the grab offset";

    auto smooth = GameObject::Create("Smooth")->AddComponent<ObjectManipulator>();
    smooth->SetSmoothing(0.1f, 0.1f);
    ASSERT_TRUE(smooth->BeginManipulation(ManipulationPointerKind::Grab, {0, 0, 0}));
    runtime.Step();
    smooth->UpdateManipulation({1, 0, 0});
    // Read with no step after the update, so the update itself has to move the object part of the
    // way, neither leaving it at 0 nor jumping to 1.
    const float first = smooth->GetTransform().Position().x;
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 1.0f);
    // The pointer sends nothing more here: the object must go on towards the last target by itself
    // as frames run. The limit of 600 keeps a stuck object from looping forever.
    ASSERT_TRUE(runtime.RunUntil([&] { return smooth->GetTransform().Position().x > 0.999f; }, 600));
    smooth->EndManipulation();
    EXPECT_FALSE(smooth->IsManipulating());
}

TEST_F(ManipulationToolkitTest, PointersSwitchedOffCannotGrab) {
    auto manipulator = GameObject::Create("Box")->AddComponent<ObjectManipulator>();
    ManipulationPointers::SetGazePointerBehavior(PointerBehavior::AlwaysOff);
    ManipulationPointers::SetHandRayPointerBehavior(PointerBehavior::AlwaysOff);
    EXPECT_FALSE(manipulator->BeginManipulation(ManipulationPointerKind::Gaze, {}));
    EXPECT_FALSE(manipulator->BeginManipulation(ManipulationPointerKind::HandRay, {}));
    // Switching off the other two kinds leaves this one working, and the two refused attempts have
    // not left the manipulator held.
    EXPECT_TRUE(manipulator->BeginManipulation(ManipulationPointerKind::Grab, {}));
}

TEST_F(ManipulationToolkitTest, AManagedConstraintTurnsTheObjectOnlyWhenAManipulationMovesIt) {
    auto user = GameObject::Create("User");
    user->GetTransform().SetPosition({0, 0, -5});
    Handle<GameObject> object = GameObject::Create("Box");
    auto manipulator = object->AddComponent<ObjectManipulator>();
    // Without smoothing the object is at its target right after the update, which the expected
    // facing direction depends on.
    manipulator->SetSmoothing(0.0f, 0.0f);
    auto constraints = object->AddComponent<ConstraintManager>();
    auto faceUser = object->AddComponent<FaceUserConstraint>();
    faceUser->SetFaceAway(true);
    faceUser->SetUser(&user->GetTransform());
    // Automatic selection is turned off first, so the constraint takes part because it was added
    // by hand on the next line.
    constraints->SetAutoConstraintSelection(false);
    constraints->AddConstraintToManualSelection(*faceUser);
    EXPECT_EQ(constraints->SelectedConstraints(), (std::vector<FaceUserConstraint*>{faceUser.Get()}));

    const Quaternion turned = Quaternion::Euler(0, 90, 0);
    // A quarter turn points the object along +X, clearly different from the facing the constraint
    // would give. If the constraint ran in each frame, the step would undo this turn.
    object->GetTransform().SetRotation(turned);
    runtime.Step();
    EXPECT_LT(Quaternion::Angle(object->GetTransform().Rotation(), turned), 1e-3f)
        << "not every frame";

    // Grabbed at its own position, so there is no offset and the update puts the object exactly at
    // (5, 0, 0).
    ASSERT_TRUE(manipulator->BeginManipulation(ManipulationPointerKind::Grab, {0, 0, 0}));
    manipulator->UpdateManipulation({5, 0, 0});
    // Away from the user at (0, 0, -5): forward along (5, 0, 5).
    const Vector3 forward = object->GetTransform().Rotation() * Vector3(0, 0, 1);
    EXPECT_LT((forward - Vector3(1, 0, 1).Normalized()).Magnitude(), 1e-4f);
}

}  // namespace
}  // namespace engine
