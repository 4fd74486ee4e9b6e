/*
 * Adds and configures a fixed set of manipulation components on the object that owns this one, the
 * first time it is enabled.
 */
#include "module/creation/AutoAddManipulationControls.h"

#include "engine/input/BoundsControl.h"
#include "engine/input/ConstraintManager.h"
#include "engine/input/FaceUserConstraint.h"
#include "engine/input/ObjectManipulator.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace trelk {

void AutoAddManipulationControls::OnEnable() {
    // Enabling can happen many times; without this flag each one would add another set of
    // controls.
    if (_added) {
        return;
    }
    _added = true;
    engine::GameObject& object = GetGameObject();

    engine::BoundsControl& bounds = *object.AddComponent<engine::BoundsControl>();
    bounds.SetActivation(engine::BoundsControlActivation::ActivateManually);
    bounds.SetBoxPadding({BoxPadding, BoxPadding, BoxPadding});
    bounds.SetScaleHandlesEnabled(false);
    bounds.SetRotationHandlesEnabled(false, false, false);

    object.AddComponent<engine::ObjectManipulator>()->SetSmoothing(0.0f, 0.0f);

    engine::ConstraintManager& constraints = *object.AddComponent<engine::ConstraintManager>();
    engine::FaceUserConstraint& faceUser = *object.AddComponent<engine::FaceUserConstraint>();
    faceUser.SetFaceAway(true);
    // The camera is looked up only in this first pass, so it must already exist for the constraint
    // to be given its user here.
    if (engine::Camera* camera = engine::Camera::Main()) {
        faceUser.SetUser(&camera->GetTransform());
    }
    // With automatic selection off, the constraint has to be named explicitly on the next line.
    constraints.SetAutoConstraintSelection(false);
    constraints.AddConstraintToManualSelection(faceUser);
}

}  // namespace trelk
