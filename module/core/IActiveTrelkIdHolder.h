#pragma once
// Where the session's active trelk id lives (the trelk data manager of the networking layer
// implements it). Core code sets the id for a discovery without depending on the networking layer.

#include <optional>
#include <string>

namespace trelk {

class IActiveTrelkIdHolder {
public:
    virtual ~IActiveTrelkIdHolder() = default;
    // Empty until an id is set; an empty text is a set id, distinct from none.
    [[nodiscard]] virtual const std::optional<std::string>& ActiveTrelkId() const = 0;
    virtual void SetActiveTrelkId(std::optional<std::string> id) = 0;
};

}  // namespace trelk
