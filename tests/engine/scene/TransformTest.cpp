/*
 * Checks transform arithmetic and hierarchy handling against numbers worked out by hand: local
 * values composed into world values and back, re-parenting with and without keeping the world
 * pose, sibling order, lookup by path, turning and moving. Poses are written with Apply and read
 * back through helpers that compare with a tolerance. The two broad re-parenting tests run over
 * one table of parent poses, while a parent that would skew the child has a test of its own.
 */
#include "SceneTestSupport.h"

#include "engine/base/log.h"

#include <gtest/gtest.h>

namespace engine::testing {
namespace {

using SceneTransform = SceneTest;

// Holds local or world values, depending on where it is used.
struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// Sets local values. For an object without a parent these are its world values too, which the
// re-parenting tests rely on.
void Apply(Transform& t, const Pose& pose) {
    t.SetLocalPosition(pose.position);
    t.SetLocalRotation(pose.rotation);
    t.SetLocalScale(pose.scale);
}

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_TRUE(ApproxEqual(actual, expected, tolerance))
        << "actual " << actual << ", expected " << expected;
}

void ExpectSameRotation(Quaternion actual, Quaternion expected) {
    EXPECT_TRUE(SameRotation(actual, expected)) << "actual " << actual << ", expected " << expected;
}

TEST_F(SceneTransform, WorldValuesComposeThroughTheHierarchy) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child", *parent);
    // Parent at (1,0,0), turned 90 degrees about +Y (forward becomes right), scaled by 2.
    Apply(parent->GetTransform(), {{1, 0, 0}, Quaternion::Euler(0, 90, 0), {2, 2, 2}});
    child->GetTransform().SetLocalPosition({0, 0, 1});
    // (0,0,1) scaled by 2 is (0,0,2), turned to the right (2,0,0), and moved by the parent's
    // (1,0,0) gives (3,0,0).
    ExpectNear(child->GetTransform().Position(), {3, 0, 0});
    ExpectNear(child->GetTransform().Forward(), {1, 0, 0});
    ExpectNear(child->GetTransform().Right(), {0, 0, -1});
    ExpectNear(child->GetTransform().Up(), {0, 1, 0});
    ExpectNear(child->GetTransform().LossyScale(), {2, 2, 2});
    ExpectNear(child->GetTransform().EulerAngles(), {0, 90, 0});

    // The cache follows changes of an ancestor.
    parent->GetTransform().SetPosition({0, 5, 0});
    // The child's offset from its parent is still (2,0,0), now added to (0,5,0).
    ExpectNear(child->GetTransform().Position(), {2, 5, 0});

    // Setting world values on the child goes back through the parent.
    child->GetTransform().SetPosition({0, 5, 4});
    // The wanted offset in the world is (0,0,4). The parent's right axis points to -Z, so this is
    // -4 along its x, and dividing by the scale of 2 gives -2.
    ExpectNear(child->GetTransform().LocalPosition(), {-2, 0, 0});
    child->GetTransform().SetRotation(Quaternion::Identity());
    // The child has to undo the parent's turn with -90 degrees, which is reported as 270.
    ExpectNear(child->GetTransform().LocalEulerAngles(), {0, 270, 0});
}

TEST_F(SceneTransform, LossyScaleUnderANonUniformParentFollowsTheChildAxes) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child", *parent);
    parent->GetTransform().SetLocalScale({2, 3, 4});
    child->GetTransform().SetLocalScale({0.5f, 2, 1});
    // With the axes aligned the scales multiply one by one: 2 * 0.5, 3 * 2 and 4 * 1.
    ExpectNear(child->GetTransform().LossyScale(), {1, 6, 4});
    // Turned 90 degrees about Z, the child's x runs along the parent's y and its y along the
    // parent's x.
    child->GetTransform().SetLocalRotation(Quaternion::Euler(0, 0, 90));
    // The child's 0.5 in x now meets the parent's 3 in y, giving 1.5, and its 2 in y meets the
    // parent's 2 in x, giving 4. The z axis is not affected.
    ExpectNear(child->GetTransform().LossyScale(), {1.5f, 4, 4});
}

