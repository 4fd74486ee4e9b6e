/*
 * Maps names to popup handles and decides when a queued popup may appear. The hide listeners
 * attached in AddPopup and the per-frame Update both lead to Pump, which shows queued names while
 * nothing is visible. Show bypasses the queue. Because the map holds handles, lookups and loops
 * check that a popup still exists.
 */
#include "engine/ui/PopupManager.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Popup.h"

namespace engine {

namespace {
const Logger PopupLog("PopupManager");
}

void PopupManager::Awake() {
    for (const Handle<Popup>& popup : GetGameObject().GetComponentsInChildren<Popup>(true)) {
        AddPopup(*popup);
    }
}

void PopupManager::Update() {
    Pump();
}

void PopupManager::OnDestroy() {
    _popups.clear();  // releases the listeners
    _queue.clear();
}

void PopupManager::AddPopup(Popup& popup) {
    const std::string name = popup.GetPopupName();
    auto existing = _popups.find(name);
    if (existing != _popups.end()) {
        // Adding the same popup again changes nothing, so it never gets a second listener here.
        if (existing->second.popup.Get() == &popup) {
            return;
        }
        PopupLog.Warning("A second popup named '{}' replaces the first", name);
        RemovePopup(name);
    }
    Handle<PopupManager> self(this);
    Connection listener = popup.onHideFinished.Subscribe([self] {
        if (PopupManager* manager = self.Get()) {
            manager->Pump();
        }
    });
    _popups[name] = Entry{Handle<Popup>(&popup), std::move(listener)};
}

void PopupManager::RemovePopup(const std::string& name) {
    auto it = _popups.find(name);
    if (it == _popups.end()) {
        return;
    }
    _popups.erase(it);  // releases its listener
}

Handle<Popup> PopupManager::GetPopup(const std::string& name) const {
    const auto it = _popups.find(name);
    return it != _popups.end() ? it->second.popup : Handle<Popup>();
}

std::vector<std::string> PopupManager::PopupNames() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : _popups) {
        if (entry.popup) {
            names.push_back(name);
        }
    }
    return names;
}

Handle<Popup> PopupManager::Show(const std::string& name, bool instant) {
    Handle<Popup> popup = GetPopup(name);
    // An entry whose popup no longer exists ends up here too, just like an unknown name.
    if (!popup) {
        PopupLog.Error("No popup named '{}' in the popup database", name);
        return {};
    }
    popup->GetTransform().SetAsLastSibling();
    // Read before Show changes the state; a popup that was already visible comes to the front
    // without raising the event.
    const bool wasVisible = popup->IsVisible();
    popup->Show(instant);
    if (!wasVisible) {
        onPopupShown.Raise(name);
    }
    return popup;
}

Handle<Popup> PopupManager::Enqueue(const std::string& name) {
    Handle<Popup> popup = GetPopup(name);
    if (!popup) {
        PopupLog.Error("No popup named '{}' in the popup database", name);
        return {};
    }
    // A waiting queue also holds back newcomers, so they cannot overtake earlier names. The
    // returned handle does not tell whether the popup was shown or queued.
    if (IsAnyPopupVisible() || !_queue.empty()) {
        _queue.push_back(name);
        return popup;
    }
    return Show(name);
}

bool PopupManager::IsAnyPopupVisible() const {
    for (const auto& [name, entry] : _popups) {
        // Every state but Hidden counts, so a popup that is still hiding keeps the queue waiting.
        if (entry.popup && entry.popup->State() != ViewState::Hidden) {
            return true;
        }
    }
    return false;
}

std::vector<Popup*> PopupManager::VisiblePopups() const {
    std::vector<Popup*> visible;
    for (const auto& [name, entry] : _popups) {
        if (entry.popup && entry.popup->State() != ViewState::Hidden) {
            visible.push_back(entry.popup.Get());
        }
    }
    return visible;
}

void PopupManager::HideAll(bool instant) {
    // The list is taken beforehand, so a queued popup that appears during the loop is not hidden
    // with the rest.
    for (Popup* popup : VisiblePopups()) {
        popup->Hide(instant);
    }
}

void PopupManager::Pump() {
    // Show can run listeners that hide a popup and call back into Pump; the outer loop then
    // carries on with the queue.
    if (_pumping) {
        return;
    }
    _pumping = true;
    while (!_queue.empty() && !IsAnyPopupVisible()) {
        // Copied because pop_front destroys the string in the queue. If the name is unknown, Show
        // logs it and the loop tries the next one.
        const std::string next = _queue.front();
        _queue.pop_front();
        Show(next);
    }
    _pumping = false;
}

}  // namespace engine
