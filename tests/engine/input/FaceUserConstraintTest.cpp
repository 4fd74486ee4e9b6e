// The face-the-user constraint: turned to the user, away from the user, or about the vertical
// only, applied after the frame's updates.

#include "engine/input/FaceUserConstraint.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct Case {
    const char* name;
    bool faceAway;
    bool uprightOnly;
    Vector3 forward;
};

TEST(FaceUserConstraint, TurnsAsConfiguredOnceTheFrameHasUpdated) {
    // The user stands above and to the south of the object.
    const Case cases[] = {
        {"towards", false, false, Vector3(0, 1, -1).Normalized()},
        {"away", true, false, Vector3(0, -1, 1).Normalized()},
        {"away, upright", true, true, Vector3(0, 0, 1)},
    };
    testing::Runtime runtime;
    auto user = GameObject::Create("User");
    user->GetTransform().SetPosition({0, 2, -2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = GameObject::Create("Sticker");
        object->GetTransform().SetPosition({0, 1, -1});
        auto constraint = object->AddComponent<FaceUserConstraint>();
        constraint->SetFaceAway(c.faceAway);
        constraint->SetUprightOnly(c.uprightOnly);
        runtime.Step();
        EXPECT_TRUE(ApproxEqual(object->GetTransform().Forward(), {0, 0, 1})) << "moved without a user";
        constraint->SetUser(&user->GetTransform());
        runtime.Step();
        EXPECT_TRUE(ApproxEqual(object->GetTransform().Forward(), c.forward))
            << object->GetTransform().Forward();
        EXPECT_NEAR(object->GetTransform().Right().y, 0.0f, 1e-5f) << "rolled";
    }
}

}  // namespace
}  // namespace engine