TEST_F(SceneTransform, WorldMatrixIsTheProductOfTheTRSMatrices) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child", *parent);
    const Pose parentPose{{1, -2, 3}, Quaternion::Euler(30, 45, 60), {2, 0.5f, 1}};
    // The negative z scale mirrors the child, so the matrix product is tested with a reflection as
    // well.
    const Pose childPose{{-0.5f, 4, 2}, Quaternion::Euler(-80, 10, 170), {1, 3, -1}};
    Apply(parent->GetTransform(), parentPose);
    Apply(child->GetTransform(), childPose);
    // The parent's matrix stands on the left, so a point goes through the child's transform first.
    Matrix4x4 expected =
        Matrix4x4::TRS(parentPose.position, parentPose.rotation, parentPose.scale) *
        Matrix4x4::TRS(childPose.position, childPose.rotation, childPose.scale);
    const Matrix4x4& actual = child->GetTransform().LocalToWorldMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
    }
    // The rotations multiply in the same order as the matrices, and neither the uneven scales nor
    // the mirroring may leak into the result.
    ExpectSameRotation(child->GetTransform().Rotation(), parentPose.rotation * childPose.rotation);
}

TEST_F(SceneTransform, PointDirectionAndVectorConversionsRoundTrip) {
    auto object = GameObject::Create("Object");
    Transform& t = object->GetTransform();
    Apply(t, {{1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 1, 1}});
    // Step by step: (1,0,0) becomes (2,0,0), then (0,0,-2), and adding the position (1,2,3) gives
    // (1,2,1).
    ExpectNear(t.TransformPoint({1, 0, 0}), {1, 2, 1});       // x scaled by 2, turned to -z
    ExpectNear(t.TransformDirection({1, 0, 0}), {0, 0, -1});  // no scale
    ExpectNear(t.TransformVector({1, 0, 0}), {0, 0, -2});     // scale, no translation
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(-3, 4, 0.5f), Vector3(10, -2, 7)}) {
        ExpectNear(t.InverseTransformPoint(t.TransformPoint(p)), p);
        ExpectNear(t.InverseTransformDirection(t.TransformDirection(p)), p);
        ExpectNear(t.InverseTransformVector(t.TransformVector(p)), p);
    }
    // Multiplying the matrix by its inverse must give the identity: ones on the diagonal and zeros
    // elsewhere.
    Matrix4x4 product = t.LocalToWorldMatrix() * t.WorldToLocalMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

// Parent poses for re-parenting: plain, turned, turned and uniformly scaled, non-uniformly
// scaled, turned and non-uniformly scaled, and a nested parent under a turned, scaled grandparent.
struct ReparentCase {
    // Goes into the trace of a failed check, so the output tells which row of the table it came
    // from.
    const char* name;
    Pose grandParent;
    Pose parent;
    // The child's world rotation, as a turn relative to the parent's world rotation when
    // `relativeRotation` (keeps the child's axes on the parent's, so a non-uniform scale stays
    // representable), else absolute.
    Quaternion childRotation;
    bool relativeRotation;
};

// Must stay above the table, which copies it: globals in one source file are initialised in the
// order of their definition.
const Pose Identity{{0, 0, 0}, Quaternion::Identity(), {1, 1, 1}};

