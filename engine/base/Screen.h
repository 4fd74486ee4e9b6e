#pragma once
// The display the module draws on: pixel size and density. The runner (or the phone's surface)
// sets it; cameras and the UI read it. Main thread only.

namespace engine {

class Screen {
public:
    [[nodiscard]] static int width() { return _width; }
    [[nodiscard]] static int height() { return _height; }
    // Dots per inch; 0 when unknown.
    [[nodiscard]] static float dpi() { return _dpi; }
    static void SetResolution(int width, int height) {
        _width = width;
        _height = height;
    }
    static void SetDpi(float dpi) { _dpi = dpi; }

private:
    // A common phone portrait resolution until a runner says otherwise.
    static inline int _width = 1080;
    static inline int _height = 2340;
    static inline float _dpi = 420.0f;
};

}  // namespace engine
