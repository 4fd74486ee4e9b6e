#pragma once
// Carries the publish type the user picked on the publishing screen. Nothing in the module reads
// it: the host app decides who sees a published trelk.

#include "engine/scene/Component.h"

#include <cstdint>

namespace trelk {

enum class PublishType : int32_t { Global = 0, Private = 1 };

class PublishTypeToggle final : public engine::Component {
public:
    [[nodiscard]] PublishType PubType() const { return _publishType; }
    void SetPubType(PublishType type) { _publishType = type; }

private:
    PublishType _publishType = PublishType::Global;
};

}  // namespace trelk
