#pragma once
// A constraint of the manipulation toolkit: keeps its object turned to the user (the camera),
// about the world's vertical axis only when `SetUprightOnly`, or away from the user with
// `SetFaceAway` (text and sprites read from the front). Applied in LateUpdate, after the
// manipulation of the frame, unless a ConstraintManager applies it (then only when a
// manipulation moves the object). Without a user transform it does nothing. Main thread.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine {

class FaceUserConstraint final : public Component {
public:
    FaceUserConstraint() = default;

    [[nodiscard]] bool FaceAway() const { return _faceAway; }
    void SetFaceAway(bool faceAway) { _faceAway = faceAway; }
    [[nodiscard]] bool UprightOnly() const { return _uprightOnly; }
    void SetUprightOnly(bool uprightOnly) { _uprightOnly = uprightOnly; }
    void SetUser(Transform* user);
    [[nodiscard]] Transform* User() const { return _user.Get(); }
    // Set by the ConstraintManager that selects it.
    [[nodiscard]] bool ManagedByConstraintManager() const { return _managed; }
    void SetManagedByConstraintManager(bool managed) { _managed = managed; }

    // Turns the object now (what LateUpdate does).
    void Apply();

protected:
    void LateUpdate() override;

private:
    Handle<Transform> _user;
    bool _faceAway = false;
    bool _uprightOnly = false;
    bool _managed = false;
};

}  // namespace engine
