#pragma once
// Holds the active trelk id where no trelk data manager is bound (the core's own wiring and its
// tests); the networking layer's trelk data manager takes its place.

#include "module/core/IActiveTrelkIdHolder.h"

namespace trelk {

class ActiveTrelkIdHolder final : public IActiveTrelkIdHolder {
public:
    [[nodiscard]] const std::optional<std::string>& ActiveTrelkId() const override { return _id; }
    void SetActiveTrelkId(std::optional<std::string> id) override { _id = std::move(id); }

private:
    std::optional<std::string> _id;
};

}  // namespace trelk
