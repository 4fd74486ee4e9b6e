#pragma once
// The button of one template in the free-placement panel: a click plays the placement sound and
// places the template where the focal target points; the placed object gets the optional effect
// as a child and joins the trelk through the creation tools. An object whose template lacks the
// template-sticker component stays in the scene but is not part of the trelk (an error line).
//
// A button component, usually made from a button template in the asset catalogue (see
// CreationComponents.h) and injected by the panel that makes it.

#include "engine/async/Task.h"
#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"
#include "module/ui/ViewGraphInitializer.h"

#include <memory>

namespace engine {
class AssetCache;
class GameObject;
}  // namespace engine

namespace trelk {

class ARContentPlacement;
class ICreationToolsManager;
class SoundManager;

class GenericTemplatePlacementButton final : public BaseButtonBehaviour,
                                             public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

    // Scene (template) data.
    AssetReference contentAssetRef;
    // Empty for none.
    AssetReference placementParticleEffectTemplate;
    engine::Vector3 placementParticleEffectOffset = engine::Vector3::Zero();
    bool canPlayPlacementSfx = true;

    // True from a click until its placement has ended.
    [[nodiscard]] bool IsPlacing() const { return _placing > 0; }

protected:
    void HandleButtonClick() override;

private:
    engine::Task<void> PlaceAsync();

    ARContentPlacement* _contentPlacement = nullptr;
    SoundManager* _soundManager = nullptr;
    ICreationToolsManager* _creationToolsManager = nullptr;
    engine::AssetCache* _cache = nullptr;
    int _placing = 0;
};

}  // namespace trelk
