/*
 * Stands in for the creation tools manager: each call is only appended to lists, in call order,
 * and nothing is placed or deleted, so a test reads the lists afterwards.
 */
#pragma once
// What the creation-tool tests share: a creation tools manager that records what it is asked.

#include "engine/render/Texture2D.h"
#include "module/content/TrelkObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/creation/ICreationToolsManager.h"

#include <memory>
#include <vector>

namespace trelk::testing {

class RecordingCreationTools final : public ICreationToolsManager {
public:
    struct AddedImage {
        std::shared_ptr<engine::Texture2D> texture;
        HitData hitData;
    };

    void AddUserImageToTrelkContentSystem(std::shared_ptr<engine::Texture2D> texture,
                                          const HitData& hitData) override {
        // The entry shares ownership of the texture, so it stays alive for the test to inspect.
        images.push_back({std::move(texture), hitData});
    }
    void AddTemplateStickerToTrelkContentSystem(TrelkTemplateStickerObject& sticker) override {
        templates.emplace_back(&sticker);
    }
    void DeleteTrelkObject(TrelkObject& object, bool deleteInstant) override {
        // Filled together with deletedInstantly: the same index in both lists describes one call.
        deleted.emplace_back(&object);
        deletedInstantly.push_back(deleteInstant);
    }

    std::vector<AddedImage> images;
    std::vector<engine::Handle<TrelkTemplateStickerObject>> templates;
    std::vector<engine::Handle<TrelkObject>> deleted;
    std::vector<bool> deletedInstantly;
};

}  // namespace trelk::testing
