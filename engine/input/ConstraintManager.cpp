/*
 * Works out which constraints are selected and uses that one answer both to apply them and to set
 * their managed flag. A flagged constraint skips its own LateUpdate, so the flag has to be taken
 * back through the same selection that set it.
 */
#include "engine/input/ConstraintManager.h"

#include "engine/input/FaceUserConstraint.h"
#include "engine/scene/GameObject.h"

#include <algorithm>

namespace engine {

void ConstraintManager::SetAutoConstraintSelection(bool automatic) {
    // The old selection is released before the mode changes. With A and B on the object and only A
    // in the manual list, switching to manual frees both and then claims A, so B turns itself
    // again; without the release B would stay flagged and idle.
    SetManaged(false);
    _auto = automatic;
    SetManaged(true);
}

void ConstraintManager::AddConstraintToManualSelection(FaceUserConstraint& constraint) {
    const Handle<FaceUserConstraint> handle(&constraint);
    if (std::find(_manual.begin(), _manual.end(), handle) == _manual.end()) {
        _manual.push_back(handle);
    }
    SetManaged(true);
}

std::vector<FaceUserConstraint*> ConstraintManager::SelectedConstraints() const {
    std::vector<FaceUserConstraint*> selected;
    if (_auto) {
        for (const Handle<FaceUserConstraint>& constraint :
             GetGameObject().GetComponents<FaceUserConstraint>()) {
            selected.push_back(constraint.Get());
        }
        return selected;
    }
    for (const Handle<FaceUserConstraint>& constraint : _manual) {
        if (FaceUserConstraint* live = constraint.Get()) {
            selected.push_back(live);
        }
    }
    return selected;
}

void ConstraintManager::ApplyConstraints() {
    for (FaceUserConstraint* constraint : SelectedConstraints()) {
        if (constraint->IsActiveAndEnabled()) {
            constraint->Apply();
        }
    }
}

void ConstraintManager::SetManaged(bool managed) {
    for (FaceUserConstraint* constraint : SelectedConstraints()) {
        constraint->SetManagedByConstraintManager(managed);
    }
}

void ConstraintManager::OnDestroy() {
    // Constraints that outlive the manager go back to applying themselves.
    SetManaged(false);
}

}  // namespace engine
