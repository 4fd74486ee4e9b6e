/*
 * Runs a small scene through the engine's frame loop and prints how long it took. The options
 * choose the number of frames and boxes and the runtime: one that steps a fixed delta without
 * waiting, or one paced in real time. The scene is registered under a name before the runtime
 * loads it; components then do the per-frame work, and the probe's counters are read back before
 * the runtime goes away. A coroutine shares a stop flag with the command to end its reports.
 */
#include "apps/trelk-sim/LoopCommand.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/base/math.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/Transform.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace trelk::sim {

namespace {

using engine::Quaternion;
using engine::Vector3;

struct LoopOptions {
    int frames = 600;
    int boxes = 200;
    bool realtime = false;
};

class Spinner : public engine::Component {
public:
    explicit Spinner(float degreesPerSecond) : _speed(degreesPerSecond) {}

protected:
    void Update() override {
        // The extra turn is multiplied on the right, so it is about the box's own up axis. Scaling
        // by the frame's delta keeps the speed in degrees per second: 30 at a 1/60 s step adds 0.5
        // degrees.
        auto& t = GetTransform();
        t.SetLocalRotation(
            t.LocalRotation() *
            Quaternion::AngleAxis(_speed * engine::Time::DeltaTime(), Vector3::Up()));
    }

private:
    float _speed;
};

// Casts a fan of rays from the main camera each frame and counts what they hit.
class RayProbe : public engine::Component {
public:
    long hits = 0;
    long rays = 0;

protected:
    void LateUpdate() override {
        engine::Camera* camera = engine::Camera::Main();
        if (camera == nullptr) {
            return;
        }
        // The 16 rays lie on the screen's middle row, from 10% of its width (i = 0) to 85% (i =
        // 15).
        for (int i = 0; i < 16; ++i) {
            float x = camera->PixelWidth() * (0.1f + 0.05f * static_cast<float>(i));
            float y = camera->PixelHeight() * 0.5f;
            engine::RaycastHit hit;
            ++rays;
            if (engine::Physics::Raycast(camera->ScreenPointToRay({x, y, 0}), 100.0f,
                                         engine::Physics::AllLayers, hit)) {
                ++hits;
            }
        }
    }
};

void BuildLoopScene(engine::Scene&, int boxes) {
    auto cameraObject = engine::GameObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<engine::Camera>();
    cameraObject->GetTransform().SetPosition({0, 1.5f, -6});
    cameraObject->GetTransform().LookAt(Vector3{0, 0, 3}, Vector3::Up());
    cameraObject->AddComponent<RayProbe>();

    auto field = engine::GameObject::Create("Boxes");
    // Rows of 20, centred on x = 0. Box 45 has column 5 - 9.5 = -4.5 and row 2, so it stands at x
    // = -2.7, z = 1.6, has a height scale of 0.55 and turns at 40 degrees per second.
    for (int i = 0; i < boxes; ++i) {
        auto box = engine::GameObject::Create(fmt::format("Box{}", i), *field);
        float column = static_cast<float>(i % 20) - 9.5f;
        float row = static_cast<float>(i / 20);
        box->GetTransform().SetLocalPosition({column * 0.6f, 0.0f, row * 0.8f});
        box->GetTransform().SetLocalScale({0.4f, 0.4f + 0.05f * static_cast<float>(i % 7), 0.4f});
        box->AddComponent<engine::BoxCollider>();
        box->AddComponent<Spinner>(30.0f + static_cast<float>(i % 11) * 10.0f);
    }
}

// The flag is held by reference and belongs to the caller, so it must live as long as the
// coroutine can still be resumed. It is tested between delays, not during one.
engine::Task<void> ReportEverySecond(bool& stop) {
    while (!stop) {
        co_await engine::Delay(1.0f);
        fmt::print("  t={:5.1f}s  frame {:6}\n", engine::Time::GetTime(),
                   engine::Time::FrameCount());
        std::fflush(stdout);
    }
}

bool ParseOptions(const std::vector<std::string>& args, LoopOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&](int& out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            char* end = nullptr;
            long value = std::strtol(args[++i].c_str(), &end, 10);
            // The range check also catches overflow, for which strtol returns the limits of long,
            // and makes the cast to int below exact.
            if (end == nullptr || *end != '\0' || value < 0 || value > 10'000'000) {
                return false;
            }
            out = static_cast<int>(value);
            return true;
        };
        if (arg == "--frames") {
            if (!next(options.frames)) {
                return false;
            }
        } else if (arg == "--boxes") {
            if (!next(options.boxes)) {
                return false;
            }
        } else if (arg == "--realtime") {
            options.realtime = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int RunLoopCommand(const std::vector<std::string>& args) {
    LoopOptions options;
    if (!ParseOptions(args, options)) {
        fmt::print(stderr, "usage: trelk-sim loop [--frames N] [--boxes N] [--realtime]\n");
        return 2;
    }

    // The box count is captured by value, so the builder carries its own copy and does not depend
    // on options.
    engine::SceneRegistry::Register("LoopDemo", [boxes = options.boxes](engine::Scene& scene) {
        BuildLoopScene(scene, boxes);
    });

    using Clock = std::chrono::steady_clock;
    fmt::print("trelk-sim loop: {} boxes, {} frames, {}\n", options.boxes, options.frames,
               options.realtime ? "real time at 60 fps" : "fixed 1/60 s steps, unpaced");
    std::fflush(stdout);

    engine::Time::SetTargetFrameRate(60);
    std::unique_ptr<engine::Runtime> runtime;
    if (options.realtime) {
        runtime = std::make_unique<engine::Runtime>();
    } else {
        runtime = std::make_unique<engine::testing::Runtime>();
    }
    runtime->Scenes().LoadScene("LoopDemo");
    bool stop = false;
    engine::Forget(ReportEverySecond(stop), "LoopDemo");

    auto started = Clock::now();
    int64_t frames = 0;
    if (options.realtime) {
        frames = runtime->RunRealtime([&] { return engine::Time::FrameCount() < options.frames; });
    } else {
        // The cast holds because the branch above created a testing::Runtime exactly when realtime
        // is off.
        auto& fixed = static_cast<engine::testing::Runtime&>(*runtime);
        fixed.RunFrames(options.frames);
        frames = options.frames;
    }
    double wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    stop = true;

    // Read while runtime is still alive, since the probe belongs to its world; without a probe
    // both counts print as 0.
    auto probe = engine::World::Current()->FindObjectOfType<RayProbe>();
    long rays = probe ? probe->rays : 0;
    long hits = probe ? probe->hits : 0;
    // The mean guards against a run of 0 frames; 600 frames in 1.2 s print 2.000 ms.
    fmt::print(
        "frames: {}\ngame time: {:.3f} s\nwall time: {:.3f} s\nmean frame: {:.3f} ms\n"
        "objects: {}\nraycasts: {} ({} hits)\n",
        frames, engine::Time::GetTime(), wallSeconds,
        frames > 0 ? wallSeconds * 1000.0 / static_cast<double>(frames) : 0.0,
        runtime->GetWorld().ObjectCount(), rays, hits);
    return 0;
}

}  // namespace trelk::sim
