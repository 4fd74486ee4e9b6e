#pragma once
// The base of every content object of a trelk: a scene component that owns the content record
// describing it, keeps the box collider through which the user selects it, and writes its live
// transform back into the record. The record is shared (the object edits it in place); the
// collider belongs to the object's scene object.
//
// Detached work of content objects (asset loads, bounds updates) checks after every wait that
// the object still exists; a task that outlives its object changes nothing.

#include "engine/di/IInjectable.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "module/records/StickerRecords.h"

#include "engine/async/Task.h"

#include <memory>

namespace trelk {

class CameraManager;

class TrelkObject : public engine::Component, public engine::IInjectable {
public:
    // The selection collider; null until the first bounds update made one.
    [[nodiscard]] engine::BoxCollider* OurCollider() const { return _ourCollider.Get(); }
    void SetOurCollider(engine::BoxCollider* collider) { _ourCollider = collider; }

    // The record that describes this object; null before Initialize.
    [[nodiscard]] StickerContent* Content() const { return _content.get(); }
    [[nodiscard]] const std::shared_ptr<StickerContent>& SharedContent() const { return _content; }
    // The same record seen as `T`; null when it is of another kind (or absent).
    template <class T>
    [[nodiscard]] std::shared_ptr<T> SharedContentAs() const {
        return std::dynamic_pointer_cast<T>(_content);
    }

    // The scene's camera service; null for objects made outside the service container (template
    // objects) or in a scene without one.
    [[nodiscard]] CameraManager* CamManager() const { return _camManager; }
    void Construct(CameraManager* cameraManager) { _camManager = cameraManager; }

    // Stores the record. Overrides call the base first.
    virtual void Initialize(std::shared_ptr<StickerContent> content);
    // Brings the record up to date with the live object.
    [[nodiscard]] virtual engine::Task<void> Serialize() = 0;

    // Takes the camera service when the scene has one.
    void Inject(engine::Resolver& resolver) override;

protected:
    TrelkObject() = default;

    // Sizes the collider to the visible content.
    virtual void UpdateBoxCollider() = 0;
    // Collider depth of the lowest layer, scene units.
    [[nodiscard]] virtual float GetMinBoxColliderHeight() const = 0;

    // The record's StickerTransform becomes a new one from the local position, rotation and
    // scale (relative to the container).
    void SerializeStickerTransform();
    // Depth h for layers up to 0, h * (layer + 1) above, with h = GetMinBoxColliderHeight().
    void UpdateBoxColliderHeight();

private:
    engine::Handle<engine::BoxCollider> _ourCollider;
    std::shared_ptr<StickerContent> _content;
    CameraManager* _camManager = nullptr;
};

}  // namespace trelk
