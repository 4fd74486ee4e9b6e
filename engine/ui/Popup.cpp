#include "engine/ui/Popup.h"

#include "engine/ui/Button.h"

namespace engine {

void Popup::AddCloseButton(Button& button) {
    Handle<Popup> self(this);
    button.onClick.AddListener([self] {
        if (Popup* popup = self.Get()) {
            popup->Hide();
        }
    });
}

}  // namespace engine
