#pragma once
// Loads a UI flow graph (a JSON asset of the catalogue, see engine/ui/FlowGraph.h) and gives it
// to a new flow-graph controller named "GraphController - <ControllerName>", which plays it. The
// settings are scene data; the controller belongs to the scene (it dies with it) unless Cleanup
// destroys it first.
//
// A missing or invalid key does nothing. A load that fails (no catalogue, unknown key, not JSON)
// leaves the controller inactive with an error line; a graph the controller refuses is logged and
// the controller is still activated. The controller keeps its own copy of the graph, so the asset
// is released as soon as its load completes. The state of a load is shared with the task running
// it, so an initializer destroyed (or cleaned up) mid-load is safe: the late result is released.
// A load goes back to the catalogue that started it, found through the load, so the initializer
// may outlive that catalogue.

#include "engine/async/Task.h"
#include "engine/scene/Handle.h"
#include "engine/ui/FlowGraphController.h"

#include <memory>
#include <string>

namespace engine {
class AssetCatalog;
class Transform;
}  // namespace engine

namespace trelk {

// The catalogue key of an asset, as scene data holds it.
struct AssetReference {
    std::string Key;

    // Set, and a usable key: no spaces, control characters, '[' or ']'.
    [[nodiscard]] bool RuntimeKeyIsValid() const;
};

class ViewGraphInitializer {
public:
    AssetReference GraphReference;
    std::string ControllerName;
    // Places the controller under the parent given to InitGraph.
    bool AddToSelf = false;

    ViewGraphInitializer();
    ViewGraphInitializer(const ViewGraphInitializer&) = delete;
    ViewGraphInitializer& operator=(const ViewGraphInitializer&) = delete;
    ~ViewGraphInitializer();

    // Empty before InitGraph made one, and after it was destroyed.
    [[nodiscard]] engine::Handle<engine::FlowGraphController> Controller() const;

    // Starts InitGraphAsync without waiting.
    void InitGraph(engine::AssetCatalog* catalog, engine::Transform* parent);
    // Completes when the controller has its graph (or the load has failed). `catalog` may be null
    // (the load then fails); destroying it mid-load fails the load.
    [[nodiscard]] engine::Task<void> InitGraphAsync(engine::AssetCatalog* catalog,
                                                    engine::Transform* parent);
    // Releases a graph still loading and starts a release pass of unused assets (when a
    // reference is set), and destroys the controller's object (when there is one).
    void Cleanup();

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace trelk
