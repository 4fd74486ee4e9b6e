/*
 * Loads sprites, fonts and object templates through the engine's catalogue and keeps them for
 * later requests. The coroutines switch to the main thread before they touch the shared State, so
 * its maps need no lock. After a catalogue load, the loaders reach State through a weak pointer,
 * because the service may have ended during the wait. A failed sprite or font comes back as null,
 * a failed template as a thrown ContentError. KeepTemplateLoaded must have finished for a key
 * before InstantiateHeldTemplate can use it.
 */
#include "module/content/CatalogContentAssets.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "module/content/ContentError.h"

namespace trelk {
namespace {
const engine::Logger CatalogContentAssetsLog("CatalogContentAssets");

// An instance that arrives after its caller gave up on it is not left in the scene.
engine::Task<void> DestroyOnArrival(engine::AssetOperation<engine::Handle<engine::GameObject>> op) {
    co_await op;
    if (op.Succeeded()) {
        engine::Object::Destroy(op.Result());
    }
}
}  // namespace

// Counts one running operation for as long as it lives (and the service does).
class CatalogContentAssets::Running {
public:
    // The state is held weakly, so a suspended coroutine does not keep it alive after the service
    // has gone. The destructor lowers the count on every way out, exceptions included.
    explicit Running(const std::shared_ptr<State>& state) : _state(state) { ++state->running; }
    ~Running() {
        if (auto state = _state.lock()) {
            --state->running;
        }
    }
    // A copy would lower the count a second time for a single increase.
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    std::weak_ptr<State> _state;
};

CatalogContentAssets::CatalogContentAssets(engine::AssetCatalog& catalog) : _catalog(catalog) {
}

// Fonts need no release here: LoadFont gives its catalogue load back itself and keeps only the
// finished font.
CatalogContentAssets::~CatalogContentAssets() {
    for (auto& [key, operation] : _state->sprites) {
        _catalog.Release(operation);
    }
    for (auto& [key, operation] : _state->templates) {
        _catalog.Release(operation);
    }
}

engine::Task<std::shared_ptr<engine::Sprite>> CatalogContentAssets::LoadSprite(
    std::string address) {
    co_await engine::SwitchToMainThread();
    const Running running(_state);
    engine::AssetOperation<std::shared_ptr<engine::Sprite>> operation;
    // The operation is stored before it is awaited, so a second request for the same address joins
    // the running load instead of starting another.
    if (auto held = _state->sprites.find(address); held != _state->sprites.end()) {
        operation = held->second;
    } else {
        operation = _catalog.LoadAsset<engine::Sprite>(address);
        _state->sprites.emplace(address, operation);
    }
    std::weak_ptr<State> weak = _state;
    co_await operation;
    if (!operation.Succeeded()) {
        // Not kept, so that a later request tries again.
        if (auto state = weak.lock()) {
            // Several callers may wait on one failed load. The first to resume releases and erases
            // it; the next finds no entry, or a newer load under the same address, and the pointer
            // comparison keeps it from releasing that one.
            if (auto held = state->sprites.find(address);
                held != state->sprites.end() &&
                held->second.StatePointer() == operation.StatePointer()) {
                _catalog.Release(operation);
                state->sprites.erase(held);
            }
        }
        co_return nullptr;
    }
    co_return operation.Result();
}

engine::Task<std::shared_ptr<engine::Font>> CatalogContentAssets::LoadFont(std::string key) {
    co_await engine::SwitchToMainThread();
    const Running running(_state);
    // Only finished fonts are stored, so two early requests for one key both load it. The second
    // lookup after the wait lets both end up with the same font.
    if (auto found = _state->fonts.find(key); found != _state->fonts.end()) {
        co_return found->second;
    }
    std::weak_ptr<State> weak = _state;
    auto operation = _catalog.LoadAsset<engine::FontAsset>(key);
    co_await operation;
    // This shared pointer keeps the font asset alive past the Release below, while the font is
    // made from its data.
    std::shared_ptr<engine::FontAsset> asset = operation.Result();
    const std::shared_ptr<State> state = weak.lock();
    if (!state) {
        co_return nullptr;
    }
    _catalog.Release(operation);
    if (!asset) {
        co_return nullptr;
    }
    if (auto found = state->fonts.find(key); found != state->fonts.end()) {
        co_return found->second;  // a load of the same key that finished first
    }
    std::shared_ptr<engine::Font> font;
    try {
        font = engine::Font::LoadFromMemory(asset->SharedData(), asset->Name());
    } catch (const std::exception& error) {
        CatalogContentAssetsLog.Warning("Font {} cannot be used: {}", key, error.what());
        co_return nullptr;
    }
    state->fonts.emplace(key, font);
    co_return font;
}

engine::Task<engine::Handle<engine::GameObject>> CatalogContentAssets::InstantiateTemplate(
    std::string key, engine::InstantiateParameters parameters) {
    co_await engine::SwitchToMainThread();
    const Running running(_state);
    auto operation = _catalog.Instantiate(key, parameters);
    co_await operation;
    if (!operation.Succeeded()) {
        throw ContentError("Object template " + key +
                           " cannot be instantiated: " + operation.Error());
    }
    co_return operation.Result();
}

engine::Task<void> CatalogContentAssets::KeepTemplateLoaded(std::string key) {
    co_await engine::SwitchToMainThread();
    const Running running(_state);
    // A held load is awaited, whether running or done. Only if it failed does control go on to a
    // fresh load.
    if (auto held = _state->templates.find(key); held != _state->templates.end()) {
        auto operation = held->second;
        co_await operation;
        if (operation.Succeeded()) {
            co_return;
        }
    }
    std::weak_ptr<State> weak = _state;
    auto operation = _catalog.LoadAsset<engine::ObjectTemplate>(key);
    // A failed entry may still be under this key; emplace would leave it there, while
    // insert_or_assign replaces it.
    _state->templates.insert_or_assign(key, operation);
    co_await operation;
    if (!operation.Succeeded()) {
        if (auto state = weak.lock()) {
            _catalog.Release(operation);
            state->templates.erase(key);
        }
        throw ContentError("Object template " + key + " cannot be loaded: " + operation.Error());
    }
}

// Works without waiting, so the template must already be held and loaded; a load still running is
// refused like a missing one.
engine::Handle<engine::GameObject> CatalogContentAssets::InstantiateHeldTemplate(
    const std::string& key) {
    const auto held = _state->templates.find(key);
    if (held == _state->templates.end() || !held->second.Succeeded()) {
        throw ContentError("Object template " + key +
                           " is not loaded: make a content system first");
    }
    auto operation = _catalog.Instantiate(key, {});
    // This method cannot wait for a late instance, so it reports failure and leaves the operation
    // to DestroyOnArrival, which removes the object if it still comes.
    if (!operation.IsDone()) {
        engine::Forget(DestroyOnArrival(operation), "CatalogContentAssets");
        throw ContentError("Object template " + key + " is not ready to instantiate");
    }
    if (!operation.Succeeded()) {
        throw ContentError("Object template " + key +
                           " cannot be instantiated: " + operation.Error());
    }
    return operation.Result();
}

// The result is a token: the load is released when its last copy goes. It is returned without
// waiting, so a token does not show that the template has loaded. The deleter owns the operation
// and uses nothing of this service, so the token may outlive it.
std::shared_ptr<void> CatalogContentAssets::HoldTemplate(const std::string& key) {
    auto operation =
        std::make_shared<engine::AssetOperation<std::shared_ptr<engine::ObjectTemplate>>>(
            _catalog.LoadAsset<engine::ObjectTemplate>(key));
    // Given back to the catalogue that started it, which may have ended by then.
    return std::shared_ptr<void>(
        operation.get(), [operation](void*) { engine::AssetCatalog::ReleaseToOrigin(*operation); });
}

}  // namespace trelk