// In the rows with a non-uniform scale the child is turned by 90 degrees about one axis, so its
// axes still lie along the parent's. A slanted turn would need a skew there, and the world scale
// could not be kept.
const ReparentCase ReparentCases[] = {
    {"identity", Identity, Identity, Quaternion::Euler(10, 20, 30), false},
    {"turned",
     Identity,
     {{1, 2, 3}, Quaternion::Euler(0, 90, 0), {1, 1, 1}},
     Quaternion::Euler(10, 20, 30),
     false},
    {"turnedUniformScale",
     Identity,
     {{-2, 0, 5}, Quaternion::Euler(30, 45, 60), {2, 2, 2}},
     Quaternion::Euler(-15, 100, 5),
     false},
    {"nonUniformScale",
     Identity,
     {{0, 1, 0}, Quaternion::Identity(), {2, 1, 0.5f}},
     Quaternion::Euler(0, 90, 0),
     true},
    {"turnedNonUniformScale",
     Identity,
     {{3, -1, 2}, Quaternion::Euler(0, 0, 90), {1, 3, 1}},
     Quaternion::Euler(90, 0, 0),
     true},
    {"nested",
     {{5, 0, 0}, Quaternion::Euler(0, -30, 0), {0.5f, 0.5f, 0.5f}},
     {{0, 2, 0}, Quaternion::Euler(20, 0, 0), {3, 3, 3}},
     Quaternion::Euler(45, 45, 0),
     false},
};

TEST_F(SceneTransform, SetParentKeepsTheWorldPoseUnderTurnedAndScaledParents) {
    for (const ReparentCase& c : ReparentCases) {
        SCOPED_TRACE(c.name);
        auto grandParent = GameObject::Create("GrandParent");
        auto parent = GameObject::Create("Parent", *grandParent);
        Apply(grandParent->GetTransform(), c.grandParent);
        Apply(parent->GetTransform(), c.parent);
        // This is the world rotation, with the grandparent's turn included, so it can only be read
        // after both poses are applied.
        Quaternion parentRotation = parent->GetTransform().Rotation();

        auto child = GameObject::Create("Child");
        Transform& t = child->GetTransform();
        Pose world{{4, 5, -6},
                   c.relativeRotation ? parentRotation * c.childRotation : c.childRotation,
                   {1, 2, 3}};
        // The child has no parent yet, so these local values are its world pose.
        Apply(t, world);

        t.SetParent(&parent->GetTransform());
        EXPECT_EQ(t.Parent(), &parent->GetTransform());
        ExpectNear(t.Position(), world.position);
        ExpectSameRotation(t.Rotation(), world.rotation);
        // Worked for nonUniformScale, with the parent scaled (2,1,0.5): the child's x lies along
        // the parent's z and its z along the parent's x, so the local scale must become (1/0.5,
        // 2/1, 3/2) = (2,2,1.5) for the world scale to remain (1,2,3).
        ExpectNear(t.LossyScale(), world.scale);

        // And back to the root, still in place.
        t.SetParent(nullptr);
        EXPECT_EQ(t.Parent(), nullptr);
        // Without a parent, local and world values are the same again, so any error picked up on
        // the way there and back would show here.
        ExpectNear(t.LocalPosition(), world.position);
        ExpectSameRotation(t.LocalRotation(), world.rotation);
        ExpectNear(t.LocalScale(), world.scale);
        // Takes the parent with it. The child is a root again by now and has to be destroyed
        // separately.
        Object::DestroyImmediate(grandParent);
        Object::DestroyImmediate(child);
    }
}

TEST_F(SceneTransform, SetParentWithoutWorldPositionStaysKeepsTheLocalValues) {
    for (const ReparentCase& c : ReparentCases) {
        SCOPED_TRACE(c.name);
        auto grandParent = GameObject::Create("GrandParent");
        auto parent = GameObject::Create("Parent", *grandParent);
        Apply(grandParent->GetTransform(), c.grandParent);
        Apply(parent->GetTransform(), c.parent);

        auto child = GameObject::Create("Child");
        Transform& t = child->GetTransform();
        // The table's rotation is used as a local value in every row, so relativeRotation plays no
        // part here.
        Pose local{{4, 5, -6}, c.childRotation, {1, 2, 3}};
        Apply(t, local);

        // With false the local values are kept, so the object jumps in the world to wherever they
        // lead under the new parent.
        t.SetParent(&parent->GetTransform(), false);
        ExpectNear(t.LocalPosition(), local.position);
        ExpectSameRotation(t.LocalRotation(), local.rotation);
        ExpectNear(t.LocalScale(), local.scale);
        // The expected world position comes from the parent's own conversion of the unchanged
        // local position. The world scale is not checked.
        ExpectNear(t.Position(), parent->GetTransform().TransformPoint(local.position));
        ExpectSameRotation(t.Rotation(), parent->GetTransform().Rotation() * local.rotation);
        // The child is still under the parent, so this removes all three objects before the next
        // row.
        Object::DestroyImmediate(grandParent);
    }
}

