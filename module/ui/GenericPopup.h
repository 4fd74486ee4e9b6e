#pragma once
// The base of the module's two-answer popups: a message text, a positive and a negative button,
// and the event bus for subclasses. The popup is an engine::Popup, so the popup database shows
// it by its name; both buttons close it after the answer handler has run (closing is the
// framework's job). Subclasses override OnPositiveAction and OnNegativeAction; the base versions
// do nothing.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/Text.h"

#include <cstdint>
#include <string>

namespace trelk {

class GenericPopup : public engine::Popup, public engine::IInjectable {
public:
    ~GenericPopup() override;

    // Connects the buttons' clicks to the answers (and makes them close the popup). Either button
    // may be null; a popup connects its buttons once (std::logic_error on a second call).
    void SetElements(engine::Text* message, engine::Button* positiveButton,
                     engine::Button* negativeButton);
    // Takes the event bus.
    void Inject(engine::Resolver& resolver) override;

    // Puts the text into the message element (ignored, with a warning, without one).
    void SetErrorMessage(const std::string& text);

    [[nodiscard]] engine::Text* MessageText() const { return _message.Get(); }
    [[nodiscard]] engine::Button* PositiveButton() const { return _positiveButton.Get(); }
    [[nodiscard]] engine::Button* NegativeButton() const { return _negativeButton.Get(); }

protected:
    GenericPopup() = default;

    virtual void OnPositiveAction() {}
    virtual void OnNegativeAction() {}

    // Null until the popup has been injected.
    [[nodiscard]] engine::SignalBus* SignalBus() const { return _signalBus; }

private:
    engine::Handle<engine::Text> _message;
    engine::Handle<engine::Button> _positiveButton;
    engine::Handle<engine::Button> _negativeButton;
    engine::Connection _positiveListener;
    engine::Connection _negativeListener;
    bool _connected = false;
    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace trelk
