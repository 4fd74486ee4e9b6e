/*
 * Checks how a camera turns world points into screen and viewport points and back into rays, and
 * which camera counts as the main one. The fixture fixes the screen at 800 by 600, so the center
 * is (400, 300) and the expected pixels can be worked out by hand; tests that set a target size
 * replace those numbers. The conversions are checked both against hand-computed values and against
 * each other in round trips over several poses. The z of a converted point is its depth along the
 * camera's forward axis.
 */
#include "engine/base/FrameLoop.h"
#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// Holds the loop and world that cameras are created in, and a known screen size that is undone
// afterwards.
class RenderCamera : public ::testing::Test {
protected:
    // The old size is read in the initializers, which run before the body changes it. Reading it
    // later would save 800 by 600 instead.
    RenderCamera() : _screenWidth(Screen::Width()), _screenHeight(Screen::Height()) {
        Screen::SetResolution(800, 600);
    }
    // The resolution is static state, so it has to be put back for tests that run later in the
    // same process.
    ~RenderCamera() override { Screen::SetResolution(_screenWidth, _screenHeight); }

    // Tagged as the main camera unless told otherwise; a test of the main camera lookup has to
    // pass another tag for a camera that must not be found.
    Handle<Camera> MakeCamera(Vector3 position, Quaternion rotation,
                              const char* tag = "MainCamera") {
        auto object = GameObject::Create("Camera");
        object->SetTag(tag);
        object->GetTransform().SetPositionAndRotation(position, rotation);
        return object->AddComponent<Camera>();
    }

    FrameLoop loop{[] { return 0.0; }};
    World world{loop};

private:
    int _screenWidth;
    int _screenHeight;
};

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_TRUE(ApproxEqual(actual, expected, tolerance))
        << "actual " << actual << ", expected " << expected;
}

// A few camera poses: at the origin, and moved and turned off every axis.
const Quaternion Turns[] = {Quaternion::Identity(), Quaternion::Euler(0, 90, 0),
                            Quaternion::Euler(10, 30, 0), Quaternion::Euler(-25, 200, 15)};

TEST_F(RenderCamera, DefaultsFollowTheScreen) {
    auto camera = MakeCamera({}, Quaternion::Identity());
    EXPECT_EQ(camera->FieldOfView(), 60.0f);
    EXPECT_FLOAT_EQ(camera->NearClipPlane(), 0.3f);
    EXPECT_EQ(camera->FarClipPlane(), 1000.0f);
    EXPECT_EQ(camera->CullingMask(), ~0);
    EXPECT_EQ(camera->Depth(), 0.0f);
    EXPECT_EQ(camera->PixelWidth(), 800);
    EXPECT_EQ(camera->PixelHeight(), 600);
    // A target size replaces the screen in the pixel size and the aspect, 256 / 128 = 2, until it
    // is cleared. A size of zero is rejected with an exception.
    camera->SetTargetSize(256, 128);
    EXPECT_EQ(camera->PixelWidth(), 256);
    EXPECT_FLOAT_EQ(camera->Aspect(), 2.0f);
    camera->ClearTargetSize();
    EXPECT_EQ(camera->PixelHeight(), 600);
    EXPECT_THROW(camera->SetTargetSize(0, 10), std::invalid_argument);

    Matrix4x4 expected = Matrix4x4::Perspective(60.0f, 800.0f / 600.0f, 0.3f, 1000.0f);
    Matrix4x4 actual = camera->ProjectionMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(actual.m[i], expected.m[i]);
    }
}

TEST_F(RenderCamera, ScreenCentreRayIsTheForwardRay) {
    for (Quaternion turn : Turns) {
        SCOPED_TRACE(::testing::Message() << turn);
        auto camera = MakeCamera({1, 2, 3}, turn);
        Ray ray = camera->ScreenPointToRay({400, 300, 0});
        Vector3 forward = camera->GetTransform().Forward();
        ExpectNear(ray.direction, forward, 1e-4f);
        // The ray starts on the near plane, 0.3 in front of the camera, not at the camera's
        // position.
        ExpectNear(ray.origin, Vector3{1, 2, 3} + forward * 0.3f, 1e-4f);
        // Each pass removes its camera, so the poses do not pile up cameras in the world.
        Object::DestroyImmediate(&camera->GetGameObject());
    }
}

