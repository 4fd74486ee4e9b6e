#pragma once
// The free-placement view's panel of template buttons, built from a data asset listing the
// button templates: each button is made under `contentRoot` at `buttonSize`, in the list's order,
// while a loading indicator shows. Unloading destroys the buttons and gives their templates and
// the list back to the catalogue, so the panel holds nothing while it is not shown.
//
// A component; the asset cache comes from the scene's context, whose resolver also injects the
// buttons it makes. Main thread.

#include "engine/async/Task.h"
#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/CanvasGroup.h"
#include "module/creation/AssetReferenceDataHolder.h"

#include <memory>
#include <optional>

namespace engine {
class AssetCache;
class GameObject;
class Resolver;
}  // namespace engine

namespace trelk {

class DynamicTemplateButtonsLoader final : public engine::Component, public engine::IInjectable {
public:
    static constexpr float LoadingFadeDuration = 0.5f;

    void Inject(engine::Resolver& resolver) override;

    // Scene data.
    AssetReference templateButtonsDataRef;
    engine::Vector2 buttonSize{350.0f, 350.0f};
    engine::Handle<engine::GameObject> contentRoot;
    engine::Handle<engine::CanvasGroup> loadingContainer;

    // Ignored once loaded (or while loading).
    void LoadDynamicContentButtons();
    // Ignored unless loaded.
    void UnloadContent();

    [[nodiscard]] bool HasLoaded() const { return _hasLoaded; }
    [[nodiscard]] bool IsLoading() const { return _loading; }
    // The list as last loaded; empty before.
    [[nodiscard]] const std::optional<AssetReferenceDataHolder>& DataHolder() const {
        return _dataHolder;
    }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Task<void> LoadAsync();
    // Gives the list and the button templates back to the cache (instances made for them go).
    void ReleaseReferences();

    engine::AssetCache* _cache = nullptr;
    engine::Resolver* _resolver = nullptr;
    std::optional<AssetReferenceDataHolder> _dataHolder;
    bool _hasLoaded = false;
    bool _loading = false;
};

}  // namespace trelk
