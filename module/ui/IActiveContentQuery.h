#pragma once
// Whether the creation scene holds content the user would lose by leaving: the creation tools
// manager, which owns the active content system, answers it. Absent outside the creation scene.

namespace trelk {

class IActiveContentQuery {
public:
    virtual ~IActiveContentQuery() = default;
    // Objects in the active content system; 0 when there is no active content system.
    [[nodiscard]] virtual int ActiveContentObjectCount() const = 0;
};

}  // namespace trelk
