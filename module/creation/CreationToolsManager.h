#pragma once
// The one place where the content of the trelk being composed is created, added to and deleted
// from. It makes a new record and content system under each new session anchor, places text and
// sprite stickers where the camera looks at the creation zone, takes photos and template objects
// the buttons made, and deletes what the trash can or the delete-all button gives it. After every
// addition it selects the object (template objects excepted), announces the change
// (TrelkContentSystemContentUpdatedSignal with the object, with null after a deletion) and reports
// the tool to analytics.
//
// It is the creation scene's provider of the active content: the back button's question before
// leaving (IActiveContentQuery), the layering service's source (IActiveContentSystemSource) and
// the buttons' operations (ICreationToolsManager) are all this object. A creation scene service:
// the scene's context owns it; main thread only. The content system itself belongs to the scene.

#include "engine/base/Connection.h"
#include "engine/async/Task.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/core/TrelkSignals.h"
#include "module/creation/ICreationToolsManager.h"
#include "module/records/StickerRecords.h"
#include "module/ui/IActiveContentQuery.h"

#include <string>
#include <string_view>

namespace trelk {

class ArAnalyticsManager;
class CameraManager;
class ITrelkContentSystemGenerator;
class TrelkContentSystem;
class TrelkDataManager;
class TrelkObjectManipulationManager;

class CreationToolsManager final : public ICreationToolsManager,
                                   public IActiveContentSystemSource,
                                   public IActiveContentQuery,
                                   public engine::IInitializable,
                                   public engine::IDisposable {
public:
    // A deletion from the trash can leaves the object this long for its shrink animation.
    static constexpr float DelayedDeleteSeconds = 1.0f;

    CreationToolsManager(engine::SignalBus& signalBus, TrelkDataManager& trelkDataManager,
                         ITrelkContentSystemGenerator& generator, CameraManager& cameraManager,
                         TrelkObjectManipulationManager& manipulationManager,
                         ArAnalyticsManager& analytics);

    void Initialize() override;
    void Dispose() override;

    // Null until the first session anchor's content system has been made.
    [[nodiscard]] TrelkContentSystem* ActiveTrelkContentSystem() const override {
        return _activeTrelkContentSystem.Get();
    }
    [[nodiscard]] int ActiveContentObjectCount() const override;

    // False (and nothing made) when the camera does not look at the creation zone.
    bool AddTextToTrelkContentSystem(const std::string& textToAdd);
    // Nothing made when the camera does not look at the creation zone.
    void AddSpriteStickerToTrelkContentSystem(const std::string& stickerAddress);
    void AddUserImageToTrelkContentSystem(std::shared_ptr<engine::Texture2D> texture,
                                          const HitData& hitData) override;
    void AddTemplateStickerToTrelkContentSystem(TrelkTemplateStickerObject& sticker) override;
    void DeleteTrelkObject(TrelkObject& object, bool deleteInstant) override;
    // The same with an object that may be gone: a warning and nothing else when it is.
    void DeleteTrelkObject(TrelkObject* object, bool deleteInstant);

    // How analytics names a kind of content ("Sticker", "Text", "ImportedImage"; template objects
    // are "AddressablePrefab").
    [[nodiscard]] static std::string_view ContentTypeName(TrelkContentType type);

private:
    void OnSessionAnchorGenerated(const TrelkSignals::Anchors::SessionAnchorGeneratedSignal& signal);
    void OnStickerSelectedFromMenu(
        const TrelkSignals::CreationTools::StickerSelectedFromMenuSignal& signal);
    engine::Task<void> CreateContentSystem(engine::Handle<engine::Transform> anchor);
    // The system to add to; logs and answers null while there is none.
    [[nodiscard]] TrelkContentSystem* RequireSystem(std::string_view what) const;
    void OnTrelkToolUsed(TrelkObject& trelkObject);

    engine::SignalBus& _signalBus;
    TrelkDataManager& _trelkDataManager;
    ITrelkContentSystemGenerator& _generator;
    CameraManager& _cameraManager;
    TrelkObjectManipulationManager& _manipulationManager;
    ArAnalyticsManager& _analytics;
    engine::Handle<TrelkContentSystem> _activeTrelkContentSystem;
    engine::Connection _onSessionAnchor;
    engine::Connection _onStickerSelected;
    // Ends the content-system tasks that outlive the service.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
