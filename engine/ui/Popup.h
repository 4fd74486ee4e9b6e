#pragma once
// A view shown over the screens by name through the PopupManager. Its name (the view's name) is
// its key in the popup database. Buttons registered as close buttons hide it when clicked, after
// the button's earlier listeners (a popup's own answer handlers) have run.

#include "engine/base/Connection.h"
#include "engine/ui/View.h"

#include <string>
#include <vector>

namespace engine {

class Popup : public View {
public:
    [[nodiscard]] const std::string& GetPopupName() const { return ViewName(); }
    void AddCloseButton(Button& button);

private:
    std::vector<Connection> _closeButtons;  // released with the popup
};

}  // namespace engine
