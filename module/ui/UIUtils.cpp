/*
 * Sets opacity directly or animates it through coroutines. Fade and Flash each create a shared
 * state, put a handle to it in the matching slot and launch a coroutine that holds the same state;
 * Stop requests cancellation through it, and the coroutine reports its end back through it. After
 * each wait the coroutine checks that the group and the runner are still usable. A flash is built
 * from two fades timed by its own delays.
 */
#include "module/ui/UIUtils.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Cancellation.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/math.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiImage.h"
#include "module/ui/UiUtilsRunner.h"

#include <utility>

namespace trelk {

namespace detail {
// Shared by the UiRoutine handles and the coroutine, so a handle can still be asked after the
// coroutine has ended. `cancel` carries the request in, `finished` the result out.
struct UiRoutineState {
    engine::CancellationTokenSource cancel;
    bool finished = false;
};
}  // namespace detail

namespace {

// Progress this close to 1 counts as the end, so that durations in decimal seconds end in the
// frame they are due rather than one frame later by rounding.
constexpr float ProgressTolerance = 1e-5f;

// One slot serves all groups: it tracks the latest fade, not one fade per group.
UiRoutine& CurrentFadeSlot() {
    static UiRoutine slot;
    return slot;
}
UiRoutine& CurrentFlashSlot() {
    static UiRoutine slot;
    return slot;
}

// The choice is made once, at the start. A runner that becomes inactive later ends the routine; it
// is not swapped for the shared one.
engine::Handle<engine::Component> ChooseRunner(engine::Component* runner) {
    if (runner != nullptr && runner->IsActiveAndEnabled()) {
        return engine::Handle<engine::Component>(runner);
    }
    return engine::Handle<engine::Component>(UiUtilsRunner::Shared());
}

// Marks the routine finished however its coroutine ends, and frees the slot it held.
struct FinishGuard {
    std::shared_ptr<detail::UiRoutineState> state;
    UiRoutine& slot;
    ~FinishGuard() {
        state->finished = true;
        // Only the routine's own entry is cleared. If fade A is running and fade B starts, the
        // slot holds B, and A's end must leave it there.
        if (slot == UiRoutine(state)) {
            slot = UiRoutine();
        }
    }
};

bool RunnerAlive(const engine::Handle<engine::Component>& runner) {
    const engine::Component* component = runner.Get();
    return component != nullptr && component->IsActiveAndEnabled();
}

engine::Task<void> FadeRoutine(std::shared_ptr<detail::UiRoutineState> state,
                               engine::Handle<engine::CanvasGroup> group,
                               engine::Handle<engine::Component> runner, FadeMode mode,
                               FadeOptions options, UIUtils::Callback callback) {
    FinishGuard guard{state, CurrentFadeSlot()};
    const engine::CancellationToken token = state->cancel.Token();
    auto alive = [&] { return !token.IsCancellationRequested() && group && RunnerAlive(runner); };
    try {
        const bool fadeIn = mode == FadeMode::FadeIn;
        // Input is switched off before the initial delay, so the group does not react while it
        // waits either. A fade that is stopped early leaves it off.
        group->SetInteractable(false);
        group->SetBlocksRaycasts(false);
        // The fade starts from the configured limit, not from the group's present alpha: a default
        // fade-in of a group at 0.5 first drops it to 0.
        const float start = fadeIn ? options.MinAlpha : options.MaxAlpha;
        const float end = fadeIn ? options.MaxAlpha : options.MinAlpha;
        if (fadeIn) {
            group->GetGameObject().SetActive(true);
        }
        if (options.InitialDelay > 0.0f) {
            co_await engine::Delay(options.InitialDelay, token);
            if (!alive()) {
                co_return;
            }
        }
        if (options.Duration > 0.0f) {
            float progress = 0.0f;
            // With Duration 0.4 and frames of 0.1 s, a default fade-in shows 0, 0.25, 0.5 and
            // 0.75; the loop then ends and the line after it sets 1.
            while (progress < 1.0f - ProgressTolerance) {
                group->SetAlpha(engine::Mathf::Lerp(start, end, progress));
                progress += engine::Time::DeltaTime() / options.Duration;
                co_await engine::NextFrame();
                if (!alive()) {
                    co_return;
                }
            }
        }
        // Sets the exact end value, which the loop never reaches itself; with a Duration of zero
        // or less this is the whole fade.
        group->SetAlpha(end);
        if (fadeIn) {
            group->SetInteractable(true);
            group->SetBlocksRaycasts(true);
        } else if (options.DisableObjectOnFadeOut) {
            // No liveness check follows, so the callback still runs when this also deactivates the
            // runner.
            group->GetGameObject().SetActive(false);
        }
    } catch (const engine::OperationCanceledException&) {
        co_return;
    }
    // Outside the try, so a cancellation exception thrown by the callback is not swallowed as the
    // fade's own. The guard is still alive here: the routine counts as running during its
    // callback, and a fade started by the callback keeps the slot.
    if (callback) {
        callback();
    }
}

// With initialDelay 1, duration 0.5 and flashDelay 2, the fade-in starts at 1 s, the fade-out at
// 3.5 s, and the callback runs at 4 s.
engine::Task<void> FlashRoutine(std::shared_ptr<detail::UiRoutineState> state,
                                engine::Handle<engine::CanvasGroup> group,
                                engine::Handle<engine::Component> runner, float initialDelay,
                                float flashDelay, float duration, UIUtils::Callback callback) {
    FinishGuard guard{state, CurrentFlashSlot()};
    const engine::CancellationToken token = state->cancel.Token();
    auto alive = [&] { return !token.IsCancellationRequested() && group && RunnerAlive(runner); };
    try {
        if (initialDelay > 0.0f) {
            co_await engine::Delay(initialDelay, token);
            if (!alive()) {
                co_return;
            }
        }
        FadeOptions in;
        in.Duration = duration;
        UIUtils::Fade(*group, runner.Get(), FadeMode::FadeIn, in);
        // The fade is a separate routine that is not awaited, so this delay has to include its
        // duration.
        co_await engine::Delay(duration + flashDelay, token);
        if (!alive()) {
            co_return;
        }
        FadeOptions out;
        out.Duration = duration;
        UIUtils::Fade(*group, runner.Get(), FadeMode::FadeOut, out);
        co_await engine::Delay(duration, token);
        if (!alive()) {
            co_return;
        }
    } catch (const engine::OperationCanceledException&) {
        co_return;
    }
    if (callback) {
        callback();
    }
}

}  // namespace

bool UiRoutine::IsRunning() const {
    return _state && !_state->finished;
}

void UiRoutine::Stop() {
    if (IsRunning()) {
        // Only requests the end; `finished` is set by the guard when the coroutine actually
        // leaves.
        _state->cancel.Cancel();
    }
}

void UIUtils::Opacity(engine::CanvasGroup& group, float alpha, bool disableOnAlphaZero,
                      bool blockAtZero) {
    group.SetAlpha(alpha);
    if (alpha > 0.0f) {
        group.GetGameObject().SetActive(true);
        const bool opaque = alpha > 0.99f;
        group.SetInteractable(opaque);
        group.SetBlocksRaycasts(opaque);
        return;
    }
    if (blockAtZero) {
        group.SetInteractable(false);
        group.SetBlocksRaycasts(false);
    }
    if (disableOnAlphaZero) {
        group.GetGameObject().SetActive(false);
    }
}

void UIUtils::Opacity(engine::UiImage& image, float alpha) {
    engine::Color color = image.GetColor();
    color.a = alpha;
    image.SetColor(color);
}

UiRoutine UIUtils::Fade(engine::CanvasGroup& group, engine::Component* runner, FadeMode mode,
                        const FadeOptions& options, Callback callback) {
    if (!options.Force) {
        // Compares with 1 and 0, not with MaxAlpha and MinAlpha: with MaxAlpha 0.8, a group
        // resting at 0.8 is faded in again.
        const bool alreadyThere =
            mode == FadeMode::FadeIn ? group.Alpha() >= 1.0f : group.Alpha() <= 0.0f;
        if (alreadyThere) {
            if (callback) {
                callback();
            }
            return {};
        }
    }
    auto state = std::make_shared<detail::UiRoutineState>();
    UiRoutine routine(state);
    // Filled before the coroutine is launched: a fade without delay or duration has nothing to
    // wait for, and its guard must find the entry in order to clear it.
    CurrentFadeSlot() = routine;
    engine::Forget(FadeRoutine(state, engine::Handle<engine::CanvasGroup>(&group),
                               ChooseRunner(runner), mode, options, std::move(callback)),
                   "UIUtils");
    return routine;
}

UiRoutine UIUtils::Flash(engine::CanvasGroup& group, engine::Component* runner, float initialDelay,
                         float flashDelay, float duration, Callback callback) {
    // Must come before the slot is overwritten, which drops the handle through which the old flash
    // is reached.
    CurrentFlashSlot().Stop();
    auto state = std::make_shared<detail::UiRoutineState>();
    UiRoutine routine(state);
    CurrentFlashSlot() = routine;
    engine::Forget(
        FlashRoutine(state, engine::Handle<engine::CanvasGroup>(&group), ChooseRunner(runner),
                     initialDelay, flashDelay, duration, std::move(callback)),
        "UIUtils");
    return routine;
}

UiRoutine UIUtils::CurrentFade() {
    return CurrentFadeSlot();
}

UiRoutine UIUtils::CurrentFlash() {
    return CurrentFlashSlot();
}

}  // namespace trelk
