// The AR scenes' camera service: placement and screen rays against the creation zone, and the
// camera's layer switches. Scenes are built by hand on a fixed-step runtime; the last case runs
// the module's own AR scenes.

#include "CoreRuntime.h"

#include "engine/base/log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "module/core/CameraManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace trelk::testing {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Positions here pass through quaternion products and ray intersections, so they carry float
// rounding and are compared within 1e-3. The message prints both vectors, because a failed
// EXPECT_TRUE would otherwise show only "false".
void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_TRUE(engine::ApproxEqual(actual, expected, 1e-3f))
        << "actual " << actual << ", expected " << expected;
}

class CameraManagerTest : public ::testing::Test {
protected:
    // Layer names are static state that outlives a test, and one case renames the creation zone's
    // index. Without this reset a later registration in the same process would be refused.
    ~CameraManagerTest() override { engine::Layers::ResetToDefaults(); }

    // Make the camera before calling Initialized(): the service looks for its camera during
    // Initialize() and does not adopt one made afterwards.
    engine::Handle<engine::Camera> MakeCamera(Vector3 position, Quaternion rotation) {
        auto object = engine::GameObject::Create("AR Camera");
        object->SetTag("MainCamera");
        object->GetTransform().SetPositionAndRotation(position, rotation);
        return object->AddComponent<engine::Camera>();
    }

    // A box of edge `size` on `layer`, centred at `position`.
    engine::Handle<engine::GameObject> Box(Vector3 position, int layer, float size = 2.0f,
                                           Quaternion rotation = Quaternion::Identity()) {
        auto object = engine::GameObject::Create("Box");
        object->SetLayer(layer);
        object->GetTransform().SetPositionAndRotation(position, rotation);
        // The box reaches half its edge to each side of its centre. With the default edge of 2, a
        // box 10 units ahead has its near face at 9, which is where a ray along the view axis
        // meets it.
        object->AddComponent<engine::BoxCollider>(Vector3::Zero(), Vector3{size, size, size});
        return object;
    }

    // The service as its scene's context runs it: built, then initialised once the scene exists.
    CameraManager& Initialized() {
        // A second call destroys the earlier service, so a reference returned before it must not
        // be used any more.
        manager = std::make_unique<CameraManager>();
        manager->Initialize();
        return *manager;
    }

    [[nodiscard]] static int CreationZone() { return CameraManager::CreationZoneLayerIndex; }

    // Declared before the manager, so the engine is built first and destroyed last; the service is
    // gone before the scene objects it looks at.
    engine::testing::Runtime runtime;
    std::unique_ptr<CameraManager> manager;
};

TEST_F(CameraManagerTest, TheCreationZoneIsANamedLayerOfItsOwn) {
    (void)Initialized();
    EXPECT_EQ(engine::LayerMask::NameToLayer("CreationZone"), CreationZone());
    EXPECT_EQ(manager->CreationZoneLayer(), CreationZone());
    // The layer is an index and the mask is the single bit at that index: index 3, for instance,
    // would give mask 8.
    EXPECT_EQ(manager->CreationZoneLayerMask(), 1 << CreationZone());
    // Naming it again is harmless; a different name already on its index is refused.
    EXPECT_NO_THROW(CameraManager::RegisterLayers());
    engine::Layers::SetName(CreationZone(), "Targets");
    EXPECT_THROW(CameraManager::RegisterLayers(), std::logic_error);
}

