/*
 * Runs a container of services: installers register recipes, Build creates the non-lazy services
 * and initialises them, and resolving a type finds or creates the service bound to it, asking the
 * parent chain when the context has no binding of its own. Bindings are addressed by their index,
 * which the type lookup, the stack of unfinished creations and the creation order all share. The
 * state decides what is allowed: binding until the installers have run, creation only after that.
 * Creation order drives initialising and ticking, and its reverse drives disposal, so a service
 * outlives those that needed it while being created.
 */
#include "engine/di/DiContext.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace engine {

namespace {
const Logger& ContextLog() {
    static const Logger log("DiContext");
    return log;
}
}  // namespace

namespace detail {
void ThrowNullFactoryResult(const std::string& typeName) {
    throw DiError("The binding of '" + typeName + "' produced no instance");
}
}  // namespace detail

// Goes through the index because the binding vector may have grown and moved its elements since
// this binding was added.
BindingOptions& BindingOptions::Lazy() {
    _context._bindings[_index].lazy = true;
    return *this;
}

DiContext::DiContext(std::string name, DiContext* parent, FrameLoop* loop)
    : _name(std::move(name)), _parent(parent), _loop(loop) {
    if (_parent != nullptr) {
        _parent->_children.push_back(this);
    }
}

// Services end first, while the parent link is still in place. Children may outlive this context,
// so their parent pointers are cleared; otherwise their own destructors would reach into a dead
// parent.
DiContext::~DiContext() {
    Dispose();
    if (_parent != nullptr) {
        std::erase(_parent->_children, this);
    }
    for (DiContext* child : _children) {
        child->_parent = nullptr;
    }
}

void DiContext::AddInstaller(std::unique_ptr<Installer> installer) {
    if (_state != DiContextState::Installing && !_runningInstallers) {
        throw DiError("Context '" + _name + "' is already built; add installers before Build");
    }
    _installers.push_back(std::move(installer));
}

// Runs the installer at once, without keeping it, whereas AddInstaller stores it until Build. Both
// are also allowed while Build runs its installers, so one installer can pull in another.
void DiContext::Install(Installer& installer) {
    if (_state != DiContextState::Installing && !_runningInstallers) {
        throw DiError("Context '" + _name + "' is already built; install before Build");
    }
    installer.InstallBindings(*this);
}

size_t DiContext::AddBinding(detail::DiBindingRecipe recipe) {
    if (_state != DiContextState::Installing && !_runningInstallers) {
        throw DiError("Cannot bind '" + recipe.name + "': context '" + _name + "' is already built");
    }
    size_t index = _bindings.size();
    // The recipe is moved only after this loop has read its exposed types. A type listed twice for
    // binding 3 still enters 3 once, so more than one index under a type always means separate
    // bindings, which ResolveRaw relies on.
    for (const auto& exposed : recipe.exposed) {
        auto& indices = _byType[exposed.type];
        if (std::find(indices.begin(), indices.end(), index) == indices.end()) {
            indices.push_back(index);
        }
    }
    _bindings.push_back(Binding{std::move(recipe), {}, false, false, false, false});
    return index;
}

void DiContext::Build() {
    if (_state != DiContextState::Installing) {
        throw DiError("Context '" + _name + "' is built once");
    }
    // Both checks throw before the state changes, so a context whose parent was not ready can
    // still be built later.
    if (_parent != nullptr && _parent->_state != DiContextState::Ready) {
        throw DiError("Context '" + _name + "' needs its parent '" + _parent->_name +
                      "' built first");
    }
    _state = DiContextState::Building;
    try {
        _runningInstallers = true;
        // Index walk: an installer may add further installers.
        for (size_t i = 0; i < _installers.size(); ++i) {
            _installers[i]->InstallBindings(*this);
        }
        // From here AddBinding refuses and Instantiate is allowed, which keeps references into the
        // binding vector valid.
        _runningInstallers = false;
        for (size_t i = 0; i < _bindings.size(); ++i) {
            if (!_bindings[i].lazy) {
                // The returned pointer is ignored, so the first exposed type serves as well as
                // another; a binding already created as a dependency returns early.
                Instantiate(i, _bindings[i].recipe.exposed.front().type);
            }
        }
        // Every non-lazy service exists before the first Initialize runs, because Instantiate
        // leaves initialising to this call until the state is Ready.
        InitializeCreated(0);
    } catch (...) {
        _runningInstallers = false;
        // A failed build is final: what was created is disposed and released, the state becomes
        // Disposed, and the exception goes on to the caller.
        EndServices();
        _state = DiContextState::Disposed;
        throw;
    }
    _state = DiContextState::Ready;

    if (_loop == nullptr) {
        _loop = FrameLoop::Current();
    }
    if (_loop != nullptr) {
        _tickHandler = _loop->Add(
            FramePhase::Update, [this] { Tick(); }, TickOrder);
    } else if (std::any_of(_bindings.begin(), _bindings.end(),
                           [](const Binding& b) { return b.instance.tickable != nullptr; })) {
        ContextLog().Warning("Context '{}' has tickable services but no frame loop to tick them",
                             _name);
    }
}

