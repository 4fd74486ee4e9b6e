#pragma once
// The scene of a phone frame that the render and UI benchmarks draw: a 1080 x 2340 screen (the
// headless device installed at that size, as each benchmark is its own entry point), a camera
// with a camera background, 50 sprites and 10 world-space texts, on a fixed-step runtime with
// its render pipeline. Built once per process.

#include "engine/render/RenderPipeline.h"
#include "engine/render/TextRenderer.h"
#include "engine/scene/Runtime.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class Texture2D;
}

namespace bench {

// A `size` x `size` RGBA picture: a colour ramp inside a disc, transparent outside; applied.
[[nodiscard]] std::shared_ptr<engine::Texture2D> Pattern(int size, uint8_t seed);

class PhoneScene {
public:
    PhoneScene();

    bool installed;
    engine::testing::Runtime runtime;
    engine::RenderPipeline pipeline{runtime.Loop()};
    std::vector<engine::Handle<engine::TextRenderer>> texts;
};

}  // namespace bench
