#include "SceneTestSupport.h"

#include "engine/base/log.h"

#include <gtest/gtest.h>

namespace engine::testing {
namespace {

using SceneTransform = SceneTest;

struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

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
    Apply(parent->transform(), {{1, 0, 0}, Quaternion::Euler(0, 90, 0), {2, 2, 2}});
    child->transform().SetLocalPosition({0, 0, 1});
    ExpectNear(child->transform().position(), {3, 0, 0});
    ExpectNear(child->transform().forward(), {1, 0, 0});
    ExpectNear(child->transform().right(), {0, 0, -1});
    ExpectNear(child->transform().up(), {0, 1, 0});
    ExpectNear(child->transform().lossyScale(), {2, 2, 2});
    ExpectNear(child->transform().eulerAngles(), {0, 90, 0});

    // The cache follows changes of an ancestor.
    parent->transform().SetPosition({0, 5, 0});
    ExpectNear(child->transform().position(), {2, 5, 0});

    // Setting world values on the child goes back through the parent.
    child->transform().SetPosition({0, 5, 4});
    ExpectNear(child->transform().localPosition(), {-2, 0, 0});
    child->transform().SetRotation(Quaternion::identity());
    ExpectNear(child->transform().localEulerAngles(), {0, 270, 0});
}

TEST_F(SceneTransform, LossyScaleUnderANonUniformParentFollowsTheChildAxes) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child", *parent);
    parent->transform().SetLocalScale({2, 3, 4});
    child->transform().SetLocalScale({0.5f, 2, 1});
    ExpectNear(child->transform().lossyScale(), {1, 6, 4});
    // Turned 90 degrees about Z, the child's x runs along the parent's y and its y along the
    // parent's x.
    child->transform().SetLocalRotation(Quaternion::Euler(0, 0, 90));
    ExpectNear(child->transform().lossyScale(), {1.5f, 4, 4});
}

TEST_F(SceneTransform, WorldMatrixIsTheProductOfTheTRSMatrices) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child", *parent);
    const Pose parentPose{{1, -2, 3}, Quaternion::Euler(30, 45, 60), {2, 0.5f, 1}};
    const Pose childPose{{-0.5f, 4, 2}, Quaternion::Euler(-80, 10, 170), {1, 3, -1}};
    Apply(parent->transform(), parentPose);
    Apply(child->transform(), childPose);
    Matrix4x4 expected =
        Matrix4x4::TRS(parentPose.position, parentPose.rotation, parentPose.scale) *
        Matrix4x4::TRS(childPose.position, childPose.rotation, childPose.scale);
    const Matrix4x4& actual = child->transform().localToWorldMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
    }
    ExpectSameRotation(child->transform().rotation(), parentPose.rotation * childPose.rotation);
}

TEST_F(SceneTransform, PointDirectionAndVectorConversionsRoundTrip) {
    auto object = GameObject::Create("Object");
    Transform& t = object->transform();
    Apply(t, {{1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 1, 1}});
    ExpectNear(t.TransformPoint({1, 0, 0}), {1, 2, 1});       // x scaled by 2, turned to -z
    ExpectNear(t.TransformDirection({1, 0, 0}), {0, 0, -1});  // no scale
    ExpectNear(t.TransformVector({1, 0, 0}), {0, 0, -2});     // scale, no translation
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(-3, 4, 0.5f), Vector3(10, -2, 7)}) {
        ExpectNear(t.InverseTransformPoint(t.TransformPoint(p)), p);
        ExpectNear(t.InverseTransformDirection(t.TransformDirection(p)), p);
        ExpectNear(t.InverseTransformVector(t.TransformVector(p)), p);
    }
    Matrix4x4 product = t.localToWorldMatrix() * t.worldToLocalMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

