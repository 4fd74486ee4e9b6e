/*
 * Keeps a scene's objects in unordered storage, where each object records its own slot so it can
 * be taken out without a search. Adopt and Release leave the separate list of roots alone.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

Scene::Scene(World& world, std::string name, bool persistent)
    : _world(&world), _name(std::move(name)), _persistent(persistent) {
}

Scene::~Scene() = default;

std::vector<Handle<GameObject>> Scene::GetRootGameObjects() const {
    std::vector<Handle<GameObject>> roots;
    roots.reserve(_roots.size());
    for (Transform* root : _roots) {
        roots.emplace_back(&root->GetGameObject());
    }
    return roots;
}

void Scene::Adopt(std::unique_ptr<GameObject> object) {
    object->_scene = this;
    object->_storageIndex = _objects.size();
    _objects.push_back(std::move(object));
}

std::unique_ptr<GameObject> Scene::Release(GameObject& object) {
    size_t index = object._storageIndex;
    std::unique_ptr<GameObject> released = std::move(_objects[index]);
    // The last object fills the gap: releasing slot 1 of 4 moves slot 3 into it and corrects that
    // object's index.
    if (index + 1 != _objects.size()) {
        _objects[index] = std::move(_objects.back());
        _objects[index]->_storageIndex = index;
    }
    _objects.pop_back();
    return released;
}

}  // namespace engine