TEST_F(CameraManagerTest, NothingOnTheCreationZoneWithinRangeGivesNoHitAndTheIdentityRecord) {
    struct Case {
        const char* what;
        Vector3 boxPosition;
        int layer;
    };
    // Each row misses for a different reason. Layer -1 means that no box is made. The box at z =
    // 202 has its near face at 201, just past the range of 200. The box at x = 3 spans x from 2 to
    // 4, while the ray runs along x = 0.
    const Case cases[] = {
        {"an empty scene", {}, -1},
        {"a box on the default layer in front", {0, 0, 5}, engine::Layers::Default},
        {"a creation-zone box beyond 200 units", {0, 0, 202}, CameraManagerTest::CreationZone()},
        {"a creation-zone box behind the camera", {0, 0, -5}, CameraManagerTest::CreationZone()},
        {"a creation-zone box beside the ray", {3, 0, 10}, CameraManagerTest::CreationZone()},
    };
    (void)MakeCamera({}, Quaternion::Identity());
    CameraManager& cameras = Initialized();
    for (const Case& c : cases) {
        engine::Handle<engine::GameObject> box;
        if (c.layer >= 0) {
            box = Box(c.boxPosition, c.layer);
        }
        // Filled with values unlike the identity record, so the check below proves that a miss
        // overwrites the caller's record instead of leaving it as it was.
        HitData hit{{7, 8, 9}, Quaternion::Euler(10, 20, 30), {1, 0, 0}};
        EXPECT_FALSE(cameras.GetContentPlacementHitData(hit)) << c.what;
        EXPECT_EQ(hit, HitData::Identity()) << c.what;
        // Removed at once, because no frame is stepped between cases and a box left behind would
        // still be in the scene for the next one.
        if (box) {
            engine::Object::DestroyImmediate(box);
        }
    }
    EXPECT_EQ(HitData::Identity().Position, Vector3::Zero());
    EXPECT_EQ(HitData::Identity().Rotation, Quaternion::Identity());
    EXPECT_EQ(HitData::Identity().Normal, Vector3::Up());
}

TEST_F(CameraManagerTest, PlacementHitGivesThePointTheObjectsRotationAndTheCamerasUp) {
    // Camera turned off every axis; the zone's box faces it squarely, 10 m ahead, and is turned
    // about the view axis under a turned parent, so its world rotation differs from its local one.
    const Vector3 cameraPosition{1, 2, 3};
    const Quaternion cameraRotation = Quaternion::Euler(20, 40, 15);
    auto camera = MakeCamera(cameraPosition, cameraRotation);
    const Vector3 forward = cameraRotation * Vector3::Forward();
    // Turning the box about the view axis keeps its near face square to the ray, so the hit
    // distance stays exactly 9 while the box's up direction differs from the camera's by 37
    // degrees.
    const Quaternion boxRotation = cameraRotation * Quaternion::AngleAxis(37, Vector3::Forward());

    auto parent = engine::GameObject::Create("Zone");
    parent->GetTransform().SetRotation(Quaternion::Euler(0, 70, 0));
    auto box = Box(cameraPosition + forward * 10.0f, CreationZone());
    // The box keeps its world position when it is attached to the turned parent; the next line
    // then sets its world rotation again, leaving a local rotation that differs from it.
    box->GetTransform().SetParent(&parent->GetTransform(), true);
    box->GetTransform().SetRotation(boxRotation);
    // Guards the test itself: if the local and world rotations were equal, the rotation check
    // below could not tell which of them the service returns.
    ASSERT_FALSE(engine::SameRotation(box->GetTransform().LocalRotation(), boxRotation));
    // Nearer, but on another layer.
    (void)Box(cameraPosition + forward * 4.0f, engine::Layers::Default, 0.5f);

    HitData hit;
    ASSERT_TRUE(Initialized().GetContentPlacementHitData(hit));
    // The box on the default layer has its near face at 3.75, so a hit at 9 shows that other
    // layers do not block the ray.
    ExpectNear(hit.Position, cameraPosition + forward * 9.0f);
    EXPECT_TRUE(engine::SameRotation(hit.Rotation, boxRotation)) << hit.Rotation;
    ExpectNear(hit.Normal, cameraRotation * Vector3::Up());
    // Rules out the box's own up direction as the source of the normal, which the check above
    // alone would not make obvious.
    EXPECT_FALSE(engine::ApproxEqual(hit.Normal, boxRotation * Vector3::Up(), 1e-2f));
}