TEST_F(RenderCamera, PointOnTheAxisProjectsToTheCentreWithItsDistance) {
    for (Quaternion turn : Turns) {
        auto camera = MakeCamera({-4, 0.5f, 2}, turn);
        for (float distance : {0.5f, 5.0f, 250.0f}) {
            SCOPED_TRACE(::testing::Message() << turn << " at " << distance);
            Vector3 onAxis =
                camera->GetTransform().Position() + camera->GetTransform().Forward() * distance;
            Vector3 screen = camera->WorldToScreenPoint(onAxis);
            EXPECT_NEAR(screen.x, 400.0f, 1e-2f);
            EXPECT_NEAR(screen.y, 300.0f, 1e-2f);
            // The tolerance grows with the distance, since float error does too: 0.00005 at 0.5
            // but 0.025 at 250.
            EXPECT_NEAR(screen.z, distance, 1e-4f * distance);
            ExpectNear(camera->WorldToViewportPoint(onAxis), {0.5f, 0.5f, distance},
                       1e-4f * distance);
        }
        Object::DestroyImmediate(&camera->GetGameObject());
    }
}

TEST_F(RenderCamera, WorldToScreenPointMapsBackThroughScreenPointToRay) {
    const Vector3 points[] = {{0, 0, 10}, {3, -2, 7}, {-5, 4, 30}, {0.2f, 0.1f, 1}};
    for (Quaternion turn : Turns) {
        auto camera = MakeCamera({0.5f, 1, -2}, turn);
        for (Vector3 local : points) {
            // The same spot in front of every pose: given in the camera's own frame.
            Vector3 world = camera->GetTransform().TransformPoint(local);
            SCOPED_TRACE(::testing::Message() << turn << " point " << world);
            Vector3 screen = camera->WorldToScreenPoint(world);
            // The depth is the point's z in the camera's frame, not its straight distance: (3, -2,
            // 7) gives 7, although it is about 7.87 away.
            EXPECT_NEAR(screen.z, local.z, 1e-4f * local.z);
            Ray ray = camera->ScreenPointToRay(screen);
            Vector3 toPoint = world - ray.origin;
            // The direction has unit length, so this is how far along the ray the point lies. It
            // is measured from the ray's own origin on the near plane, so it differs from the
            // depth in the screen point.
            float along = Vector3::Dot(toPoint, ray.direction);
            EXPECT_GT(along, 0.0f);
            ExpectNear(ray.GetPoint(along), world, 2e-3f);
            ExpectNear(camera->ScreenToWorldPoint(screen), world, 2e-3f);
        }
        Object::DestroyImmediate(&camera->GetGameObject());
    }
}

TEST_F(RenderCamera, HandComputedProjectionAtNinetyDegrees) {
    auto camera = MakeCamera({}, Quaternion::Identity());
    // A square target makes the aspect 1, so the same 90 degrees applies across and up.
    camera->SetTargetSize(100, 100);
    camera->SetFieldOfView(90.0f);
    // At 90 degrees the frustum edges run at 45 degrees: x = z reaches the right edge.
    ExpectNear(camera->WorldToScreenPoint({1, 0, 1}), {100, 50, 1});
    ExpectNear(camera->WorldToScreenPoint({0, -0.5f, 1}),
               {50, 25, 1});  // below the centre: lower y
    // Dividing by the depth gives (-0.5, 0.5), half way to the left and top edges: 50 - 25 = 25
    // and 50 + 25 = 75.
    ExpectNear(camera->WorldToScreenPoint({-2, 2, 4}), {25, 75, 4});
    Ray corner = camera->ScreenPointToRay({0, 0, 0});
    ExpectNear(corner.direction, Vector3(-1, -1, 1).Normalized(), 1e-4f);
    // The top right corner of the view at depth 3 lies 3 to the right and 3 up, as the edges run
    // at 45 degrees.
    ExpectNear(camera->ViewportToWorldPoint({1, 1, 3}), {3, 3, 3});

    // The view matrix puts the camera at the origin looking along +Z.
    camera->GetTransform().SetPositionAndRotation({5, 0, 0}, Quaternion::Euler(0, -90, 0));
    Matrix4x4 view = camera->WorldToCameraMatrix();
    ExpectNear(view.MultiplyPoint3x4({5, 0, 0}), {0, 0, 0});
    ExpectNear(view.MultiplyPoint3x4({3, 0, 0}), {0, 0, 2});
    ExpectNear(view.MultiplyPoint3x4({5, 1, 1}), {1, 1, 0});
}

