#pragma once
// GraphicsPlatform over EGL with a GLES 3 context. Headless: Mesa's surfaceless platform (asked
// for through eglGetPlatformDisplayEXT, falling back to the default display) with a pbuffer as
// the screen. On a phone: the default display with a window surface on the given native window.
// Creation throws GraphicsError naming the step that failed.

#include "engine/render/GraphicsPlatform.h"

#include <memory>
#include <string>

namespace engine {

class EglPlatform final : public GraphicsPlatform {
public:
    [[nodiscard]] static std::unique_ptr<EglPlatform> CreateHeadless(int width, int height);
    // `nativeWindow` is the system's window handle (an ANativeWindow* on Android), passed untyped
    // so that callers need no EGL headers. The platform does not own the window.
    [[nodiscard]] static std::unique_ptr<EglPlatform> CreateForWindow(void* nativeWindow);

    ~EglPlatform() override;
    EglPlatform(const EglPlatform&) = delete;
    EglPlatform& operator=(const EglPlatform&) = delete;

    [[nodiscard]] std::string Describe() const override;
    void MakeCurrent() override;
    void ReleaseCurrent() override;
    [[nodiscard]] int ScreenWidth() const override;
    [[nodiscard]] int ScreenHeight() const override;
    void ResizeScreen(int width, int height) override;
    void Present() override;

private:
    struct State;
    explicit EglPlatform(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

}  // namespace engine