TEST_F(CameraManagerTest, ScreenRaysHitOnlyTheAskedLayerWithinTheDistance) {
    auto camera = MakeCamera({}, Quaternion::Identity());
    (void)Box({2, 1, 10}, CreationZone(), 1.0f);
    // Halfway along the same sight line, on another layer.
    (void)Box({1, 0.5f, 4.75f}, engine::Layers::Default, 0.2f);
    CameraManager& cameras = Initialized();
    // Where the zone box's front face shows on the screen; z is not used.
    Vector3 screenPoint = camera->WorldToScreenPoint({2, 1, 9.5f});
    screenPoint.z = 123.0f;

    engine::RaycastHit hit;
    ASSERT_TRUE(cameras.GetRaycastHit(screenPoint, cameras.CreationZoneLayer(), hit, 20.0f));
    ExpectNear(hit.point, {2, 1, 9.5f});
    EXPECT_EQ(hit.transform->GetGameObject().Layer(), CreationZone());

    // The same screen point now gives the small box halfway along the line, so both boxes lie on
    // the ray and only the layer argument chooses between them.
    ASSERT_TRUE(cameras.GetRaycastHit(screenPoint, engine::Layers::Default, hit, 20.0f));
    EXPECT_EQ(hit.transform->GetGameObject().Layer(), engine::Layers::Default);

    engine::RaycastHit untouched;
    // The zone box's face is about 9.76 units from the camera, the square root of 4 + 1 + 90.25,
    // so it is within 20 but beyond 9. Its depth of 9.5 is not the distance that counts.
    EXPECT_FALSE(cameras.GetRaycastHit(screenPoint, cameras.CreationZoneLayer(), untouched, 9.0f));
    EXPECT_FALSE(cameras.GetRaycastHit(screenPoint, 9, untouched, 20.0f));
    EXPECT_EQ(untouched.collider, nullptr);
    // Layers are bits of a 32-bit mask, so 31 is the last valid index; 32 is refused with an
    // exception and not reported as a plain miss.
    EXPECT_THROW((void)cameras.GetRaycastHit(screenPoint, 32, hit, 20.0f), std::out_of_range);
}

TEST_F(CameraManagerTest, LayerSwitchesSetClearAndFlipOneBitOfTheCullingMask) {
    enum class Op { Show, Hide, Toggle };
    struct Step {
        Op op;
        int layer;
        int maskAfter;
    };
    const int everything = engine::LayerMask::Everything;
    // The steps act on one camera, so each expected mask builds on the one before. Repeated Hide
    // and Show rows prove that these set or clear the bit and do not flip it. Toggling 8 after
    // hiding 8 and 31 brings 8 back and leaves only 31 off. Layer 31 is the sign bit of the int,
    // and layer 0 the lowest bit.
    const Step steps[] = {
        {Op::Hide, 8, everything & ~(1 << 8)},
        {Op::Hide, 8, everything & ~(1 << 8)},
        {Op::Hide, 31, everything & ~(1 << 8) & ~(1 << 31)},
        {Op::Toggle, 8, everything & ~(1 << 31)},
        {Op::Toggle, 0, everything & ~(1 << 31) & ~1},
        {Op::Show, 31, everything & ~1},
        {Op::Show, 31, everything & ~1},
        {Op::Show, 0, everything},
    };
    auto camera = MakeCamera({}, Quaternion::Identity());
    CameraManager& cameras = Initialized();
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::Show:
                cameras.ShowCameraLayer(s.layer);
                break;
            case Op::Hide:
                cameras.HideCameraLayer(s.layer);
                break;
            case Op::Toggle:
                cameras.ToggleCameraLayer(s.layer);
                break;
        }
        EXPECT_EQ(camera->CullingMask(), s.maskAfter)
            << "after op " << static_cast<int>(s.op) << " on layer " << s.layer;
    }
    EXPECT_THROW(cameras.ToggleCameraLayer(-1), std::out_of_range);
    // The refused index must leave the mask exactly as the last step left it.
    EXPECT_EQ(camera->CullingMask(), everything);
}

