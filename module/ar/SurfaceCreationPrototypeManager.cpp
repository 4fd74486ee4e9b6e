/*
 * Saves one hosted creation as two preference texts, an anchor id and a JSON list of poses, and
 * reads it back. The id is written by a signal handler when a hosting succeeds, the list by
 * SerializeAllContent, which needs the anchor's transform. Poses are converted from world space to
 * anchor space before they are stored and DeserializeContent returns them in that space, so its
 * caller has to apply the resolved anchor's pose. ToJson and ReadHostedContent are two halves of
 * one format and must change together.
 */
#include "module/ar/SurfaceCreationPrototypeManager.h"

#include "engine/base/JsonReader.h"
#include "engine/base/log.h"
#include "engine/input/ManipulationPointers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/storage/Preferences.h"
#include "module/ar/ARFocalTarget.h"
#include "module/content/TrelkTemplateStickerObject.h"

#include <nlohmann/json.hpp>

namespace trelk {

namespace {

const engine::Logger SurfaceCreationPrototypeManagerLog("SurfaceCreationPrototypeManager");

using Json = nlohmann::ordered_json;
using Reader = engine::OrderedJsonReader;

// Also used for the first three parts of a rotation, whose "w" the caller reads separately.
engine::Vector3 ReadVector(const Reader& object) {
    return {object.Get("x").Float(), object.Get("y").Float(), object.Get("z").Float()};
}

}  // namespace

std::string ToJson(const HostedContentModel& model) {
    // Starting from an explicit array makes an empty model come out as {"ContentModels":[]} and
    // not as null.
    Json models = Json::array();
    for (const ContentModel& content : model.ContentModels) {
        models.push_back(
            {{"RuntimeKey", content.RuntimeKey},
             {"Position",
              {{"x", content.Position.x}, {"y", content.Position.y}, {"z", content.Position.z}}},
             {"Rotation",
              {{"x", content.Rotation.x},
               {"y", content.Rotation.y},
               {"z", content.Rotation.z},
               {"w", content.Rotation.w}}}});
    }
    // An indent of -1 keeps the text on one line. The replace handler swaps invalid UTF-8 in a key
    // for the replacement character, where the default handler would throw.
    return Json{{"ContentModels", models}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reading is all or nothing: if the second of three models has an all-zero rotation, the whole
// call throws and the first model is not returned either.
HostedContentModel ReadHostedContent(std::string_view json) {
    try {
        const Json document = Reader::Parse(json);
        const Reader root(document);
        root.RequireObject();
        HostedContentModel hosted;
        for (const Reader& item : root.Get("ContentModels").Items()) {
            ContentModel content;
            content.RuntimeKey = item.Get("RuntimeKey").String();
            content.Position = ReadVector(item.Get("Position"));
            const Reader rotation = item.Get("Rotation");
            const engine::Vector3 axis = ReadVector(rotation);
            const engine::Quaternion q(axis.x, axis.y, axis.z, rotation.Get("w").Float());
            // Compares the squared length, so the limit is a length of 0.001; anything shorter has
            // no usable direction to normalise. A rotation of (0, 0, 0, 2) has the squared length
            // 4, passes, and becomes (0, 0, 0, 1).
            if (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w < 1e-6f) {
                rotation.Refuse("a rotation that is not all zero");
            }
            content.Rotation = engine::Quaternion::Normalize(q);
            hosted.ContentModels.push_back(std::move(content));
        }
        return hosted;
    } catch (const engine::JsonReadError& error) {
        // Wraps the reader's own error type, so callers need to catch just HostedContentError for
        // unreadable content.
        throw HostedContentError(error.what());
    }
}

SurfaceCreationPrototypeManager::SurfaceCreationPrototypeManager(engine::SignalBus& signalBus,
                                                                 ARFocalTarget* arFocalTarget,
                                                                 engine::Preferences& preferences)
    : _signalBus(signalBus), _arFocalTarget(arFocalTarget), _preferences(preferences) {
}

SurfaceCreationPrototypeManager::~SurfaceCreationPrototypeManager() = default;

void SurfaceCreationPrototypeManager::Initialize() {
    // Until this subscription exists, a successful hosting leaves the stored id unchanged.
    _onHostSuccess = _signalBus.Subscribe<TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal>(
        this, &SurfaceCreationPrototypeManager::OnCloudAnchorHostSuccess);
    engine::ManipulationPointers::SetGazePointerBehavior(engine::PointerBehavior::AlwaysOff);
    // The pointer from the constructor is kept as a handle, so a reticle that was never there and
    // one destroyed since are both skipped.
    if (ARFocalTarget* target = _arFocalTarget.Get()) {
        target->SetFocalState(FocalTargetState::Finding);
    }
}

void SurfaceCreationPrototypeManager::Dispose() {
    // The instance and method must be the same pair that Initialize subscribed.
    _signalBus.Unsubscribe<TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal>(
        this, &SurfaceCreationPrototypeManager::OnCloudAnchorHostSuccess);
}

std::string SurfaceCreationPrototypeManager::CloudAnchorId() const {
    return _preferences.GetString(KeyCloudAnchorId, "");
}

void SurfaceCreationPrototypeManager::SetCloudAnchorId(std::string_view id) {
    _preferences.SetString(KeyCloudAnchorId, id);
}

std::string SurfaceCreationPrototypeManager::ContentJson() const {
    return _preferences.GetString(KeyContentJson, "");
}

void SurfaceCreationPrototypeManager::SetContentJson(std::string_view json) {
    _preferences.SetString(KeyContentJson, json);
}

// Writes empty texts instead of removing the keys. The getters also default to empty text, so
// cleared and never stored look the same to readers.
void SurfaceCreationPrototypeManager::ClearHostedData() {
    SetContentJson("");
    SetCloudAnchorId("");
}

void SurfaceCreationPrototypeManager::OnCloudAnchorHostSuccess(
    const TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal& signal) {
    SetCloudAnchorId(signal.CloudAnchorId);
}

void SurfaceCreationPrototypeManager::SerializeAllContent(
    const engine::Transform& cloudAnchorTransform) {
    // Each pose as a child of an object at the cloud anchor's position and rotation would have
    // it. Computed rather than by moving the objects there and back, which would take them out
    // of their plane anchors.
    const engine::Vector3 anchorPosition = cloudAnchorTransform.Position();
    // The inverse rotation turns world directions into the anchor's own axes; the anchor's scale
    // plays no part.
    const engine::Quaternion toAnchor =
        engine::Quaternion::Inverse(cloudAnchorTransform.Rotation());
    HostedContentModel hosted;
    if (engine::World* world = engine::World::Current()) {
        for (const auto& sticker : world->FindObjectsOfType<TrelkTemplateStickerObject>()) {
            const TemplateSticker* content = sticker->TemplateStickerContent();
            // A sticker without content and one whose key has no text form both end up as an empty
            // optional and are skipped, while the remaining stickers are still stored.
            const std::optional<std::string> key =
                content != nullptr ? content->RuntimeKey.AsString() : std::nullopt;
            if (!key) {
                SurfaceCreationPrototypeManagerLog.Warning(
                    "A template object without a template key is left out");
                continue;
            }
            const engine::Transform& transform = sticker->GetTransform();
            // The offset is taken first and then rotated. With the anchor at (1, 0, 0) turned 180
            // degrees about y, a sticker at (1, 0, 2) has the offset (0, 0, 2) and is stored at
            // (0, 0, -2).
            hosted.ContentModels.push_back(
                {*key, toAnchor * (transform.Position() - anchorPosition),
                 engine::Quaternion::Normalize(toAnchor * transform.Rotation())});
        }
    }
    // Runs even when there is no world or no usable sticker; the earlier content is then replaced
    // by an empty list.
    const std::string json = ToJson(hosted);
    SurfaceCreationPrototypeManagerLog.Info("Hosted content: " + json);
    SetContentJson(json);
}

std::vector<ContentModel> SurfaceCreationPrototypeManager::DeserializeContent() const {
    const std::string json = ContentJson();
    // Empty text is the normal state before any hosting and is not valid JSON, so it is answered
    // here without logging an error.
    if (json.empty()) {
        return {};
    }
    try {
        return ReadHostedContent(json).ContentModels;
    } catch (const HostedContentError& e) {
        SurfaceCreationPrototypeManagerLog.Error(
            std::string("The stored content cannot be read: ") + e.what());
        return {};
    }
}

}  // namespace trelk
