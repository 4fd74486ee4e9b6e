#pragma once
// Small UI helpers shared by the views: opacity of groups and images, fades and flashes of
// groups, and cropping of pictures.
//
// Fades and flashes are routines: they advance once per frame on a runner component and stop
// (without their callback) when the runner stops being active and enabled or the group is
// destroyed. A runner that is not active and enabled at the call is replaced by the shared
// "UiUtilsRunner". There is one current-fade and one current-flash slot for the module's life:
// starting a fade does not stop a running one; starting a flash stops the previous flash.

#include "engine/scene/Handle.h"
#include "engine/ui/Fwd.h"
#include "module/ui/FadeMode.h"

#include <functional>
#include <memory>

namespace engine {
class Component;
class Texture2D;
}  // namespace engine

namespace trelk {

namespace detail {
struct UiRoutineState;
}

// A running (or finished) fade or flash.
class UiRoutine {
public:
    UiRoutine() = default;
    explicit UiRoutine(std::shared_ptr<detail::UiRoutineState> state) : _state(std::move(state)) {}

    [[nodiscard]] bool IsValid() const { return _state != nullptr; }
    [[nodiscard]] bool IsRunning() const;
    // Ends it where it stands, without its callback. Nothing for an empty or finished routine.
    void Stop();

    friend bool operator==(const UiRoutine& a, const UiRoutine& b) { return a._state == b._state; }

private:
    std::shared_ptr<detail::UiRoutineState> _state;
};

struct FadeOptions {
    // Seconds of game time before the fade starts.
    float InitialDelay = 0.0f;
    // Seconds.
    float Duration = 0.4f;
    // Deactivates the group's object at the end of a fade-out.
    bool DisableObjectOnFadeOut = false;
    float MinAlpha = 0.0f;
    float MaxAlpha = 1.0f;
    // Fades even when the group is already where the fade would take it.
    bool Force = false;
};

class UIUtils {
public:
    using Callback = std::function<void()>;

    // Sets the group's alpha. Above zero: activates its object; the group is interactable and
    // blocks the pointer exactly when alpha > 0.99. At or below zero: with `blockAtZero` the group
    // stops being interactable and blocking; the object stays active unless
    // `disableOnAlphaZero`.
    static void Opacity(engine::CanvasGroup& group, float alpha, bool disableOnAlphaZero = true,
                        bool blockAtZero = true);
    // Replaces the alpha of the image's colour.
    static void Opacity(engine::UiImage& image, float alpha);

    // Fades the group between minAlpha and maxAlpha over `duration`: non-interactive and not
    // blocking while it runs, interactive and blocking after a fade-in. Unless forced, a fade-in
    // of a group already at alpha >= 1 or a fade-out of one at alpha <= 0 starts nothing; its
    // callback then runs at once, so that steps chained on it still happen. `runner` may be null.
    static UiRoutine Fade(engine::CanvasGroup& group, engine::Component* runner, FadeMode mode,
                          const FadeOptions& options = {}, Callback callback = {});
    // Stops the previous flash, then: waits `initialDelay` (when > 0); fades in (0 to 1) over
    // `duration`; waits `duration + flashDelay`; fades out over `duration`; waits `duration`;
    // calls the callback.
    static UiRoutine Flash(engine::CanvasGroup& group, engine::Component* runner,
                           float initialDelay, float flashDelay, float duration,
                           Callback callback = {});

    // The last fade started, until it ends; empty otherwise.
    [[nodiscard]] static UiRoutine CurrentFade();
    [[nodiscard]] static UiRoutine CurrentFlash();

    // A new readable texture of width x height holding the pixels of that rectangle of `texture`
    // (origin bottom-left), in the same format. Throws std::invalid_argument for a rectangle
    // that is empty or not inside the texture, std::logic_error for an unreadable texture.
    [[nodiscard]] static std::shared_ptr<engine::Texture2D> CropTexture(
        const engine::Texture2D& texture, int x, int y, int width, int height);
};

}  // namespace trelk
