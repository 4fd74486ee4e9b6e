#pragma once
// The free-placement view: while it shows, new planes get no visual and plane detection is on,
// the focal target looks for a surface, and the template buttons appear once the downloadable
// template content is present (checked for a catalogue update, then for the labels being cached,
// and downloaded from the content server when they are not; a panel shows while it runs). When it
// hides, planes are drawn again, detection stops and the planes are hidden, the focal target is
// locked where it was when the view opened, and the buttons are unloaded.
//
// A view component of the creation scene; the session helper and the focal target are optional
// (a scene without them only loads the buttons). Main thread.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiEvent.h"
#include "module/creation/DynamicTemplateButtonsLoader.h"
#include "module/ui/BaseUIView.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class AssetCatalog;
}

namespace trelk {

class ARFocalTarget;
class ArSessionHelper;

class TemplateFreePlacementView final : public BaseUIView, public engine::IInjectable {
public:
    static constexpr float PanelFadeDuration = 0.5f;

    TemplateFreePlacementView();
    ~TemplateFreePlacementView() override;

    void Inject(engine::Resolver& resolver) override;

    // Scene data.
    engine::Handle<DynamicTemplateButtonsLoader> buttonsLoader;
    engine::Handle<engine::CanvasGroup> downloadingContentPanel;
    // Labels (or keys) whose content must be present before the buttons appear.
    std::vector<std::string> contentToDownload;

    // True from the view starting to show until its content check has ended.
    [[nodiscard]] bool IsCheckingContent() const { return _checking; }
    // The focal target's position when the view last started to show.
    [[nodiscard]] engine::Vector3 FocalTargetLockedPos() const { return focalTargetLockedPos; }

private:
    void OnShowStarted();
    void OnHideStarted();
    engine::Task<void> CheckContentAsync();
    void CompleteContentCheck();

    ArSessionHelper* _arSessionHelper = nullptr;
    ARFocalTarget* _focalTarget = nullptr;
    engine::AssetCatalog* _catalog = nullptr;
    // NOLINTNEXTLINE(readability-identifier-naming): the documents' name
    engine::Vector3 focalTargetLockedPos = engine::Vector3::Zero();
    engine::Connection _showListener;
    engine::Connection _hideListener;
    bool _checking = false;
};

}  // namespace trelk
