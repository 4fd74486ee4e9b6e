#pragma once
// The manipulation toolkit's constraint manager: which constraints of its object a manipulation
// applies, after each of its moves. With automatic selection (the default) every constraint on
// the object counts; with manual selection only those put into the selection. A constraint that
// a manager applies no longer applies itself every frame. Main thread.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <vector>

namespace engine {

class FaceUserConstraint;

class ConstraintManager final : public Component {
public:
    [[nodiscard]] bool AutoConstraintSelection() const { return _auto; }
    void SetAutoConstraintSelection(bool automatic);
    // Into the manual selection (once); the constraint is then applied by the manager only.
    void AddConstraintToManualSelection(FaceUserConstraint& constraint);
    [[nodiscard]] std::vector<FaceUserConstraint*> SelectedConstraints() const;

    // Applies the selected constraints now (a manipulation calls it after moving the object).
    void ApplyConstraints();

protected:
    void OnDestroy() override;

private:
    void SetManaged(bool managed);

    bool _auto = true;
    std::vector<Handle<FaceUserConstraint>> _manual;
};

}  // namespace engine
