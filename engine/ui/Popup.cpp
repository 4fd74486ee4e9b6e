/*
 * Subscribes Hide to close buttons through a handle that is checked at each click.
 */
#include "engine/ui/Popup.h"

#include "engine/ui/Button.h"

namespace engine {

void Popup::AddCloseButton(Button& button) {
    Handle<Popup> self(this);
    _closeButtons.push_back(button.onClick.Subscribe([self] {
        if (Popup* popup = self.Get()) {
            popup->Hide();
        }
    }));
}

}  // namespace engine
