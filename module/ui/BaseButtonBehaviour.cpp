#include "module/ui/BaseButtonBehaviour.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/UiImage.h"

namespace trelk {

BaseButtonBehaviour::BaseButtonBehaviour() {
    _baseButton = GetGameObject().GetComponent<engine::Button>();
    if (!_baseButton) {
        _baseButton = GetGameObject().AddComponent<engine::Button>();
    }
    _baseImage = GetGameObject().GetComponent<engine::UiImage>();
    if (engine::Button* button = _baseButton.Get()) {
        // The listener goes with this component, so `this` never outlives it.
        _clickListener = button->onClick.Subscribe([this] { HandleButtonClick(); });
    }
}

BaseButtonBehaviour::~BaseButtonBehaviour() = default;

}  // namespace trelk