TEST_F(SceneTransform, SkewingParentStillKeepsWorldPositionAndRotation) {
    auto parent = GameObject::Create("Parent");
    // Only x is stretched, and the child will stand at 45 - 30 = 15 degrees to the parent's axes.
    // Position and rotation can be kept exactly in such a pose but the scale cannot, so it is not
    // checked.
    Apply(parent->GetTransform(), {{1, 1, 1}, Quaternion::Euler(0, 30, 0), {3, 1, 1}});
    auto child = GameObject::Create("Child");
    child->GetTransform().SetPositionAndRotation({2, 0, 7}, Quaternion::Euler(0, 45, 0));
    child->GetTransform().SetParent(&parent->GetTransform());
    ExpectNear(child->GetTransform().Position(), {2, 0, 7});
    ExpectSameRotation(child->GetTransform().Rotation(), Quaternion::Euler(0, 45, 0));
}

TEST_F(SceneTransform, SetParentRefusesLoops) {
    ScopedLogCapture capture;
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B", *a);
    // B is already a child of A, so this would close a loop and no walk up to the root would end.
    // The next line tries the shortest loop, an object under itself. Both leave the hierarchy as
    // it was.
    a->GetTransform().SetParent(&b->GetTransform());
    a->GetTransform().SetParent(&a->GetTransform());
    EXPECT_EQ(a->GetTransform().Parent(), nullptr);
    EXPECT_EQ(b->GetTransform().Parent(), &a->GetTransform());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot make 'A' a child of 'B'"));
}

TEST_F(SceneTransform, ChildrenOrderSiblingIndexAndFind) {
    auto root = GameObject::Create("Root");
    auto a = GameObject::Create("A", *root);
    auto b = GameObject::Create("B", *root);
    auto c = GameObject::Create("C", *root);
    auto deep = GameObject::Create("Deep", *b);
    Transform& r = root->GetTransform();
    ASSERT_EQ(r.ChildCount(), 3);
    EXPECT_EQ(r.GetChild(0), &a->GetTransform());
    EXPECT_EQ(c->GetTransform().GetSiblingIndex(), 2);
    // Moving C to the front shifts the others back, from A, B, C to C, A, B. Sending A to the end
    // then gives C, B, A.
    c->GetTransform().SetSiblingIndex(0);
    EXPECT_EQ(r.GetChild(0), &c->GetTransform());
    EXPECT_EQ(r.GetChild(1), &a->GetTransform());
    a->GetTransform().SetAsLastSibling();
    EXPECT_EQ(r.GetChild(2), &a->GetTransform());
    // Three children have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW((void)r.GetChild(3), std::out_of_range);

    EXPECT_EQ(r.Find("B"), &b->GetTransform());
    // A slash goes down one level, so a deeper object is found by its path from the starting
    // transform.
    EXPECT_EQ(r.Find("B/Deep"), &deep->GetTransform());
    EXPECT_EQ(r.Find("Deep"), nullptr);  // only direct children by plain name
    EXPECT_EQ(r.Find("B/Nope"), nullptr);
    b->SetActive(false);
    EXPECT_EQ(r.Find("B/Deep"), &deep->GetTransform());  // inactive children count
    EXPECT_EQ(&deep->GetTransform().Root(), &r);
    EXPECT_TRUE(deep->GetTransform().IsChildOf(r));

    // Roots keep an order in their scene too.
    auto other = GameObject::Create("Other");
    // Root has index 0 among the scene's roots. A, B, C and Deep are not roots and do not count.
    EXPECT_EQ(other->GetTransform().GetSiblingIndex(), 1);
    other->GetTransform().SetAsFirstSibling();
    EXPECT_EQ(world.ActiveScene().GetRootGameObjects().front(), other);
}

