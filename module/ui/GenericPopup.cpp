#include "module/ui/GenericPopup.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"

#include <stdexcept>

namespace trelk {

namespace {
const engine::Logger GenericPopupLog("GenericPopup");
}

GenericPopup::~GenericPopup() = default;

void GenericPopup::SetElements(engine::Text* message, engine::Button* positiveButton,
                               engine::Button* negativeButton) {
    if (_connected) {
        throw std::logic_error("GenericPopup " + Name() + ": the buttons are already connected");
    }
    _connected = true;
    _message = message;
    _positiveButton = positiveButton;
    _negativeButton = negativeButton;
    // The answer listeners come before the close listeners, so each answer runs before the
    // popup starts to hide. They go with this popup, so `this` never dangles.
    if (positiveButton != nullptr) {
        _positiveListener = positiveButton->onClick.Subscribe([this] { OnPositiveAction(); });
        AddCloseButton(*positiveButton);
    }
    if (negativeButton != nullptr) {
        _negativeListener = negativeButton->onClick.Subscribe([this] { OnNegativeAction(); });
        AddCloseButton(*negativeButton);
    }
}

void GenericPopup::Inject(engine::Resolver& resolver) {
    _signalBus = &resolver.Resolve<engine::SignalBus>();
}

void GenericPopup::SetErrorMessage(const std::string& text) {
    if (engine::Text* message = _message.Get()) {
        message->SetText(text);
        return;
    }
    GenericPopupLog.Warning("{} has no message element", Name());
}

}  // namespace trelk
