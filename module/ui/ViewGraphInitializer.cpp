#include "module/ui/ViewGraphInitializer.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/FlowGraph.h"
#include "module/core/TrelkUtils.h"

#include <exception>
#include <optional>

namespace trelk {

namespace {
const engine::Logger ViewGraphInitializerLog("ViewGraphInitializer");
}

bool AssetReference::RuntimeKeyIsValid() const {
    if (Key.empty()) {
        return false;
    }
    for (const char c : Key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

struct ViewGraphInitializer::State {
    using GraphLoad = engine::AssetOperation<std::shared_ptr<engine::JsonAsset>>;

    engine::Handle<engine::FlowGraphController> controller;
    // The load of the latest InitGraph, until it is released.
    std::optional<GraphLoad> load;
    // Set by Cleanup (and the initializer's end): a load finishing later is released at once.
    bool cleanedUp = false;

    // Into the catalogue that started the load, found through the load itself: the initializer
    // belongs to a scene object, which may outlive that catalogue (the app-wide context ends
    // before the scene's objects), and a later InitGraph may have used another catalogue.
    void ReleaseLoad() {
        if (load) {
            engine::AssetCatalog::ReleaseToOrigin(*load);
        }
        load.reset();
    }
    // Whether `candidate` is still the load this state holds; a newer InitGraph released an
    // older one when it started, so only the newest task may give its own back.
    [[nodiscard]] bool Holds(const GraphLoad& candidate) const {
        return load && load->StatePointer() == candidate.StatePointer();
    }
};

namespace {

engine::Task<void> RunInitGraph(std::shared_ptr<ViewGraphInitializer::State> state,
                                AssetReference reference, std::string controllerName,
                                bool addToSelf, engine::AssetCatalog* catalog,
                                engine::Handle<engine::Transform> parent) {
    co_await engine::SwitchToMainThread();
    if (!reference.RuntimeKeyIsValid()) {
        co_return;
    }
    engine::Transform* under = addToSelf ? parent.Get() : nullptr;
    engine::Handle<engine::FlowGraphController> controller =
        engine::FlowGraphController::Create(controllerName, under);
    if (!controller) {
        ViewGraphInitializerLog.Error("Could not create the graph controller {}", controllerName);
        co_return;
    }
    controller->SetControllerName(controllerName);
    state->controller = controller;
    state->cleanedUp = false;
    if (catalog == nullptr) {
        ViewGraphInitializerLog.Error("No asset catalogue to load the graph {}", reference.Key);
        co_return;
    }
    state->ReleaseLoad();
    state->load = catalog->LoadAsset<engine::JsonAsset>(reference.Key);
    const ViewGraphInitializer::State::GraphLoad load = *state->load;
    co_await load;
    if (load.ErrorKind() == engine::AssetErrorKind::Closed) {
        if (state->Holds(load)) {
            state->load.reset();  // the catalogue is gone; there is nothing to give back
        }
        co_return;
    }
    if (state->cleanedUp) {
        if (state->Holds(load)) {
            state->ReleaseLoad();
        }
        co_return;
    }
    // The controller keeps its own copy of the graph, so the asset goes back to the catalogue
    // at once: nothing is left to release later, when the catalogue may be gone.
    const std::shared_ptr<engine::JsonAsset> asset = load.Succeeded() ? load.Result() : nullptr;
    const std::string error = load.Error();
    if (state->Holds(load)) {
        state->ReleaseLoad();
    }
    if (!asset) {
        ViewGraphInitializerLog.Error("Could not load the graph {}: {}", reference.Key, error);
        co_return;
    }
    engine::FlowGraphController* target = controller.Get();
    if (target == nullptr) {
        co_return;  // its scene went away during the load
    }
    try {
        target->SetGraph(engine::FlowGraph::Parse(asset->GetText()));
    } catch (const std::exception& failure) {
        ViewGraphInitializerLog.Error("Could not assign the graph {} to {}: {}", reference.Key,
                                      controllerName, failure.what());
    }
    if (engine::FlowGraphController* live = controller.Get()) {
        live->GetGameObject().SetActive(true);
    }
}

}  // namespace

ViewGraphInitializer::ViewGraphInitializer() : _state(std::make_shared<State>()) {
}

ViewGraphInitializer::~ViewGraphInitializer() {
    // A load still running finds this and releases its result; a finished one is released here.
    _state->cleanedUp = true;
    _state->ReleaseLoad();
}

engine::Handle<engine::FlowGraphController> ViewGraphInitializer::Controller() const {
    return _state->controller;
}

void ViewGraphInitializer::InitGraph(engine::AssetCatalog* catalog, engine::Transform* parent) {
    engine::Forget(InitGraphAsync(catalog, parent), "ViewGraphInitializer");
}

engine::Task<void> ViewGraphInitializer::InitGraphAsync(engine::AssetCatalog* catalog,
                                                        engine::Transform* parent) {
    return RunInitGraph(_state, GraphReference, ControllerName, AddToSelf, catalog,
                        engine::Handle<engine::Transform>(parent));
}

void ViewGraphInitializer::Cleanup() {
    if (!GraphReference.Key.empty()) {
        _state->cleanedUp = true;
        _state->ReleaseLoad();
        TrelkUtils::UnloadAssetsAndCollectGC();
    }
    if (engine::FlowGraphController* controller = _state->controller.Get()) {
        try {
            engine::Object::Destroy(&controller->GetGameObject());
        } catch (const std::exception& error) {
            ViewGraphInitializerLog.Error("Could not destroy the graph controller {}: {}",
                                          ControllerName, error.what());
        }
    }
    _state->controller = {};
}

}  // namespace trelk
