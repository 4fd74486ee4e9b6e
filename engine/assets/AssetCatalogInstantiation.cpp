// Instantiation: a template entry built into game objects, held by the instance until it is
// destroyed.
#include "engine/assets/AssetCatalog.h"

#include "engine/assets/TemplateInstance.h"
#include "engine/assets/detail/AssetCatalogImpl.h"
#include "engine/async/Forget.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>

namespace engine {

using namespace catalog_detail;

namespace {

// Builds game objects from templates and ties each finished instance to one reference on its
// catalogue entry. Instantiate answers with an operation and InstantiateNow with the object or an
// exception, but both take the reference first and then go through BuildHeldInstance. The tree is
// built under an inactive root, then fields are applied, components enabled and the root switched
// on, in that order. If the build fails, the function that called BuildHeldInstance gives the
// reference back; once it succeeds, the TemplateInstance component on the root does so in its
// destructor. ReleaseInstance therefore only destroys the object and leaves the count alone.
struct BuiltComponent {
    Component* component;
    // Points into the template's node tree, so the template has to stay alive until BuildInstance
    // has finished with the list.
    const TemplateComponent* description;
    const ComponentRegistry::Registration* registration;
    std::string nodePath;
};

// A numeric layer is returned as it stands; only a name is looked up, and a name that no layer has
// fails the whole build.
int ResolveLayer(const TemplateNode& node, const std::string& path) {
    if (const int* index = std::get_if<int>(&node.Layer)) {
        return *index;
    }
    const std::string& name = std::get<std::string>(node.Layer);
    const int layer = LayerMask::NameToLayer(name);
    if (layer < 0) {
        throw AssetError(AssetErrorKind::Instantiate,
                         fmt::format("{}: no layer is named \"{}\"", path, name));
    }
    return layer;
}

// Works depth first and only creates components, noting each one in `built` so that BuildInstance
// can fill in the fields later. The node's name, transform and active flag are the caller's job:
// this recursion sets them for children, BuildInstance for the root. Paths grow with the depth and
// serve the error messages, so a child "Bulb" under the root "Lamp" is reported as "Lamp/Bulb".
void BuildNode(const TemplateNode& node, GameObject& object, const std::string& path,
               const ComponentRegistry& registry, std::vector<BuiltComponent>& built) {
    object.SetLayer(ResolveLayer(node, path));
    object.SetTag(node.Tag);
    for (const auto& description : node.Components) {
        const ComponentRegistry::Registration* registration = registry.Find(description.Type);
        if (registration == nullptr) {
            throw AssetError(AssetErrorKind::Instantiate,
                             fmt::format("{}: the component type \"{}\" is not registered", path,
                                         description.Type));
        }
        Component* component = registration->create(object);
        if (component == nullptr) {
            throw AssetError(
                AssetErrorKind::Instantiate,
                fmt::format("{}: the component \"{}\" could not be added", path, description.Type));
        }
        // A node's own components come before those of its children, and the apply and enable
        // passes keep this order.
        built.push_back({component, &description, registration, path});
    }
    for (const auto& childNode : node.Children) {
        Handle<GameObject> child = GameObject::Create(childNode.Name, object);
        if (!child) {
            throw AssetError(
                AssetErrorKind::Instantiate,
                fmt::format("{}/{}: the object could not be created", path, childNode.Name));
        }
        child->GetTransform().SetLocalPositionAndRotation(childNode.Position, childNode.Rotation);
        child->GetTransform().SetLocalScale(childNode.Scale);
        child->SetActive(childNode.Active);
        BuildNode(childNode, *child, path + "/" + childNode.Name, registry, built);
    }
}

// Builds under an inactive root so that no component wakes before the whole tree and its fields
// are in place.
Handle<GameObject> BuildInstance(const ObjectTemplate& objectTemplate,
                                 const InstantiateParameters& parameters,
                                 const ComponentRegistry& registry) {
    const TemplateNode& rootNode = objectTemplate.Root();
    Handle<GameObject> root = parameters.Parent != nullptr
                                  ? GameObject::Create(rootNode.Name, *parameters.Parent)
                                  : GameObject::Create(rootNode.Name);
    if (!root) {
        throw AssetError(AssetErrorKind::Instantiate, "the root object could not be created");
    }
    try {
        root->SetActive(false);
        // Without an override the template's own root values are used, even as world coordinates.
        // With WorldSpace set, a root position of (0, 1, 0) and a parent at (5, 0, 0), the
        // instance lands at (0, 1, 0) in the world, not at (5, 1, 0).
        const Vector3 position = parameters.Position.value_or(rootNode.Position);
        const Quaternion rotation = parameters.Rotation.value_or(rootNode.Rotation);
        if (parameters.WorldSpace) {
            root->GetTransform().SetPositionAndRotation(position, rotation);
        } else {
            root->GetTransform().SetLocalPositionAndRotation(position, rotation);
        }
        root->GetTransform().SetLocalScale(rootNode.Scale);
        std::vector<BuiltComponent> built;
        BuildNode(rootNode, *root, rootNode.Name, registry, built);
        // A second pass, because the fields are read against the root and every node and component
        // has to exist by then.
        for (const auto& item : built) {
            // A registration may come without an apply function; its component then stays as
            // create made it.
            if (!item.registration->apply) {
                continue;
            }
            try {
                item.registration->apply(*item.component,
                                         ComponentFields(item.description->Fields, *root));
            } catch (const std::exception& error) {
                // Whatever the apply function threw becomes an Instantiate error that names the
                // node and the component.
                throw AssetError(AssetErrorKind::Instantiate,
                                 fmt::format("{}: component \"{}\": {}", item.nodePath,
                                             item.description->Type, error.what()));
            }
        }
        for (const auto& item : built) {
            item.component->SetEnabled(item.description->Enabled);
        }
        // Comes last, so components first become active with their fields and enabled flags in
        // place. A template whose root is marked inactive stays switched off.
        root->SetActive(rootNode.Active);
    } catch (...) {
        // The half-built children hang below the root and go with it, so a failed build leaves
        // nothing in the scene.
        Object::DestroyImmediate(root);
        throw;
    }
    return root;
}

// Builds the instance of a template whose entry `impl` holds one reference for; from here the
// instance holds that reference and gives it back when it goes.
Handle<GameObject> BuildHeldInstance(const ImplPtr& impl, const CatalogEntry& entry,
                                     const Payload& payload,
                                     const InstantiateParameters& parameters) {
    Handle<GameObject> instance;
    try {
        instance = BuildInstance(*payload.objectTemplate, parameters, impl->registry);
    } catch (const AssetError& error) {
        // No marker component exists yet at this point, so the reference still belongs to the
        // caller, who has to release it.
        throw AssetError(error.Kind(), fmt::format("{}: {}", Describe(entry), error.what()));
    }
    // An instance may outlive the catalogue. A shared pointer here would keep the catalogue's data
    // alive as long as any instance exists; with the weak one a late release does nothing. The raw
    // pointer passed beside it is what ReleaseInstance compares to recognise its own instances.
    std::weak_ptr<AssetCatalog::Impl> weak = impl;
    instance->AddComponent<TemplateInstance>(entry.Key, impl.get(), [weak](const std::string& key) {
        if (auto alive = weak.lock()) {
            alive->ReleaseEntry(key);
        }
    });
    return instance;
}

using InstantiateState = detail::AssetOperationState<Handle<GameObject>>;

// Errors from BuildHeldInstance already carry the entry's description, while the one about a
// destroyed parent does not. Searching for the key adds the description only where it is missing.
void ReportInstantiateFailure(const std::shared_ptr<InstantiateState>& state,
                              const CatalogEntry& entry, const AssetError& error) {
    std::string message = error.what();
    if (message.find(entry.Key) == std::string::npos) {
        message = fmt::format("{}: {}", Describe(entry), message);
    }
    CatalogLog.Warning("Instantiate failed: {}", message);
    FailState(state, error.Kind(), message);
}

// Builds the instance from the entry's payload, on which the caller holds one reference that the
// instance takes over (or that is given back when the build fails), and finishes the operation.
void InstantiateFromPayload(const ImplPtr& impl, const std::shared_ptr<InstantiateState>& state,
                            const CatalogEntry& entry, InstantiateParameters parameters,
                            const Handle<Transform>& parent, const Payload& payload) {
    bool holding = true;
    try {
        // The raw pointer may be stale after a load, so it only tells that a parent was asked for.
        // The handle tells whether that parent still exists and supplies the pointer to use.
        if (parameters.Parent != nullptr) {
            if (!parent) {
                throw AssetError(AssetErrorKind::Instantiate,
                                 "the parent was destroyed before the template was ready");
            }
            parameters.Parent = parent.Get();
        }
        Handle<GameObject> instance = BuildHeldInstance(impl, entry, payload, parameters);
        // The marker now owns the reference. Finish runs waiters and callbacks, and an AssetError
        // escaping from there must not release it a second time.
        holding = false;
        state->result = instance;
        state->Finish(AssetStatus::Succeeded);
    } catch (const AssetError& error) {
        if (holding) {
            impl->ReleaseEntry(entry.Key);
        }
        ReportInstantiateFailure(state, entry, error);
    }
}

Task<void> RunInstantiate(ImplPtr impl, std::shared_ptr<InstantiateState> state, CatalogEntry entry,
                          InstantiateParameters parameters, Handle<Transform> parent) {
    std::shared_ptr<Payload> payload;
    try {
        Task<std::shared_ptr<Payload>> acquiring = AcquireEntry(impl, entry);
        payload = co_await std::move(acquiring);
    } catch (const AssetError& error) {
        // A failed AcquireEntry has added no reference, so there is none to give back.
        ReportInstantiateFailure(state, entry, error);
        co_return;
    }
    InstantiateFromPayload(impl, state, entry, parameters, parent, *payload);
}

}  // namespace

// An unknown key or a wrong type comes back as a failed operation, not as an exception. The
// reference goes to the instance, so unlike the loads this puts no key into the operation's
// heldKeys.
AssetOperation<Handle<GameObject>> AssetCatalog::Instantiate(std::string_view key,
                                                             InstantiateParameters parameters) {
    auto state = std::make_shared<detail::AssetOperationState<Handle<GameObject>>>();
    state->owner = _impl;
    const CatalogEntry* entry = _impl->catalog.Find(key);
    std::string problem;
    AssetErrorKind kind = AssetErrorKind::UnknownKey;
    if (entry == nullptr) {
        problem = fmt::format("no catalogue entry has the key \"{}\"", key);
    } else if (entry->Type != AssetType::Template) {
        problem = fmt::format("\"{}\" is a {} entry, not a template", key, ToString(entry->Type));
        kind = AssetErrorKind::WrongType;
    }
    if (!problem.empty()) {
        CatalogLog.Warning("Instantiate failed: {}", problem);
        FailState(state, kind, problem);
        return AssetOperation<Handle<GameObject>>(state);
    }
    // Taken while the pointer is still valid, since the parent may be destroyed during the load.
    Handle<Transform> parent(parameters.Parent);
    // A template already loaded is built now: a rebuilt trelk makes hundreds of objects from the
    // same few templates, and each trip through the load machinery would cost more than the build.
    if (auto slot = _impl->slots.find(entry->Key);
        slot != _impl->slots.end() && slot->second.payload && !_impl->closed) {
        // InstantiateFromPayload expects the reference to be counted already. A closed catalogue
        // does not get here; it takes the slower path, where AcquireEntry reports it.
        ++slot->second.refs;
        const std::shared_ptr<Payload> payload = slot->second.payload;
        InstantiateFromPayload(_impl, state, *entry, parameters, parent, *payload);
        return AssetOperation<Handle<GameObject>>(state);
    }
    Forget(RunInstantiate(_impl, state, *entry, parameters, parent), "AssetCatalog");
    return AssetOperation<Handle<GameObject>>(state);
}

// Does all its work before returning and throws on failure. An entry that is not loaded yet is
// read and decoded on the calling thread, which blocks for that time.
Handle<GameObject> AssetCatalog::InstantiateNow(std::string_view key,
                                                InstantiateParameters parameters) {
    _impl->ThrowIfClosed();
    const CatalogEntry* found = _impl->catalog.Find(key);
    if (found == nullptr) {
        throw AssetError(AssetErrorKind::UnknownKey,
                         fmt::format("no catalogue entry has the key \"{}\"", key));
    }
    if (found->Type != AssetType::Template) {
        throw AssetError(
            AssetErrorKind::WrongType,
            fmt::format("\"{}\" is a {} entry, not a template", key, ToString(found->Type)));
    }
    const CatalogEntry entry = *found;
    std::shared_ptr<Payload> payload;
    // Uses find, as operator[] would leave an empty slot behind when one of the checks below
    // throws.
    if (auto slot = _impl->slots.find(entry.Key); slot != _impl->slots.end()) {
        payload = slot->second.payload;
    }
    if (!payload) {
        // Getting hold of a bundle is an awaited step in LoadEntry, which this synchronous call
        // cannot perform.
        if (!entry.Bundle.empty()) {
            throw AssetError(AssetErrorKind::NotCached,
                             fmt::format("{}: a template in a bundle is built at once only while "
                                         "it is loaded",
                                         Describe(entry)));
        }
        try {
            Source source;
            source.localFile = _impl->settings.CatalogFolder / entry.File;
            // The clips folder can stay empty because only video clips use it, and the entry is
            // known to be a template.
            payload = MakePayload(entry, DecodeOnWorker(entry, source, {}));
        } catch (const AssetError& error) {
            throw AssetError(error.Kind(), fmt::format("{}: {}", Describe(entry), error.what()));
        } catch (const std::exception& error) {
            throw AssetError(AssetErrorKind::CorruptFile,
                             fmt::format("{}: {}", Describe(entry), error.what()));
        }
        // A load of the same entry still on its way replaces this payload with an equal one.
        _impl->slots[entry.Key].payload = payload;
    }
    ++_impl->slots[entry.Key].refs;
    try {
        return BuildHeldInstance(_impl, entry, *payload, parameters);
    } catch (...) {
        _impl->ReleaseEntry(entry.Key);
        throw;
    }
}

// Returns false for a destroyed object, one without the marker, or one built by another catalogue.
// The marker sits on the root of an instance, so passing one of its ordinary children is refused
// too.
bool AssetCatalog::ReleaseInstance(const Handle<GameObject>& instance) {
    GameObject* object = instance.Get();
    if (object == nullptr) {
        return false;
    }
    Handle<TemplateInstance> marker = object->GetComponent<TemplateInstance>();
    if (!marker || marker->Owner() != _impl.get()) {
        return false;
    }
    Object::Destroy(object);
    return true;
}

// Runs however the object came to its end, through ReleaseInstance or otherwise, so the reference
// goes back in each case.
TemplateInstance::~TemplateInstance() {
    if (_release) {
        _release(_key);
    }
}

}  // namespace engine
