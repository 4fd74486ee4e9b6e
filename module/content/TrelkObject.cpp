/*
 * Keeps a content object's record and its live scene state in step: the transform is copied into
 * the record, and the record's layer sets the collider's depth.
 */
#include "module/content/TrelkObject.h"

#include "engine/di/Resolver.h"
#include "engine/scene/Transform.h"
#include "module/core/CameraManager.h"

namespace trelk {

void TrelkObject::Initialize(std::shared_ptr<StickerContent> content) {
    _content = std::move(content);
}

void TrelkObject::Inject(engine::Resolver& resolver) {
    Construct(resolver.TryResolve<CameraManager>());
}

void TrelkObject::SerializeStickerTransform() {
    if (!_content) {
        return;
    }
    const engine::Transform& t = GetTransform();
    _content->StickerTransform =
        trelk::StickerTransform{t.LocalPosition(), t.LocalRotation(), t.LocalScale()};
}

void TrelkObject::UpdateBoxColliderHeight() {
    engine::BoxCollider* collider = _ourCollider.Get();
    if (collider == nullptr) {
        return;
    }
    const float minimum = GetMinBoxColliderHeight();
    const int order = _content ? _content->OrderInLayer : 0;
    engine::Vector3 size = collider->Size();
    // Higher layers get deeper colliders. With a minimum of 0.1, layers -1 and 0 give 0.1 and
    // layer 3 gives 0.1 + 0.1 * 3 = 0.4.
    size.z = order <= 0 ? minimum : minimum + minimum * static_cast<float>(order);
    collider->SetSize(size);
}

}  // namespace trelk