TEST_F(SceneTransform, LookAtRotateAndTranslate) {
    auto object = GameObject::Create("Object");
    Transform& t = object->GetTransform();
    t.SetPosition({1, 0, 0});
    // The target is a point and not a direction: seen from (1,0,0), the point (1,0,5) lies along
    // +Z.
    t.LookAt(Vector3{1, 0, 5});
    ExpectNear(t.Forward(), {0, 0, 1});
    t.LookAt(Vector3{1, 3, 0});
    // Looking straight up, the direction runs along the up axis, which then no longer settles the
    // roll, so only the forward axis is checked.
    ExpectNear(t.Forward(), {0, 1, 0});
    t.LookAt(Vector3{-4, 0, 0});
    ExpectNear(t.Forward(), {-1, 0, 0});
    ExpectNear(t.Up(), {0, 1, 0});

    t.SetRotation(Quaternion::Identity());
    t.Rotate({0, 90, 0});
    ExpectNear(t.Forward(), {1, 0, 0});
    // About its own (turned) x axis, then about the world's.
    t.Rotate(Vector3::Right(), 90.0f, Space::Self);
    // After the first turn the object's own x axis points to -Z. Turning 90 degrees about it tips
    // the forward axis from +X straight down.
    ExpectNear(t.Forward(), {0, -1, 0});
    t.SetRotation(Quaternion::Euler(0, 90, 0));
    t.Rotate(Vector3::Right(), 90.0f, Space::World);
    // The forward axis lies on the world's x axis, about which the object turns, so it stays put
    // and only the up axis moves, from +Y to +Z.
    ExpectNear(t.Forward(), {1, 0, 0});
    ExpectNear(t.Up(), {0, 0, 1});

    t.SetPositionAndRotation({0, 0, 0}, Quaternion::Euler(0, 90, 0));
    t.Translate({0, 0, 2});
    // Without a space argument the move follows the object's own axes, and its forward axis is +X
    // here.
    ExpectNear(t.Position(), {2, 0, 0});
    t.Translate({0, 0, 2}, Space::World);
    ExpectNear(t.Position(), {2, 0, 2});
    t.RotateAround({0, 0, 0}, Vector3::Up(), 90.0f);
    // Turning about the vertical through the origin carries (2,0,2) to (2,0,-2) and turns the
    // object along with it, from +X to -Z.
    ExpectNear(t.Position(), {2, 0, -2});
    ExpectNear(t.Forward(), {0, 0, -1});
}

TEST_F(SceneTransform, ReparentingAcrossScenesMovesTheObjectToTheParentScene) {
    auto keeper = GameObject::Create("Keeper");
    Object::DontDestroyOnLoad(keeper);
    auto passenger = GameObject::Create("Passenger");
    auto inner = GameObject::Create("Inner", *passenger);
    EXPECT_EQ(&passenger->GetScene(), &world.ActiveScene());
    // The whole subtree changes scene with its top object, so Inner moves too although its own
    // parent stays the same.
    passenger->GetTransform().SetParent(&keeper->GetTransform());
    EXPECT_EQ(&passenger->GetScene(), &world.PersistentScene());
    EXPECT_EQ(&inner->GetScene(), &world.PersistentScene());
    EXPECT_EQ(world.ActiveScene().ObjectCount(), 0);
    // Keeper, Passenger and Inner.
    EXPECT_EQ(world.PersistentScene().ObjectCount(), 3);
}

}  // namespace
}  // namespace engine::testing
