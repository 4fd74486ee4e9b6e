#pragma once
// Stretches a UI rectangle over the strip of the screen below the safe area (the bar behind a
// phone's gesture area), so that a background can fill it. When enabled, and when asked again
// (Refresh), it compares the screen's safe area with the last one applied; if it changed, or an
// update is forced, it zeroes the rectangle's anchored position and size offset and puts its
// upper anchor at ((safe x + safe width) / screen width, safe y / screen height).
//
// The safe area comes from the host bridge once the scene wires the component; until then, and
// without a host bridge, from the engine (the whole screen).

#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"

#include <functional>
#include <optional>

namespace trelk {

class BottomSafeAreaFill final : public engine::Component, public engine::IInjectable {
public:
    // Screen pixels, origin bottom-left.
    using SafeAreaSource = std::function<engine::Rect()>;

    // Takes INativeAPIManager's safe area when one is bound, and applies it.
    void Inject(engine::Resolver& resolver) override;
    void SetSafeAreaSource(SafeAreaSource source);

    [[nodiscard]] bool ForceUpdate() const { return _forceUpdate; }
    void SetForceUpdate(bool value) { _forceUpdate = value; }
    // Empty until an area has been applied.
    [[nodiscard]] const std::optional<engine::Rect>& LastSafeArea() const { return _lastSafeArea; }

    // Applies the current safe area if it changed (or `forceUpdate` is set).
    void Refresh();

protected:
    void OnEnable() override;

private:
    void Apply(const engine::Rect& safeArea);

    SafeAreaSource _source;
    bool _forceUpdate = false;
    std::optional<engine::Rect> _lastSafeArea;
};

}  // namespace trelk