// Parent poses for re-parenting: plain, turned, turned and uniformly scaled, non-uniformly
// scaled, turned and non-uniformly scaled, and a nested parent under a turned, scaled grandparent.
struct ReparentCase {
    const char* name;
    Pose grandParent;
    Pose parent;
    // The child's world rotation, as a turn relative to the parent's world rotation when
    // `relativeRotation` (keeps the child's axes on the parent's, so a non-uniform scale stays
    // representable), else absolute.
    Quaternion childRotation;
    bool relativeRotation;
};

const Pose Identity{{0, 0, 0}, Quaternion::identity(), {1, 1, 1}};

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
     {{0, 1, 0}, Quaternion::identity(), {2, 1, 0.5f}},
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
        Apply(grandParent->transform(), c.grandParent);
        Apply(parent->transform(), c.parent);
        Quaternion parentRotation = parent->transform().rotation();

        auto child = GameObject::Create("Child");
        Transform& t = child->transform();
        Pose world{{4, 5, -6},
                   c.relativeRotation ? parentRotation * c.childRotation : c.childRotation,
                   {1, 2, 3}};
        Apply(t, world);

        t.SetParent(&parent->transform());
        EXPECT_EQ(t.parent(), &parent->transform());
        ExpectNear(t.position(), world.position);
        ExpectSameRotation(t.rotation(), world.rotation);
        ExpectNear(t.lossyScale(), world.scale);

        // And back to the root, still in place.
        t.SetParent(nullptr);
        EXPECT_EQ(t.parent(), nullptr);
        ExpectNear(t.localPosition(), world.position);
        ExpectSameRotation(t.localRotation(), world.rotation);
        ExpectNear(t.localScale(), world.scale);
        Object::DestroyImmediate(grandParent);
        Object::DestroyImmediate(child);
    }
}

TEST_F(SceneTransform, SetParentWithoutWorldPositionStaysKeepsTheLocalValues) {
    for (const ReparentCase& c : ReparentCases) {
        SCOPED_TRACE(c.name);
        auto grandParent = GameObject::Create("GrandParent");
        auto parent = GameObject::Create("Parent", *grandParent);
        Apply(grandParent->transform(), c.grandParent);
        Apply(parent->transform(), c.parent);

        auto child = GameObject::Create("Child");
        Transform& t = child->transform();
        Pose local{{4, 5, -6}, c.childRotation, {1, 2, 3}};
        Apply(t, local);

        t.SetParent(&parent->transform(), false);
        ExpectNear(t.localPosition(), local.position);
        ExpectSameRotation(t.localRotation(), local.rotation);
        ExpectNear(t.localScale(), local.scale);
        ExpectNear(t.position(), parent->transform().TransformPoint(local.position));
        ExpectSameRotation(t.rotation(), parent->transform().rotation() * local.rotation);
        Object::DestroyImmediate(grandParent);
    }
}

TEST_F(SceneTransform, SkewingParentStillKeepsWorldPositionAndRotation) {
    auto parent = GameObject::Create("Parent");
    Apply(parent->transform(), {{1, 1, 1}, Quaternion::Euler(0, 30, 0), {3, 1, 1}});
    auto child = GameObject::Create("Child");
    child->transform().SetPositionAndRotation({2, 0, 7}, Quaternion::Euler(0, 45, 0));
    child->transform().SetParent(&parent->transform());
    ExpectNear(child->transform().position(), {2, 0, 7});
    ExpectSameRotation(child->transform().rotation(), Quaternion::Euler(0, 45, 0));
}

TEST_F(SceneTransform, SetParentRefusesLoops) {
    ScopedLogCapture capture;
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B", *a);
    a->transform().SetParent(&b->transform());
    a->transform().SetParent(&a->transform());
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_EQ(b->transform().parent(), &a->transform());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot make 'A' a child of 'B'"));
}

