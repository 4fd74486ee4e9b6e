#pragma once
// The component UI routines run on when their caller's runner is not active and enabled: one on
// a persistent scene object named "UiUtilsRunner", made on first use and kept across scene loads.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <string_view>

namespace trelk {

class UiUtilsRunner final : public engine::Component {
public:
    static constexpr std::string_view ObjectName = "UiUtilsRunner";

    // The shared runner, made when there is none in the current world. Main thread.
    [[nodiscard]] static engine::Handle<UiUtilsRunner> Shared();
};

}  // namespace trelk
