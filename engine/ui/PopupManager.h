#pragma once
// The popup database of a scene: popups by name, shown at once or queued. A queued popup waits
// while any popup is showing or shown and appears when the last one has finished hiding, in the
// order queued. Showing a popup brings it in front of its siblings.
//
// At Awake it takes every Popup below its own object (inactive ones included); others are added
// with AddPopup. A later popup with a name already taken replaces the earlier one, with a warning.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Fwd.h"
#include "engine/ui/UiEvent.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace engine {

class PopupManager final : public Component {
public:
    // Raised with the popup's name each time a popup starts to show.
    UiEvent<const std::string&> onPopupShown;

    void AddPopup(Popup& popup);
    void RemovePopup(const std::string& name);
    // Empty when there is no popup of that name.
    [[nodiscard]] Handle<Popup> GetPopup(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> PopupNames() const;

    // Shows the popup now, whatever else is on screen. An unknown name is logged as an error
    // and gives an empty handle.
    Handle<Popup> Show(const std::string& name, bool instant = false);
    // Shows the popup now when no popup is on screen, otherwise queues it.
    Handle<Popup> Enqueue(const std::string& name);
    void ClearQueue() { _queue.clear(); }
    [[nodiscard]] const std::deque<std::string>& QueuedPopups() const { return _queue; }

    [[nodiscard]] bool IsAnyPopupVisible() const;
    [[nodiscard]] std::vector<Popup*> VisiblePopups() const;
    void HideAll(bool instant = false);

protected:
    void Awake() override;
    // Also pumps the queue every frame, in case a popup was hidden by deactivating its object.
    void Update() override;
    void OnDestroy() override;

private:
    struct Entry {
        Handle<Popup> popup;
        Connection listener;  // to the popup's onHideFinished
    };
    void Pump();

    std::map<std::string, Entry> _popups;
    std::deque<std::string> _queue;
    bool _pumping = false;
};

}  // namespace engine
