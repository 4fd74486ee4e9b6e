#pragma once
// A tool-bar button that sends one view-graph event when clicked (the sticker menu's and the text
// input's buttons): the flow graph decides what it opens. A scene component; main thread.

#include "module/core/TrelkConstants.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <optional>

namespace trelk {

class ViewGraphEventButton final : public BaseButtonBehaviour {
public:
    // Nothing is sent until an event is set.
    void SetEvent(ViewGraphEvent event) { _event = event; }

protected:
    void HandleButtonClick() override;

private:
    std::optional<ViewGraphEvent> _event;
};

}  // namespace trelk
