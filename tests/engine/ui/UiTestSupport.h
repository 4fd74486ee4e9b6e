#pragma once
// A frame loop with a fixed clock, a world, tweens, scripted touches through an input hub and an
// event system, plus a screen-space canvas on a 1000 x 2000 screen, and helpers to place boxes on
// it by screen rectangle.

#include "engine/base/FrameLoop.h"
#include "engine/base/Screen.h"
#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "tests/engine/ui/UiBoxes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::testing {

class UiTest : public ::testing::Test {
protected:
    static constexpr double FrameSeconds = 0.1;

    UiTest() {
        Screen::SetResolution(1000, 2000);
        canvas = CreateCanvas("Canvas");
    }
    ~UiTest() override { Screen::SetResolution(1080, 2340); }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            loop.RunFrame(FrameSeconds);
        }
    }

    // An object covering `screen` (with the canvas at scale 1) under `parent`, anchored at the
    // parent's lower-left corner. With `image` it gets an Image, so it takes pointer hits.
    Handle<GameObject> Box(const std::string& name, Rect screen, GameObject* parent = nullptr,
                           bool image = true) {
        Handle<GameObject> object =
            BoxAt(parent != nullptr ? *parent : canvas->GetGameObject(), name, screen);
        if (image) {
            object->AddComponent<UiImage>();
        }
        return object;
    }

    // Touch 0 pressed at `from`, moved to each point in its own frame, released at the last.
    void TouchPath(const std::vector<Vector2>& points) {
        pointer.BeginTouch(0, points.front());
        Step();
        for (size_t i = 1; i < points.size(); ++i) {
            pointer.MoveTouch(0, points[i]);
            Step();
        }
        pointer.EndTouch(0);
        Step();
    }
    void Tap(Vector2 at) { TouchPath({at}); }

    FrameLoop loop{[] { return 0.0; }};
    World world{loop};
    TweenManager tweens{loop};
    ScriptedTouches pointer;
    InputHub input{loop, &pointer};
    EventSystem events{loop, input};
    Handle<Canvas> canvas;
};

// A camera at the origin looking along +Z with a 90 degree vertical field of view on the
// 1000 x 2000 screen, for world-space canvases.
class PinholeCamera : public IUiCamera {
public:
    std::optional<Ray> ScreenPointToRay(Vector2 screen) const override {
        const float x = (screen.x / 1000.0f * 2.0f - 1.0f) * 0.5f;  // aspect 0.5
        const float y = screen.y / 2000.0f * 2.0f - 1.0f;
        return Ray(Vector3::Zero(), Vector3(x, y, 1.0f));
    }
    std::optional<Vector2> WorldToScreenPoint(Vector3 p) const override {
        if (p.z <= 0.0f) {
            return std::nullopt;
        }
        return Vector2((p.x / p.z / 0.5f + 1.0f) * 500.0f, (p.y / p.z + 1.0f) * 1000.0f);
    }
    // The view is 2 d high at distance d, over 2000 pixels.
    std::optional<UiCameraPlane> PlaneAt(float distance) const override {
        return UiCameraPlane{
            {0, 0, distance}, Quaternion::Identity(), distance / 1000.0f, {1000.0f, 2000.0f}};
    }
    float SortDistance(Vector3 p) const override { return p.SqrMagnitude(); }
};

// Records the pointer events it receives as "<label>.<Event>".
class EventRecorder : public Component,
                      public IPointerEnterHandler,
                      public IPointerExitHandler,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler,
                      public IDropHandler {
public:
    EventRecorder(std::vector<std::string>& log, std::string label)
        : _log(log), _label(std::move(label)) {}
    void OnPointerEnter(PointerEventData&) override { _log.push_back(_label + ".Enter"); }
    void OnPointerExit(PointerEventData&) override { _log.push_back(_label + ".Exit"); }
    void OnPointerDown(PointerEventData&) override { _log.push_back(_label + ".Down"); }
    void OnPointerUp(PointerEventData&) override { _log.push_back(_label + ".Up"); }
    void OnPointerClick(PointerEventData&) override { _log.push_back(_label + ".Click"); }
    void OnDrop(PointerEventData&) override { _log.push_back(_label + ".Drop"); }

private:
    std::vector<std::string>& _log;
    std::string _label;
};

}  // namespace engine::testing