TEST_F(RenderCamera, OrthographicRaysAreParallel) {
    auto camera = MakeCamera({0, 0, -10}, Quaternion::Identity());
    camera->SetTargetSize(200, 100);
    camera->SetOrthographic(true);
    // The size is half the height of the view. With the aspect 200 / 100 = 2 the view reaches 5 up
    // and down and 10 to each side, so (10, 5) falls on the top right corner.
    camera->SetOrthographicSize(5.0f);
    ExpectNear(camera->WorldToViewportPoint({10, 5, -3}), {1, 1, 7});
    ExpectNear(camera->WorldToViewportPoint({-10, -5, 0}), {0, 0, 10});
    // The bottom right pixel corner. The origin carries the sideways offset (10, -5) that a
    // perspective ray would have in its direction, and its z is -10 + 0.3 = -9.7, on the near
    // plane.
    Ray ray = camera->ScreenPointToRay({200, 0, 0});
    ExpectNear(ray.direction, {0, 0, 1}, 1e-4f);
    ExpectNear(ray.origin, {10, -5, -9.7f});
}

TEST_F(RenderCamera, ProjectionSetFromOutsideDrivesTheConversions) {
    auto camera = MakeCamera({}, Quaternion::Identity());
    camera->SetTargetSize(100, 100);
    // The field of view property is left alone, so the point can reach the right edge only if the
    // conversions use this matrix.
    camera->SetProjectionMatrix(Matrix4x4::Perspective(90.0f, 1.0f, 0.1f, 50.0f));
    ExpectNear(camera->WorldToScreenPoint({1, 0, 1}), {100, 50, 1});
    camera->ResetProjectionMatrix();
    // Back at 60 degrees the same point lies beyond the right edge: x = 50 + 50 / tan(30).
    EXPECT_NEAR(camera->WorldToScreenPoint({1, 0, 1}).x, 50.0f + 50.0f * std::sqrt(3.0f), 1e-2f);
}

TEST_F(RenderCamera, MainIsTheFirstEnabledTaggedCameraOnAnActiveObject) {
    // Created first but without the main tag, so a lookup that went by order of creation alone
    // would wrongly return it.
    auto untagged = MakeCamera({}, Quaternion::Identity(), "Untagged");
    EXPECT_EQ(Camera::Main(), nullptr);
    auto first = MakeCamera({}, Quaternion::Identity());
    auto second = MakeCamera({}, Quaternion::Identity());
    EXPECT_EQ(Camera::Main(), first.Get());
    // The count takes in the untagged camera too, since the tag matters for the main camera and
    // not for the list.
    EXPECT_EQ(Camera::AllCamerasCount(), 3);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second.Get());
    second->GetGameObject().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    // One tagged camera is disabled and the other sits on an inactive object, which leaves the
    // untagged one.
    EXPECT_EQ(Camera::AllCamerasCount(), 1);
    first->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), first.Get());
    Object::DestroyImmediate(first);
    EXPECT_EQ(Camera::Main(), nullptr);
    // Asserted because the next line indexes the list.
    ASSERT_EQ(Camera::AllCameras().size(), 1u);
    EXPECT_EQ(Camera::AllCameras()[0], untagged.Get());
}

}  // namespace
}  // namespace engine
