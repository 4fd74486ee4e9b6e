#pragma once
// The base of the module's buttons: the Button on the same object (added when missing) and the
// Image there (null when it has none), both taken when the component is created, with
// HandleButtonClick connected to the button's click. Subclasses only override HandleButtonClick.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Fwd.h"

#include <cstdint>

namespace trelk {

class BaseButtonBehaviour : public engine::Component {
public:
    ~BaseButtonBehaviour() override;

    [[nodiscard]] engine::Button* BaseButton() const { return _baseButton.Get(); }
    // Null when the object has no Image.
    [[nodiscard]] engine::UiImage* BaseImage() const { return _baseImage.Get(); }

protected:
    BaseButtonBehaviour();

    virtual void HandleButtonClick() = 0;

private:
    engine::Handle<engine::Button> _baseButton;
    engine::Handle<engine::UiImage> _baseImage;
    engine::Connection _clickListener;  // released with this component
};

}  // namespace trelk
