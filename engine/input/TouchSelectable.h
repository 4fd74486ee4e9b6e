#pragma once
// Makes a scene object selectable by touch: the gesture layer selects it when a touch begins on
// one of its colliders or on a collider of an object below it (a hit on a child's collider selects
// the nearest TouchSelectable above the hit). What a selection means is up to whoever listens to
// the gesture layer; this component only carries the state. Disabling or destroying it ends its
// selection. Main thread.

#include "engine/scene/Component.h"

#include <optional>

namespace engine {

class TouchSelectable final : public Component {
public:
    // On (the default): the selection ends in the frame in which the touch that made it has
    // lifted, that is when no finger that began outside the UI is down any more. Off: it lasts
    // until something else is selected, empty space is tapped, or code deselects it.
    [[nodiscard]] bool DeselectOnUp() const { return _deselectOnUp; }
    void SetDeselectOnUp(bool value) { _deselectOnUp = value; }

    [[nodiscard]] bool IsSelected() const { return _selected; }
    // The finger whose touch selected it; empty when code selected it or it is not selected.
    [[nodiscard]] std::optional<int> SelectingFingerId() const { return _fingerId; }

protected:
    void OnDisable() override;

private:
    friend class GestureLayer;

    bool _deselectOnUp = true;
    bool _selected = false;
    std::optional<int> _fingerId;
};

}  // namespace engine