TEST_F(CameraManagerTest, TheCameraIsTheOneFoundAtInitialisation) {
    auto first = MakeCamera({}, Quaternion::Identity());
    CameraManager& cameras = Initialized();
    EXPECT_EQ(cameras.MainCamera(), first.Get());
    EXPECT_EQ(cameras.MainCameraTransform(), &first->GetTransform());

    // A camera made later does not replace it; once it is destroyed, rays hit nothing.
    (void)Box({0, 0, 10}, CreationZone());
    auto second = MakeCamera({}, Quaternion::Identity());
    EXPECT_EQ(cameras.MainCamera(), first.Get());
    // From here the second camera, with the same tag and the box in its view, is the only one
    // left. The miss below and the second camera's unchanged mask show that the service does not
    // fall back to it.
    engine::Object::DestroyImmediate(&first->GetGameObject());
    EXPECT_EQ(cameras.MainCamera(), nullptr);
    EXPECT_EQ(cameras.MainCameraTransform(), nullptr);
    HitData hit;
    EXPECT_FALSE(cameras.GetContentPlacementHitData(hit));
    EXPECT_EQ(hit, HitData::Identity());
    cameras.HideCameraLayer(3);
    EXPECT_EQ(second->CullingMask(), engine::LayerMask::Everything);
}

TEST_F(CameraManagerTest, ASceneWithoutAMainCameraIsReportedAndHitsNothing) {
    (void)Box({0, 0, 10}, CreationZone());
    // Must exist before Initialized(), since the warning is logged while the service initialises.
    engine::ScopedLogCapture capture;
    CameraManager& cameras = Initialized();
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "[CameraManager] No main camera"));
    EXPECT_EQ(cameras.MainCamera(), nullptr);
    HitData hit;
    EXPECT_FALSE(cameras.GetContentPlacementHitData(hit));
    engine::RaycastHit rayHit;
    EXPECT_FALSE(cameras.GetRaycastHit({540, 1170, 0}, CreationZone(), rayHit, 20.0f));
    // With no camera there is no mask to change, so a layer switch does nothing and does not
    // throw.
    EXPECT_NO_THROW(cameras.ToggleCameraLayer(CreationZone()));
}

using CameraManagerSceneTest = CoreRuntimeTest;

TEST_F(CameraManagerSceneTest, EachArSceneHasItsOwnServiceOnItsOwnCamera) {
    StartModule();
    Step();
    EXPECT_EQ(engine::LayerMask::NameToLayer("CreationZone"),
              CameraManager::CreationZoneLayerIndex);
    // The layer name is already registered at this point, but the start-up scene has no camera
    // service; TryResolve reports that with null.
    EXPECT_EQ(module->SceneContext()->TryResolve<CameraManager>(), nullptr);

    Send("CreateSpray");
    ASSERT_EQ(ActiveScene(), "Creation");
    CameraManager& creation = module->SceneContext()->Resolve<CameraManager>();
    ASSERT_NE(creation.MainCamera(), nullptr);
    EXPECT_EQ(creation.MainCamera()->GetGameObject().GetScene().Name(), "Creation");
    // Kept as a handle and not as a raw pointer, because it is tested after the camera has been
    // destroyed with its scene.
    engine::Handle<engine::Camera> creationCamera = creation.MainCamera();

    Send("LiveViewSpray", "trelk-1");
    ASSERT_EQ(ActiveScene(), "Discovery");
    // The creation scene's camera went with its scene; discovery found its own.
    EXPECT_FALSE(creationCamera);
    CameraManager& discovery = module->SceneContext()->Resolve<CameraManager>();
    ASSERT_NE(discovery.MainCamera(), nullptr);
    EXPECT_EQ(discovery.MainCamera()->GetGameObject().GetScene().Name(), "Discovery");
}

}  // namespace
}  // namespace trelk::testing
