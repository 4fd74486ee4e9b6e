/*
 * Checks ray casts against box colliders, and the layer names and masks that filter them. Most
 * cases place boxes through the fixture's helper and cast a ray from the origin along +Z, so the
 * expected distances follow from the box centers and half sizes by hand. The fixture's loop and
 * world must exist before objects are created. Layer names are state shared by the whole process,
 * so tests that rename layers have to put the defaults back.
 */
#include "engine/base/FrameLoop.h"
#include "engine/base/log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// Supplies a world to create objects in, and restores the layer names after each test whether it
// passed or failed.
class PhysicsRaycast : public ::testing::Test {
protected:
    ~PhysicsRaycast() override { Layers::ResetToDefaults(); }

    // Scale and size are separate on purpose: the scale belongs to the transform, the size to the
    // collider. With the defaults the box is a unit cube reaching 0.5 from its position along each
    // axis.
    Handle<BoxCollider> Box(const char* name, Vector3 position,
                            Quaternion rotation = Quaternion::Identity(),
                            Vector3 scale = Vector3::One(), Vector3 size = Vector3::One()) {
        auto object = GameObject::Create(name);
        object->GetTransform().SetLocalPosition(position);
        object->GetTransform().SetLocalRotation(rotation);
        object->GetTransform().SetLocalScale(scale);
        return object->AddComponent<BoxCollider>(Vector3::Zero(), size);
    }

    FrameLoop loop{[] { return 0.0; }};
    // Built on the loop, so it is declared after it and destroyed first.
    World world{loop};
};

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_TRUE(ApproxEqual(actual, expected, tolerance))
        << "actual " << actual << ", expected " << expected;
}

const Ray AlongZ{{0, 0, 0}, {0, 0, 1}};

TEST_F(PhysicsRaycast, HitReportsPointNormalDistanceAndCollider) {
    auto box = Box("Box", {0, 0, 5});
    RaycastHit hit;
    // The unit box at z = 5 has its near face at 5 - 0.5 = 4.5, and the normal points back towards
    // the start of the ray.
    ASSERT_TRUE(Physics::Raycast(AlongZ, hit));
    ExpectNear(hit.point, {0, 0, 4.5f});
    ExpectNear(hit.normal, {0, 0, -1});
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_EQ(hit.collider, box.Get());
    EXPECT_EQ(hit.transform, &box->GetTransform());

    // From the side, with a direction that is not unit length.
    ASSERT_TRUE(Physics::Raycast(Ray{{-3, 0.25f, 5}, {1, 0, 0}}, 100.0f, Physics::AllLayers, hit));
    ExpectNear(hit.point, {-0.5f, 0.25f, 5});
    ExpectNear(hit.normal, {-1, 0, 0});
    // From x = -3 to the face at x = -0.5 is 2.5.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-5f);
}

TEST_F(PhysicsRaycast, MissesWhatIsBesideOrBehindTheRay) {
    (void)Box("Box", {0, 0, 5});
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, -1}}));
    // Starts 0.6 to the side, just past the box's half width of 0.5.
    EXPECT_FALSE(Physics::Raycast(Ray{{0.6f, 0, 0}, {0, 0, 1}}));
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(Physics::RaycastAll(Ray{{0, 2, 0}, {0, 0, 1}}).empty());
}

TEST_F(PhysicsRaycast, NearestOfSeveralAndAllInDistanceOrder) {
    // The far box is created first, so results in order of creation would fail the checks below.
    auto far = Box("Far", {0, 0, 10});
    auto near = Box("Near", {0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(AlongZ, hit));
    EXPECT_EQ(hit.collider, near.Get());
    auto all = Physics::RaycastAll(AlongZ);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, near.Get());
    EXPECT_EQ(all[1].collider, far.Get());
    EXPECT_NEAR(all[1].distance, 9.5f, 1e-5f);
}