TEST_F(SceneTransform, ChildrenOrderSiblingIndexAndFind) {
    auto root = GameObject::Create("Root");
    auto a = GameObject::Create("A", *root);
    auto b = GameObject::Create("B", *root);
    auto c = GameObject::Create("C", *root);
    auto deep = GameObject::Create("Deep", *b);
    Transform& r = root->transform();
    ASSERT_EQ(r.childCount(), 3);
    EXPECT_EQ(r.GetChild(0), &a->transform());
    EXPECT_EQ(c->transform().GetSiblingIndex(), 2);
    c->transform().SetSiblingIndex(0);
    EXPECT_EQ(r.GetChild(0), &c->transform());
    EXPECT_EQ(r.GetChild(1), &a->transform());
    a->transform().SetAsLastSibling();
    EXPECT_EQ(r.GetChild(2), &a->transform());
    EXPECT_THROW((void)r.GetChild(3), std::out_of_range);

    EXPECT_EQ(r.Find("B"), &b->transform());
    EXPECT_EQ(r.Find("B/Deep"), &deep->transform());
    EXPECT_EQ(r.Find("Deep"), nullptr);  // only direct children by plain name
    EXPECT_EQ(r.Find("B/Nope"), nullptr);
    b->SetActive(false);
    EXPECT_EQ(r.Find("B/Deep"), &deep->transform());  // inactive children count
    EXPECT_EQ(&deep->transform().root(), &r);
    EXPECT_TRUE(deep->transform().IsChildOf(r));

    // Roots keep an order in their scene too.
    auto other = GameObject::Create("Other");
    EXPECT_EQ(other->transform().GetSiblingIndex(), 1);
    other->transform().SetAsFirstSibling();
    EXPECT_EQ(world.activeScene().GetRootGameObjects().front(), other);
}

TEST_F(SceneTransform, LookAtRotateAndTranslate) {
    auto object = GameObject::Create("Object");
    Transform& t = object->transform();
    t.SetPosition({1, 0, 0});
    t.LookAt(Vector3{1, 0, 5});
    ExpectNear(t.forward(), {0, 0, 1});
    t.LookAt(Vector3{1, 3, 0});
    ExpectNear(t.forward(), {0, 1, 0});
    t.LookAt(Vector3{-4, 0, 0});
    ExpectNear(t.forward(), {-1, 0, 0});
    ExpectNear(t.up(), {0, 1, 0});

    t.SetRotation(Quaternion::identity());
    t.Rotate({0, 90, 0});
    ExpectNear(t.forward(), {1, 0, 0});
    // About its own (turned) x axis, then about the world's.
    t.Rotate(Vector3::right(), 90.0f, Space::Self);
    ExpectNear(t.forward(), {0, -1, 0});
    t.SetRotation(Quaternion::Euler(0, 90, 0));
    t.Rotate(Vector3::right(), 90.0f, Space::World);
    ExpectNear(t.forward(), {1, 0, 0});
    ExpectNear(t.up(), {0, 0, 1});

    t.SetPositionAndRotation({0, 0, 0}, Quaternion::Euler(0, 90, 0));
    t.Translate({0, 0, 2});
    ExpectNear(t.position(), {2, 0, 0});
    t.Translate({0, 0, 2}, Space::World);
    ExpectNear(t.position(), {2, 0, 2});
    t.RotateAround({0, 0, 0}, Vector3::up(), 90.0f);
    ExpectNear(t.position(), {2, 0, -2});
    ExpectNear(t.forward(), {0, 0, -1});
}

TEST_F(SceneTransform, ReparentingAcrossScenesMovesTheObjectToTheParentScene) {
    auto keeper = GameObject::Create("Keeper");
    Object::DontDestroyOnLoad(keeper);
    auto passenger = GameObject::Create("Passenger");
    auto inner = GameObject::Create("Inner", *passenger);
    EXPECT_EQ(&passenger->scene(), &world.activeScene());
    passenger->transform().SetParent(&keeper->transform());
    EXPECT_EQ(&passenger->scene(), &world.persistentScene());
    EXPECT_EQ(&inner->scene(), &world.persistentScene());
    EXPECT_EQ(world.activeScene().objectCount(), 0);
    EXPECT_EQ(world.persistentScene().objectCount(), 3);
}

}  // namespace
}  // namespace engine::testing
