#pragma once
// Who knows the content system being edited: the creation tools manager in the creation scene.
// The layering service reads it through this interface.

namespace trelk {

class TrelkContentSystem;

class IActiveContentSystemSource {
public:
    virtual ~IActiveContentSystemSource() = default;
    // Null while there is none.
    [[nodiscard]] virtual TrelkContentSystem* ActiveTrelkContentSystem() const = 0;
};

}  // namespace trelk