TEST_F(PhysicsRaycast, LayerMasksFilterColliders) {
    Layers::SetName(8, "Targets");
    auto target = Box("Target", {0, 0, 5});
    target->GetGameObject().SetLayer(LayerMask::NameToLayer("Targets"));
    // Layer 8 is bit 8 of the mask, the value 256. The cast hits when the bit of the collider's
    // layer is set, whatever other bits are set with it.
    EXPECT_TRUE(Physics::Raycast(AlongZ, Mathf::Infinity, LayerMask::GetMask("Targets")));
    EXPECT_TRUE(
        Physics::Raycast(AlongZ, Mathf::Infinity, LayerMask::GetMask("Default", "Targets")));
    EXPECT_FALSE(Physics::Raycast(AlongZ, Mathf::Infinity, LayerMask::GetMask("Default", "UI")));
    EXPECT_FALSE(Physics::Raycast(AlongZ, Mathf::Infinity, ~LayerMask::GetMask("Targets")));
    EXPECT_TRUE(Physics::Raycast(AlongZ, Mathf::Infinity, ~0));
    // An empty mask selects no layer; it does not stand for "no filter".
    EXPECT_FALSE(Physics::Raycast(AlongZ, Mathf::Infinity, 0));

    // The default mask skips "Ignore Raycast"; everything includes it.
    target->GetGameObject().SetLayer(LayerMask::NameToLayer("Ignore Raycast"));
    // The overload without a mask differs from passing every layer: the same box is missed here
    // and hit on the next line.
    EXPECT_FALSE(Physics::Raycast(AlongZ));
    EXPECT_TRUE(Physics::Raycast(AlongZ, Mathf::Infinity, Physics::AllLayers));

    // Layer 31 is the sign bit of the mask.
    target->GetGameObject().SetLayer(31);
    EXPECT_TRUE(Physics::Raycast(AlongZ, Mathf::Infinity, 1 << 31));
    EXPECT_FALSE(Physics::Raycast(AlongZ, Mathf::Infinity, ~(1 << 31)));
}

TEST_F(PhysicsRaycast, OwnScaleAndRotationMakeAnOrientedBox) {
    // Turned 45 degrees about +Y and stretched to 2 along its own forward: the ray along +Z meets
    // the face whose normal is the box's +right, (0.7071, 0, -0.7071), where the box's local
    // x = +0.5: |z - 10| * 0.7071 = 0.5, so at z = 10 - 0.70711.
    auto box = Box("Turned", {0, 0, 10}, Quaternion::Euler(0, 45, 0), {1, 1, 2});
    RaycastHit hit;
    // The stretch along the box's forward leaves the distance unchanged, but it matters: the ray
    // enters at local z = -0.5, which would be exactly on an edge of an unstretched box, where the
    // normal is ambiguous.
    ASSERT_TRUE(Physics::Raycast(AlongZ, hit));
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(hit.distance, 10.0f - s, 1e-4f);
    ExpectNear(hit.point, {0, 0, 10.0f - s});
    ExpectNear(hit.normal, {s, 0, -s});
}

TEST_F(PhysicsRaycast, BoxSkewedByANonUniformParentGetsTheInverseTransposeNormal) {
    // Parent stretches world x by 2; the child at (0,0,5) is turned 45 degrees about +Y, so its
    // unit box becomes a slanted prism. Ray x = 0.2 along +Z: with w = z - 5 the box's local
    // coordinates are x = 0.7071 (0.1 - w), z = 0.7071 (0.1 + w); it enters where x = 0.5, at
    // w = 0.1 - 0.70711. The face normal is S^-1 R (1,0,0) = (0.35355, 0, -0.70711) normalised:
    // (0.44721, 0, -0.89443), not the merely rotated (0.7071, 0, -0.7071).
    auto parent = GameObject::Create("Stretch");
    parent->GetTransform().SetLocalScale({2, 1, 1});
    auto child = GameObject::Create("Slanted", *parent);
    child->GetTransform().SetLocalPosition({0, 0, 5});
    child->GetTransform().SetLocalRotation(Quaternion::Euler(0, 45, 0));
    child->AddComponent<BoxCollider>();
    RaycastHit hit;
    // Here w = 0.1 - 0.70711 = -0.60711, so the distance is 4.39289. The local z at that point is
    // 0.7071 * (0.1 - 0.60711) = -0.3586, inside the half size of 0.5, so the ray does enter
    // through the x face.
    ASSERT_TRUE(Physics::Raycast(Ray{{0.2f, 0, 0}, {0, 0, 1}}, hit));
    const float w = 0.1f - std::sqrt(0.5f);
    EXPECT_NEAR(hit.distance, 5.0f + w, 1e-4f);
    ExpectNear(hit.point, {0.2f, 0, 5.0f + w});
    // The same normal in exact form: (1, 0, -2) has length sqrt(5), which gives 0.44721 and
    // -0.89443.
    ExpectNear(hit.normal, {1.0f / std::sqrt(5.0f), 0, -2.0f / std::sqrt(5.0f)});
    EXPECT_NEAR(hit.normal.Magnitude(), 1.0f, 1e-5f);
}

TEST_F(PhysicsRaycast, DisabledCollidersAndInactiveObjectsAreIgnored) {
    auto box = Box("Box", {0, 0, 5});
    box->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(AlongZ));
    box->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast(AlongZ));

    auto parent = GameObject::Create("Parent");
    // The parent sits at the origin without rotation or scale, so the box stays at z = 5 and a
    // miss can be put down to the parent being inactive.
    box->GetTransform().SetParent(&parent->GetTransform());
    parent->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(AlongZ));
    parent->SetActive(true);
    EXPECT_TRUE(Physics::Raycast(AlongZ));

    // Immediate destruction takes effect before the next cast, with no frame run in between.
    Object::DestroyImmediate(box);
    EXPECT_FALSE(Physics::Raycast(AlongZ));
}

