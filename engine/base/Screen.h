#pragma once
// The display the module draws on: pixel size, density and safe area. The entry point sets them
// (the simulated phone of the desktop runner, the JNI bridge from its host's display); cameras,
// the renderer and the UI read them. Main thread only.

#include "engine/base/math.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

class Screen {
public:
    [[nodiscard]] static int Width() { return _width; }
    [[nodiscard]] static int Height() { return _height; }
    // Dots per inch; 0 when unknown.
    [[nodiscard]] static float Dpi() { return _dpi; }
    // A new size forgets a safe area set for the old one: whoever sets the size sets the area
    // again when the display has one.
    static void SetResolution(int width, int height) {
        _width = width;
        _height = height;
        _safeArea.reset();
    }
    static void SetDpi(float dpi) { _dpi = dpi; }

    // The part of the screen clear of cut-outs and system bars, in screen pixels with the origin
    // at the bottom-left; the whole screen unless set.
    [[nodiscard]] static Rect SafeArea() {
        return _safeArea.value_or(
            Rect(0.0f, 0.0f, static_cast<float>(_width), static_cast<float>(_height)));
    }
    // Throws std::invalid_argument when `area` is empty or reaches outside the screen.
    static void SetSafeArea(const Rect& area) {
        const bool inside = area.x >= 0.0f && area.y >= 0.0f && area.width > 0.0f &&
                            area.height > 0.0f && area.XMax() <= static_cast<float>(_width) &&
                            area.YMax() <= static_cast<float>(_height);
        if (!inside) {
            throw std::invalid_argument(
                "Screen::SetSafeArea: (" + std::to_string(area.x) + ", " + std::to_string(area.y) +
                ", " + std::to_string(area.width) + " x " + std::to_string(area.height) +
                ") is not a non-empty part of the " + std::to_string(_width) + " x " +
                std::to_string(_height) + " screen");
        }
        _safeArea = area;
    }
    static void ResetSafeArea() { _safeArea.reset(); }

private:
    // A common phone portrait resolution until a runner says otherwise.
    static inline int _width = 1080;
    static inline int _height = 2340;
    static inline float _dpi = 420.0f;
    static inline std::optional<Rect> _safeArea;
};

}  // namespace engine
