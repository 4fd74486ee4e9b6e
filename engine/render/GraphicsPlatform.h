#pragma once
// The narrow seam between the renderer and the system's windowing: it owns the GL context and the
// surface that stands for the screen. The renderer never learns which surface it draws on; the
// headless EGL platform (a pbuffer) serves desktops and CI, a phone's platform wraps its window.
// Everything here runs on the main thread, which is the thread that made the context current.

#include <string>

namespace engine {

class GraphicsPlatform {
public:
    virtual ~GraphicsPlatform() = default;

    // What is underneath, for logs ("EGL 1.5 Mesa Project, surfaceless, pbuffer 1080 x 2340").
    [[nodiscard]] virtual std::string Describe() const = 0;
    // Makes the context and the screen surface current on the calling thread.
    virtual void MakeCurrent() = 0;
    // Makes nothing current on the calling thread, so that another thread can take the context.
    virtual void ReleaseCurrent() = 0;
    // Size of the screen surface in pixels.
    [[nodiscard]] virtual int ScreenWidth() const = 0;
    [[nodiscard]] virtual int ScreenHeight() const = 0;
    // Asks for a screen of this size. A headless surface is remade at that size (its content is
    // lost); a window surface follows its window and may keep its own size.
    virtual void ResizeScreen(int width, int height) = 0;
    // Hands the finished frame to the display. On a window surface the screen's content is
    // undefined afterwards, so captures happen before it.
    virtual void Present() = 0;
};

}  // namespace engine