void DiContext::InitializeCreated(size_t fromCreation) {
    // Index walk: an Initialize may create lazy bindings, which are appended and initialised too.
    for (size_t k = fromCreation; k < _creationOrder.size(); ++k) {
        Binding& binding = _bindings[_creationOrder[k]];
        if (binding.initialized) {
            continue;
        }
        binding.initialized = true;  // set first: a failing Initialize still gets its Dispose
        if (binding.instance.initializable != nullptr) {
            binding.instance.initializable->Initialize();
        }
    }
}

namespace {
void* AsExposed(const detail::DiBindingRecipe& recipe, void* object, std::type_index type) {
    for (const auto& exposed : recipe.exposed) {
        if (exposed.type == type) {
            return exposed.cast(object);
        }
    }
    return nullptr;  // not reached: callers pass a type the binding exposes
}
}  // namespace

// Returns the binding's single instance, creating it on first request. The created check comes
// before the state checks, so existing services can still be resolved while the context is being
// disposed.
void* DiContext::Instantiate(size_t index, std::type_index type) {
    // Bindings are closed before anything is created, so this reference stays valid.
    Binding& binding = _bindings[index];
    if (binding.created) {
        return AsExposed(binding.recipe, binding.instance.object, type);
    }
    if (binding.creating) {
        std::string cycle;
        // The report starts at the repeated binding. With A, B and C under creation and C asking
        // for B, it reads 'B' -> 'C' -> 'B' and leaves A out.
        auto from = std::find(_creating.begin(), _creating.end(), index);
        for (auto it = from; it != _creating.end(); ++it) {
            cycle += "'" + _bindings[*it].recipe.name + "' -> ";
        }
        throw DiError("Circular dependency in context '" + _name + "': " + cycle + "'" +
                      binding.recipe.name + "'");
    }
    if (_state == DiContextState::Disposed) {
        throw DiError("'" + binding.recipe.name + "' requested from context '" + _name +
                      "' after it was disposed");
    }
    if (_state == DiContextState::Installing || _runningInstallers) {
        throw DiError("'" + binding.recipe.name + "' requested from context '" + _name +
                      "' while its bindings are still being installed");
    }

    binding.creating = true;
    _creating.push_back(index);
    detail::DiInstance made;
    try {
        made = binding.recipe.create(*this);
    } catch (...) {
        // Undoing the marks lets a later request try again instead of being reported as a cycle.
        _creating.pop_back();
        binding.creating = false;
        throw;
    }
    _creating.pop_back();
    binding.creating = false;
    binding.created = true;
    binding.instance = std::move(made);
    // Recorded only after the recipe returns, so dependencies created inside it come earlier in
    // the order.
    _creationOrder.push_back(index);
    if (_state == DiContextState::Ready) {
        InitializeCreated(_creationOrder.size() - 1);
    }
    return AsExposed(binding.recipe, binding.instance.object, type);
}

// The nearest context that binds the type wins, hiding bindings further up. Several bindings there
// throw even when the request is optional. The instance is created by the context that owns the
// binding, so a parent's service never picks up a child's bindings.
void* DiContext::ResolveRaw(std::type_index type, const std::string& typeName, bool required) {
    for (DiContext* context = this; context != nullptr; context = context->_parent) {
        auto it = context->_byType.find(type);
        if (it == context->_byType.end()) {
            continue;
        }
        if (it->second.size() > 1) {
            throw DiError("Context '" + context->_name + "' has " +
                          std::to_string(it->second.size()) + " bindings of '" + typeName +
                          "'; ask with ResolveAll");
        }
        return context->Instantiate(it->second.front(), type);
    }
    if (!required) {
        return nullptr;
    }
    throw MissingBindingError(
        typeName, "No binding of '" + typeName + "' in " + ChainNames() + CreationPath());
}

