#pragma once
// The module's popups by name (TrelkConstants::PopupName) through the popup database on screen:
// the first active engine::PopupManager in the active scene or among the objects kept across
// loads, looked up at each call since every scene brings its own. Without a database on screen
// an error line names the popup and the result is empty; a name the database lacks is reported
// by the database itself. Main thread.

#include "engine/scene/Handle.h"
#include "engine/ui/Fwd.h"
#include "module/core/TrelkConstants.h"

namespace trelk {

class ViewShellPopups {
public:
    // Empty when no popup database is on screen.
    [[nodiscard]] static engine::Handle<engine::PopupManager> Database();

    // Shows the popup at once, whatever else is on screen.
    static engine::Handle<engine::Popup> Show(PopupName popup);
    // Shows it at once when no popup is on screen, otherwise adds it to the queue.
    static engine::Handle<engine::Popup> Enqueue(PopupName popup);
    static void ClearQueue();
    // Empty when the database lacks it (or none is on screen).
    [[nodiscard]] static engine::Handle<engine::Popup> Get(PopupName popup);
};

// Sends a view-graph event to every active flow-graph controller. True when one of them moved.
bool SendViewGraphEvent(ViewGraphEvent event);

}  // namespace trelk
