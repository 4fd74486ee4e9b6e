/*
 * Gives the object an empty template record at construction, so Content() can be cast from the
 * start, and on Serialize stores the transform on the main thread if the object still exists.
 */
#include "module/content/TrelkTemplateStickerObject.h"

#include "engine/async/Awaitables.h"

namespace trelk {

TrelkTemplateStickerObject::TrelkTemplateStickerObject() {
    Initialize(std::make_shared<TemplateSticker>());
}

TemplateSticker* TrelkTemplateStickerObject::TemplateStickerContent() const {
    return dynamic_cast<TemplateSticker*>(Content());
}

engine::Task<void> TrelkTemplateStickerObject::Serialize() {
    engine::Handle<TrelkTemplateStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    SerializeStickerTransform();
}

}  // namespace trelk