// Appends to the output without clearing it: this context's bindings in the order they were added,
// then each parent's. Finding none is not an error.
void DiContext::ResolveAllRaw(std::type_index type, const std::string&, std::vector<void*>& out) {
    for (DiContext* context = this; context != nullptr; context = context->_parent) {
        auto it = context->_byType.find(type);
        if (it == context->_byType.end()) {
            continue;
        }
        // Copied: creating an instance may not add bindings, but keep the walk independent.
        const std::vector<size_t> indices = it->second;
        for (size_t index : indices) {
            out.push_back(context->Instantiate(index, type));
        }
    }
}

// For context C under B under A this gives: context 'C' or its parents 'B', 'A'.
std::string DiContext::ChainNames() const {
    std::string names = "context '" + _name + "'";
    for (const DiContext* context = _parent; context != nullptr; context = context->_parent) {
        names += context == _parent ? " or its parents '" : ", '";
        names += context->_name + "'";
    }
    return names;
}

std::string DiContext::CreationPath() const {
    if (_creating.empty()) {
        return "";
    }
    std::string path = " (needed to create ";
    // Walks from the innermost creation outwards: if A is being created and needs B, the text is
    // 'B' for 'A'.
    for (size_t i = _creating.size(); i-- > 0;) {
        path += "'" + _bindings[_creating[i]].recipe.name + "'";
        if (i > 0) {
            path += " for ";
        }
    }
    return path + ")";
}

void DiContext::Tick() {
    _ticking = true;
    struct Reset {
        bool& flag;
        // Clears the flag on every way out, including an exception.
        ~Reset() { flag = false; }
    } reset{_ticking};
    // Index walk: a Tick may create a lazy binding, which then ticks from the next frame on.
    const size_t count = _creationOrder.size();
    for (size_t k = 0; k < count; ++k) {
        const Binding& binding = _bindings[_creationOrder[k]];
        if (binding.instance.tickable == nullptr) {
            continue;
        }
        // As with component callbacks: one failing service must not stop the others or the frame.
        try {
            binding.instance.tickable->Tick();
        } catch (const std::exception& error) {
            ContextLog().Error("Tick of '{}' in context '{}' failed: {}", binding.recipe.name, _name,
                               error.what());
        } catch (...) {
            ContextLog().Error("Tick of '{}' in context '{}' failed", binding.recipe.name, _name);
        }
    }
}

void DiContext::Dispose() {
    if (_state == DiContextState::Disposed) {
        return;
    }
    assert(!_ticking && "a context must not be disposed from inside its own Tick");
    // Children go first, newest to oldest, since their services may still use this context's.
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        (*it)->Dispose();
    }
    // The handler captures this context, so it is removed before the services it would tick are
    // released.
    if (_loop != nullptr && _tickHandler.IsValid()) {
        _loop->Remove(_tickHandler);
        _tickHandler = {};
    }
    EndServices();
    _state = DiContextState::Disposed;
}

void DiContext::EndServices() {
    // Two passes: every Dispose runs before an instance is released, so a service may still call
    // another from its Dispose. A service that was created but never reached Initialize is
    // released without a Dispose call.
    for (auto it = _creationOrder.rbegin(); it != _creationOrder.rend(); ++it) {
        Binding& binding = _bindings[*it];
        if (binding.initialized && binding.instance.disposable != nullptr) {
            try {
                binding.instance.disposable->Dispose();
            } catch (const std::exception& error) {
                ContextLog().Error("Dispose of '{}' in context '{}' failed: {}", binding.recipe.name,
                                   _name, error.what());
            } catch (...) {
                ContextLog().Error("Dispose of '{}' in context '{}' failed", binding.recipe.name,
                                   _name);
            }
        }
    }
    for (auto it = _creationOrder.rbegin(); it != _creationOrder.rend(); ++it) {
        Binding& binding = _bindings[*it];
        binding.instance.owned.reset();
        binding.instance = {};
        binding.created = false;
        binding.initialized = false;
    }
    _creationOrder.clear();
}

}  // namespace engine