TEST_F(PhysicsRaycast, MaxDistanceIsRespected) {
    (void)Box("Box", {0, 0, 5});
    // The near face is at 4.5, so the two limits lie just short of it and just past it. A negative
    // limit gives a miss, not an error.
    EXPECT_FALSE(Physics::Raycast(AlongZ, 4.4f));
    EXPECT_TRUE(Physics::Raycast(AlongZ, 4.6f));
    EXPECT_TRUE(Physics::RaycastAll(AlongZ, 4.4f).empty());
    EXPECT_FALSE(Physics::Raycast(AlongZ, -1.0f));
}

TEST_F(PhysicsRaycast, RayStartingInsideABoxDoesNotHitThatBox) {
    // Reaches from -2 to 2 on each axis, so the ray starts inside. Its far wall at z = 2 is nearer
    // than the other box's face at 4.5, yet it must not be reported.
    auto around = Box("Around", {0, 0, 0}, Quaternion::Identity(), Vector3::One(), {4, 4, 4});
    auto ahead = Box("Ahead", {0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(AlongZ, hit));
    EXPECT_EQ(hit.collider, ahead.Get());
    EXPECT_EQ(Physics::RaycastAll(AlongZ).size(), 1u);
}

TEST_F(PhysicsRaycast, ZeroScaleBoxAndZeroDirectionHitNothing) {
    (void)Box("Flat", {0, 0, 5}, Quaternion::Identity(), {1, 0, 1});
    auto solid = Box("Solid", {0, 0, 8});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(AlongZ, hit));
    EXPECT_EQ(hit.collider, solid.Get());  // through the flattened box
    Ray still = AlongZ;
    still.direction = Vector3::Zero();
    // A ray without a direction reports a miss even though a solid box lies ahead.
    EXPECT_FALSE(Physics::Raycast(still));
    EXPECT_TRUE(Physics::RaycastAll(still).empty());
}

TEST_F(PhysicsRaycast, WorldBoundsEncloseTheTurnedBox) {
    auto box = Box("Turned", {1, 2, 3}, Quaternion::Euler(0, 45, 0), Vector3::One(), {2, 2, 2});
    Bounds bounds = box->GetBounds();
    // The half diagonal is 1.41421, larger than the half size of 1 because the corners of the
    // turned square now point along x and z. The y extent stays 1, as the turn is about that axis.
    const float reach = std::sqrt(2.0f);  // half the diagonal of the 2 x 2 square
    ExpectNear(bounds.center, {1, 2, 3});
    ExpectNear(bounds.extents, {reach, 1, reach});
}

TEST(PhysicsLayers, DefaultNamesLookUpsAndRenaming) {
    // This test does not use the fixture, so it resets the shared names itself, here and again at
    // the end.
    Layers::ResetToDefaults();
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("TransparentFX"), 1);
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    // An unknown name and an empty one both give -1, so the result must be checked before it is
    // used as a layer or in a shift.
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);
    EXPECT_EQ(LayerMask::LayerToName(4), "Water");
    EXPECT_EQ(LayerMask::LayerToName(3), "");
    // Looking up an index past 31 gives an empty text, the same as the unnamed layer 3, whereas
    // naming such a layer throws.
    EXPECT_EQ(LayerMask::LayerToName(32), "");
    // Bits 0, 4 and 5 together: 1 + 16 + 32 = 49.
    EXPECT_EQ(LayerMask::GetMask("Default", "Water", "UI"), (1 << 0) | (1 << 4) | (1 << 5));

    Layers::SetName(31, "Stickers");
    EXPECT_EQ(LayerMask::NameToLayer("Stickers"), 31);
    // The shift is done unsigned and then converted, so the expected mask is the negative int
    // whose sign bit alone is set.
    EXPECT_EQ(LayerMask::GetMask("Stickers"), static_cast<int>(1u << 31));
    EXPECT_THROW(Layers::SetName(32, "X"), std::out_of_range);

    // Opened before the lookup so that its warning is caught. An unknown name adds no bit, which
    // leaves a mask of 0 that hits nothing, and the warning tells why.
    ScopedLogCapture capture;
    EXPECT_EQ(LayerMask::GetMask("Stikers"), 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "No layer is named 'Stikers'"));
    Layers::ResetToDefaults();
    EXPECT_EQ(LayerMask::NameToLayer("Stickers"), -1);
}

}  // namespace
}  // namespace engine
