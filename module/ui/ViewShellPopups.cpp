/*
 * Turns a popup name into its text and hands it to the popup manager found in the current world
 * for that call. Show and Enqueue go through RequireDatabase, which logs when there is none, while
 * Get and ClearQueue ask Database directly and stay silent. View-graph events take another path,
 * straight to the flow-graph controllers.
 */
#include "module/ui/ViewShellPopups.h"

#include "engine/base/log.h"
#include "engine/scene/World.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"

#include <string>

namespace trelk {

namespace {

const engine::Logger ViewShellPopupsLog("ViewShellPopups");

engine::Handle<engine::PopupManager> RequireDatabase(PopupName popup) {
    engine::Handle<engine::PopupManager> database = ViewShellPopups::Database();
    if (!database) {
        ViewShellPopupsLog.Error("No popup database is on screen for {}", ToString(popup));
    }
    return database;
}

}  // namespace

engine::Handle<engine::PopupManager> ViewShellPopups::Database() {
    engine::World* world = engine::World::Current();
    // Having no world gives the same empty handle as having no manager, so callers need only one
    // test.
    return world != nullptr ? world->FindObjectOfType<engine::PopupManager>()
                            : engine::Handle<engine::PopupManager>();
}

engine::Handle<engine::Popup> ViewShellPopups::Show(PopupName popup) {
    if (auto database = RequireDatabase(popup)) {
        return database->Show(std::string(ToString(popup)));
    }
    return {};
}

engine::Handle<engine::Popup> ViewShellPopups::Enqueue(PopupName popup) {
    if (auto database = RequireDatabase(popup)) {
        return database->Enqueue(std::string(ToString(popup)));
    }
    return {};
}

void ViewShellPopups::ClearQueue() {
    if (auto database = Database()) {
        database->ClearQueue();
    }
}

// Only a lookup, so a missing database is an ordinary empty answer here.
engine::Handle<engine::Popup> ViewShellPopups::Get(PopupName popup) {
    if (auto database = Database()) {
        return database->GetPopup(std::string(ToString(popup)));
    }
    return {};
}

bool SendViewGraphEvent(ViewGraphEvent event) {
    return engine::FlowGraphController::Broadcast(std::string(ToString(event)));
}

}  // namespace trelk
