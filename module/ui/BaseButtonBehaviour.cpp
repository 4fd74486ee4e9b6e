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
        // The listener goes with this component (destructor), so `this` never outlives it.
        _clickListener = button->onClick.AddListener([this] { HandleButtonClick(); });
    }
}

BaseButtonBehaviour::~BaseButtonBehaviour() {
    if (engine::Button* button = _baseButton.Get()) {
        button->onClick.RemoveListener(_clickListener);
    }
}

}  // namespace trelk
