#pragma once
// A frame loop with a fixed clock and a world on it, stepped frame by frame, plus a component that
// writes its lifecycle calls into a shared log.

#include "engine/base/FrameLoop.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine::testing {

using CallLog = std::vector<std::string>;

class SceneTest : public ::testing::Test {
protected:
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            loop.RunFrame(0.5);
        }
    }
    [[nodiscard]] CallLog TakeLog() {
        CallLog taken = std::move(log);
        log.clear();
        return taken;
    }

    CallLog log;  // first: recorders still write into it while the world tears down
    FrameLoop loop{[] { return 0.0; }};
    World world{loop};
};

// Logs "<label>.<Callback>" for every lifecycle call; optional hooks run inside the callbacks.
class Recorder : public Component {
public:
    Recorder(CallLog& log, std::string label) : _log(log), _label(std::move(label)) {}

    std::function<void()> onAwake;
    std::function<void()> onStart;
    std::function<void()> onUpdate;
    std::function<void()> onLateUpdate;
    std::function<void()> onDisable;
    std::function<void()> onDestroy;

protected:
    void Awake() override { Record("Awake", onAwake); }
    void OnEnable() override { Record("OnEnable", {}); }
    void Start() override { Record("Start", onStart); }
    void Update() override { Record("Update", onUpdate); }
    void LateUpdate() override { Record("LateUpdate", onLateUpdate); }
    void OnDisable() override { Record("OnDisable", onDisable); }
    void OnDestroy() override { Record("OnDestroy", onDestroy); }

private:
    void Record(const char* what, const std::function<void()>& hook) {
        _log.push_back(_label + "." + what);
        if (hook) {
            auto copy = hook;  // the hook may replace itself
            copy();
        }
    }
    CallLog& _log;
    std::string _label;
};

}  // namespace engine::testing
