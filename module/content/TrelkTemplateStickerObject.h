#pragma once
// A ready-made object from the asset catalogue, named in its record by the template's key. Its
// object template brings whatever colliders it needs; it has no layer of its own. It always has
// a record: an empty one from creation until the generator or the placement code gives it its
// own.

#include "module/content/TrelkObject.h"

namespace trelk {

class TrelkTemplateStickerObject final : public TrelkObject {
public:
    TrelkTemplateStickerObject();

    // The record as a template sticker; null when it is of another kind.
    [[nodiscard]] TemplateSticker* TemplateStickerContent() const;

    engine::Task<void> Serialize() override;

protected:
    void UpdateBoxCollider() override {}
    [[nodiscard]] float GetMinBoxColliderHeight() const override { return 0.0f; }
};

}  // namespace trelk
