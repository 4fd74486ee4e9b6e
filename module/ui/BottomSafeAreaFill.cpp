/*
 * Pulls the safe area from a replaceable source and turns it into anchors, remembering the last
 * area applied so that an unchanged one costs no layout work. Enabling the component and giving it
 * a new source both lead to Refresh.
 */
#include "module/ui/BottomSafeAreaFill.h"

#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/SafeArea.h"

namespace trelk {

namespace {
const engine::Logger BottomSafeAreaFillLog("BottomSafeAreaFill");
}

void BottomSafeAreaFill::Inject(engine::Resolver& resolver) {
    if (INativeAPIManager* host = resolver.TryResolve<INativeAPIManager>()) {
        SetSafeAreaSource([host] { return host->GetSafeArea(); });
    }
}

void BottomSafeAreaFill::SetSafeAreaSource(SafeAreaSource source) {
    _source = std::move(source);
    // A source given while inactive is only stored; OnEnable applies it later.
    if (IsActiveAndEnabled()) {
        Refresh();
    }
}

void BottomSafeAreaFill::OnEnable() {
    Refresh();
}

void BottomSafeAreaFill::Refresh() {
    const engine::Rect safeArea = _source ? _source() : EngineSafeArea();
    if (_forceUpdate || !_lastSafeArea || !(*_lastSafeArea == safeArea)) {
        Apply(safeArea);
    }
}

void BottomSafeAreaFill::Apply(const engine::Rect& safeArea) {
    const int screenWidth = engine::Screen::Width();
    const int screenHeight = engine::Screen::Height();
    // Avoids dividing by zero, and returns without recording the area, so the next Refresh tries
    // again.
    if (screenWidth <= 0 || screenHeight <= 0) {
        BottomSafeAreaFillLog.Warning("The screen has no size yet; {} keeps its rectangle", Name());
        return;
    }
    engine::RectTransform& rect = engine::RequireRectTransform(GetGameObject());
    // With both offsets at zero, the anchors alone fix the rectangle.
    rect.SetAnchoredPosition(engine::Vector2(0.0f, 0.0f));
    rect.SetSizeDelta(engine::Vector2(0.0f, 0.0f));
    // On a 1080 by 2400 screen with a safe area at x 0, y 120 and width 1080, the upper anchor
    // becomes (1.0, 0.05).
    rect.SetAnchorMax(
        engine::Vector2((safeArea.x + safeArea.width) / static_cast<float>(screenWidth),
                        safeArea.y / static_cast<float>(screenHeight)));
    _lastSafeArea = safeArea;
}

}  // namespace trelk
