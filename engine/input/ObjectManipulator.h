#pragma once
// The manipulation toolkit's direct-manipulation handler: a pointer that grabs the object moves
// it with the grab point, near (a hand's grab) or far (a hand ray or the gaze), smoothed by the
// kind's smoothing (seconds to close most of the gap; 0 follows at once). Pointers switched off in
// ManipulationPointers are refused. After each move the object's ConstraintManager, when it has
// one, applies its constraints. Main thread; moves happen in the calls themselves and in Update
// while a smoothed move catches up.

#include "engine/base/math.h"
#include "engine/scene/Component.h"

#include <optional>

namespace engine {

enum class ManipulationPointerKind { Grab, HandRay, Gaze };

class ObjectManipulator final : public Component {
public:
    [[nodiscard]] float NearSmoothing() const { return _nearSmoothing; }
    [[nodiscard]] float FarSmoothing() const { return _farSmoothing; }
    void SetSmoothing(float nearSeconds, float farSeconds);

    // False (and nothing grabbed) when that kind of pointer is switched off.
    bool BeginManipulation(ManipulationPointerKind pointer, Vector3 grabPoint);
    // The grab point's new world position.
    void UpdateManipulation(Vector3 grabPoint);
    void EndManipulation();
    [[nodiscard]] bool IsManipulating() const { return _pointer.has_value(); }

protected:
    void Update() override;

private:
    void MoveTowardsTarget(float deltaSeconds);

    float _nearSmoothing = 0.001f;
    float _farSmoothing = 0.001f;
    std::optional<ManipulationPointerKind> _pointer;
    Vector3 _grabOffset;  // object position minus grab point, at the grab
    Vector3 _target;
};

}  // namespace engine
