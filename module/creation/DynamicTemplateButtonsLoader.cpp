/*
 * Loads a JSON list of asset keys, instantiates a button for each entry and undoes this on unload.
 * `_loading` covers the time the task runs and `_hasLoaded` the time after a list has been worked
 * through; a load starts only when both are false. The stored list tells the release step which
 * keys to give back. The coroutine suspends at the list and at each button, so it holds a handle
 * to its own component and tests it after each await before using members.
 */
#include "module/creation/DynamicTemplateButtonsLoader.h"

#include "engine/assets/AssetCache.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/InjectGameObject.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"
#include "module/ui/UIUtils.h"

namespace trelk {

namespace {

const engine::Logger DynamicTemplateButtonsLoaderLog("DynamicTemplateButtonsLoader");

}  // namespace

void DynamicTemplateButtonsLoader::Inject(engine::Resolver& resolver) {
    _cache = &resolver.Resolve<engine::AssetCache>();
    // Kept for the buttons made later, so the resolver has to outlive every load.
    _resolver = &resolver;
}

void DynamicTemplateButtonsLoader::Start() {
    if (engine::CanvasGroup* loading = loadingContainer.Get()) {
        loading->SetAlpha(0.0f);
        loading->GetGameObject().SetActive(false);
    }
}

void DynamicTemplateButtonsLoader::OnDestroy() {
    if (_hasLoaded) {
        UnloadContent();
    } else if (_loading) {
        // Going in the middle of a load: what it holds so far goes back; the load ends unseen.
        ReleaseReferences();
        _loading = false;
    }
}

void DynamicTemplateButtonsLoader::LoadDynamicContentButtons() {
    if (_hasLoaded || _loading) {
        return;
    }
    if (_cache == nullptr || !contentRoot) {
        DynamicTemplateButtonsLoaderLog.Error(
            "Cannot load the template buttons: no asset cache or content root");
        return;
    }
    engine::Forget(LoadAsync(), "DynamicTemplateButtonsLoader");
}

engine::Task<void> DynamicTemplateButtonsLoader::LoadAsync() {
    const engine::Handle<DynamicTemplateButtonsLoader> self(this);
    // Set before the first suspension, so a second request made while the list is loading is
    // turned away.
    _loading = true;
    if (engine::CanvasGroup* loading = loadingContainer.Get()) {
        UIUtils::Fade(*loading, this, FadeMode::FadeIn, {.Duration = LoadingFadeDuration});
    }
    const engine::AssetOperation<std::shared_ptr<engine::JsonAsset>> data =
        _cache->GetOrLoad<engine::JsonAsset>(templateButtonsDataRef.Key);
    co_await data;
    if (!self) {
        co_return;
    }
    // Stays empty when the list cannot be loaded or parsed. The buttons and `_hasLoaded` are then
    // skipped, so a later call may try again.
    std::optional<AssetReferenceDataHolder> holder;
    if (!data.Succeeded()) {
        DynamicTemplateButtonsLoaderLog.Error("Could not load the template buttons' list: {}",
                                              data.Error());
    } else {
        try {
            holder = AssetReferenceDataHolder::FromJson(data.Result()->Json());
        } catch (const AssetReferenceDataError& error) {
            DynamicTemplateButtonsLoaderLog.Error("The template buttons' list {} is unusable: {}",
                                                  templateButtonsDataRef.Key, error.what());
        }
    }
    if (holder) {
        // Stored before the first button is made, so that OnDestroy in the middle of the loop
        // knows which keys to give back.
        _dataHolder = holder;
        for (const AssetReference& button : holder->AssetReferences) {
            engine::InstantiateParameters where;
            where.Parent = &contentRoot->GetTransform();
            where.Position = engine::Vector3::Zero();
            where.Rotation = engine::Quaternion::Identity();
            const engine::AssetOperation<engine::Handle<engine::GameObject>> made =
                _cache->Instantiate(button.Key, where);
            // Waiting for each button before asking for the next keeps the children in the list's
            // order.
            co_await made;
            // Read before the test of `self`, since a button that arrives after the panel has gone
            // must still be destroyed.
            engine::GameObject* object = made.Result().Get();
            if (!self) {
                // The panel went meanwhile: the button it asked for has no place.
                if (object != nullptr) {
                    engine::Object::DestroyImmediate(engine::Handle<engine::GameObject>(object));
                }
                co_return;
            }
            if (object == nullptr) {
                DynamicTemplateButtonsLoaderLog.Error("Could not create the template button {}: {}",
                                                      button.Key, made.Error());
                // One failure does not stop the rest: if the second of three entries fails, the
                // first and third are still made and the panel counts as loaded.
                continue;
            }
            object->GetTransform().SetLocalScale(engine::Vector3::One());
            if (engine::RectTransform* rect = object->GetComponent<engine::RectTransform>().Get()) {
                rect->SetSizeDelta(buttonSize);
            }
            if (_resolver != nullptr) {
                engine::InjectGameObject(*_resolver, *object);
            }
        }
        _hasLoaded = true;
    }
    // Reached after a failed list as well, so the indicator fades out and the loader is free
    // again.
    _loading = false;
    if (engine::CanvasGroup* loading = loadingContainer.Get()) {
        UIUtils::Fade(*loading, this, FadeMode::FadeOut,
                      {.Duration = LoadingFadeDuration, .DisableObjectOnFadeOut = true});
    }
}

void DynamicTemplateButtonsLoader::UnloadContent() {
    if (!_hasLoaded) {
        return;
    }
    if (engine::GameObject* root = contentRoot.Get()) {
        engine::Transform& parent = root->GetTransform();
        // Counts down because an immediate destruction shifts the later children: with three
        // children, the indexes 2, 1 and 0 each stay valid. Every child of the root goes, whoever
        // made it, so nothing else should be kept there.
        for (int i = parent.ChildCount() - 1; i >= 0; --i) {
            engine::Object::DestroyImmediate(
                engine::Handle<engine::GameObject>(&parent.GetChild(i)->GetGameObject()));
        }
    }
    // Done after the buttons are destroyed, so that no live button loses the template it was made
    // from.
    ReleaseReferences();
    _hasLoaded = false;
}

void DynamicTemplateButtonsLoader::ReleaseReferences() {
    if (_cache == nullptr) {
        return;
    }
    // Without a stored list, as when the panel goes during its first load before the list arrives,
    // only the list's own key is given back.
    if (_dataHolder) {
        for (const AssetReference& button : _dataHolder->AssetReferences) {
            _cache->Unload(button.Key);
        }
    }
    _cache->Unload(templateButtonsDataRef.Key);
}

}  // namespace trelk
