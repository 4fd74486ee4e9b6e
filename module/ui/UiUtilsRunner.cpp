#include "module/ui/UiUtilsRunner.h"

#include "engine/scene/GameObject.h"

#include <string>

namespace trelk {

engine::Handle<UiUtilsRunner> UiUtilsRunner::Shared() {
    // Empty again once its world has gone, so a new world gets its own.
    static engine::Handle<UiUtilsRunner> shared;
    if (!shared) {
        engine::Handle<engine::GameObject> object =
            engine::GameObject::Create(std::string(ObjectName));
        engine::Object::DontDestroyOnLoad(object);
        shared = object->AddComponent<UiUtilsRunner>();
    }
    return shared;
}

}  // namespace trelk
