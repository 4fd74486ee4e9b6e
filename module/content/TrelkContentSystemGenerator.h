#pragma once
// The only maker of content systems and content objects. Objects of the four templates pass
// through the scene's service container (their components get their collaborators); template
// objects come straight from the catalogue. The four templates load when the scene is wired and
// stay loaded, so that the synchronous Add operations (which need an existing content system)
// build at once. The Add operations never throw: one that cannot be done logs an error naming
// the object and gives an empty handle. One per AR scene; it holds no trelk state.
//
// Records from elsewhere: an absent (null) list counts as an empty one, with a warning naming
// it. A record that names a sprite, font or photo that cannot be loaded gives an object without
// that asset. A template object that cannot be made fails Recreate with ContentError naming its
// key; the objects made before it stay in the content system.

#include "engine/di/Lifecycle.h"
#include "engine/di/Resolver.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/core/Settings.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Transform;
}

namespace trelk {

class IContentAssets;
class TrelkObject;

class TrelkContentSystemGenerator final : public ITrelkContentSystemGenerator,
                                          public engine::IInitializable,
                                          public engine::IDisposable {
public:
    // `container` gives the objects their collaborators; all three must outlive the generator.
    TrelkContentSystemGenerator(const TrelkContentSystemGeneratorSettings& settings,
                                IContentAssets& assets, engine::Resolver& container);

    // Starts loading the four templates, so that they are held before anything can ask to add.
    void Initialize() override;
    void Dispose() override {}

    engine::Task<engine::Handle<TrelkContentSystem>> GenerateNewSystem() override;
    engine::Task<engine::Handle<TrelkContentSystem>> Recreate(
        engine::Handle<TrelkContentSystem> system, std::shared_ptr<TrelkData> data) override;

    engine::Handle<TrelkTextStickerObject> AddText(TrelkContentSystem& system,
                                                   const std::string& text,
                                                   const HitData& hit) override;
    engine::Handle<TrelkStickerSpriteStickerObject> AddSpriteSticker(
        TrelkContentSystem& system, const std::string& stickerAddress, const HitData& hit) override;
    engine::Handle<TrelkStickerImportedImageStickerObject> AddImportedImage(
        TrelkContentSystem& system, const std::shared_ptr<engine::Texture2D>& texture,
        const HitData& hit) override;
    engine::Handle<TrelkTemplateStickerObject> AddTemplateSticker(
        TrelkContentSystem& system, TrelkTemplateStickerObject& templateSticker) override;

    // Loads and keeps the four templates: started when the scene is wired; GenerateNewSystem and
    // Recreate wait for it, and the creation flow makes its content system with GenerateNewSystem
    // before it adds anything.
    [[nodiscard]] engine::Task<void> LoadTemplates();
    [[nodiscard]] bool TemplatesLoaded() const { return _templatesLoaded; }

    // One object from an optional record (a new empty one when null), not yet in a content
    // system; the object holds that very record. Throws ContentError when the template is not
    // loaded or lacks the component.
    engine::Handle<TrelkStickerSpriteStickerObject> GenerateSpriteStickerObject(
        std::shared_ptr<SpriteSticker> record = nullptr);
    engine::Handle<TrelkTextStickerObject> GenerateTrelkTextStickerObject(
        std::shared_ptr<TextSticker> record = nullptr);
    engine::Handle<TrelkStickerImportedImageStickerObject> GenerateUserImportedImageStickerObject(
        std::shared_ptr<ImportedImageSticker> record = nullptr);
    [[nodiscard]] engine::Task<engine::Handle<TrelkTemplateStickerObject>>
    GenerateTemplateStickerObject(std::shared_ptr<TemplateSticker> record);

    // The pose every new text, sticker and photo takes at a hit: at the point, up axis turned
    // onto the normal, unscaled, then the local tilt about x forced to 90 degrees.
    static void PlaceAtHit(engine::Transform& transform, const HitData& hit);
    // A stored transform as local values; a zero rotation (a record that lacks one) reads as
    // identity.
    static void ApplyStickerTransform(engine::Transform& transform,
                                      const std::optional<StickerTransform>& stored);

private:
    template <typename T>
    engine::Handle<T> InstantiateThroughContainer(const std::string& key);
    engine::Task<void> LoadTemplatesAtWiring();
    // Runs `make` (which fills the handle as it goes); what it throws is logged naming `what`, any
    // object it made is destroyed, and the result is then empty.
    template <typename T, typename Make>
    engine::Handle<T> AddOrReport(const std::string& what, Make&& make);

    // Holds the distinct templates the record's template objects name, loading them meanwhile.
    std::vector<std::shared_ptr<void>> HoldTemplatesOf(const TrelkData& data);
    engine::Task<void> GenerateStickerObjectsForTrelk(const SharedList<SpriteSticker>& records,
                                                      engine::Handle<TrelkContentSystem> system);
    engine::Task<void> GenerateTextObjectsForTrelk(const SharedList<TextSticker>& records,
                                                   engine::Handle<TrelkContentSystem> system);
    engine::Task<void> GenerateUserImportedImagesForTrelk(
        const SharedList<ImportedImageSticker>& records, engine::Handle<TrelkContentSystem> system);
    engine::Task<void> GenerateTemplateStickersForTrelk(const SharedList<TemplateSticker>& records,
                                                        engine::Handle<TrelkContentSystem> system);

    const TrelkContentSystemGeneratorSettings& _settings;
    IContentAssets& _assets;
    engine::Resolver& _container;
    bool _templatesLoaded = false;
    // Running rebuilds hold a weak reference and stop when the generator has ended.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace trelk
