#pragma once
// A fixed-step runtime (0.1 s frames, so that durations land on whole frames) with a tween
// manager and a screen-space canvas, and a scratch folder per test for catalogues.

#include "engine/base/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiObjects.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace trelk::testing {

class ViewShellTest : public ::testing::Test {
protected:
    static constexpr double Frame = 0.1;

    ViewShellTest() { engine::Screen::SetResolution(1000, 2000); }
    ~ViewShellTest() override { engine::Screen::SetResolution(1080, 2340); }

    void Step(int frames = 1) { runtime.RunFrames(frames); }

    // A UI object under the canvas.
    engine::Handle<engine::GameObject> UiObject(const std::string& name) {
        return engine::CreateUiObject(name, canvas->GetGameObject());
    }

    void WriteFile(const std::filesystem::path& relative, const std::string& text) const {
        const std::filesystem::path path = folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    engine::testing::Runtime runtime{Frame};
    engine::TweenManager tweens{runtime.Loop()};
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas("Canvas");
};

}  // namespace trelk::testing
