/*
 * Reacts to two signals, content updated and selection changed, by assigning layer numbers to the
 * active system's objects. Both handlers end in UpdateOrderInLayer, which writes the number to the
 * record and passes it to objects that can be sorted. Adding touches just the new object, while
 * selecting renumbers the list before raising the selection. Initialize must run before the
 * signals have any effect, and Dispose ends both subscriptions.
 */
#include "module/content/TrelkObjectLayeringSystem.h"

#include "module/content/IActiveContentSystemSource.h"
#include "module/content/ITrelkStickerSortingOrder.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkObject.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace trelk {

using TrelkSignals::CreationTools::SelectedObjectChangedSignal;
using TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal;

TrelkObjectLayeringSystem::TrelkObjectLayeringSystem(engine::SignalBus& signalBus,
                                                     IActiveContentSystemSource& tools)
    : _signalBus(signalBus), _tools(tools) {
}

void TrelkObjectLayeringSystem::Initialize() {
    _onContentUpdated = _signalBus.Subscribe<TrelkContentSystemContentUpdatedSignal>(
        this, &TrelkObjectLayeringSystem::OnTrelkContentSystemUpdated);
    _onSelectionChanged = _signalBus.Subscribe<SelectedObjectChangedSignal>(
        this, &TrelkObjectLayeringSystem::OnSelectedObjectChanged);
}

void TrelkObjectLayeringSystem::Dispose() {
    // Names the same signal, object and method as the subscription in Initialize; the pairs must
    // be kept matching when a handler changes.
    _signalBus.Unsubscribe<TrelkContentSystemContentUpdatedSignal>(
        this, &TrelkObjectLayeringSystem::OnTrelkContentSystemUpdated);
    _signalBus.Unsubscribe<SelectedObjectChangedSignal>(
        this, &TrelkObjectLayeringSystem::OnSelectedObjectChanged);
}

bool TrelkObjectLayeringSystem::IsBackgroundSticker(const StickerContent* content) {
    const auto* sticker = dynamic_cast<const SpriteSticker*>(content);
    if (sticker == nullptr || !sticker->StickerCategory) {
        return false;
    }
    std::string category = *sticker->StickerCategory;
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values other than EOF, which bytes outside ASCII can be where char is signed. A category
    // such as "My BACKGROUNDS" matches.
    std::transform(category.begin(), category.end(), category.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return category.find("background") != std::string::npos;
}

void TrelkObjectLayeringSystem::OnTrelkContentSystemUpdated(
    const TrelkContentSystemContentUpdatedSignal& signal) {
    TrelkObject* added = signal.Content();
    const TrelkContentSystem* system = _tools.ActiveTrelkContentSystem();
    // A deletion (no object) leaves every layer as it is, gaps included.
    if (added == nullptr || system == nullptr) {
        return;
    }
    UpdateOrderInLayer(
        added, IsBackgroundSticker(added->Content()) ? BackgroundLayer : system->AllObjectsCount());
}

void TrelkObjectLayeringSystem::OnSelectedObjectChanged(const SelectedObjectChangedSignal& signal) {
    if (signal.SelectedObject == nullptr || _tools.ActiveTrelkContentSystem() == nullptr) {
        return;
    }
    SetTrelkObjectOnTop(signal.SelectedObject);
}

void TrelkObjectLayeringSystem::SetTrelkObjectOnTop(TrelkObject* topObject) {
    const engine::Handle<TrelkObject> top(topObject);
    // Selecting a background changes nothing at all: it is not raised, and the other objects are
    // not renumbered either.
    if (!top || IsBackgroundSticker(top->Content())) {
        return;
    }
    const TrelkContentSystem* system = _tools.ActiveTrelkContentSystem();
    // The loop walks a copy of the list, so changes made while renderers are updated cannot
    // disturb the iteration. The live count is checked as well, which stops the loop early if the
    // list shrinks.
    const std::vector<engine::Handle<TrelkObject>> snapshot = system->AllObjects();
    const int count = static_cast<int>(snapshot.size());
    for (int i = 0; i < count && i < system->AllObjectsCount(); ++i) {
        TrelkObject* object = snapshot[static_cast<size_t>(i)].Get();
        // A destroyed object still listed ends the renumbering; the selection is not raised.
        if (object == nullptr) {
            return;
        }
        UpdateOrderInLayer(object, IsBackgroundSticker(object->Content()) ? BackgroundLayer : i);
    }
    // The selected object also took its place number in the loop and is raised only now. With
    // three objects the numbers are 0, 1 and 2, and the selected one ends at 4.
    UpdateOrderInLayer(topObject, count + 1);
}

void TrelkObjectLayeringSystem::UpdateOrderInLayer(TrelkObject* trelkObject,
                                                   std::int32_t orderInLayer) {
    const engine::Handle<TrelkObject> object(trelkObject);
    // Without a record there is nowhere to keep the layer, so the renderer is not touched either.
    if (!object || object->Content() == nullptr) {
        return;
    }
    object->Content()->OrderInLayer = orderInLayer;
    // Objects that do not implement the sorting interface still have the number in their record.
    if (auto* sorting = dynamic_cast<ITrelkStickerSortingOrder*>(trelkObject)) {
        sorting->UpdateSortingOrder(orderInLayer);
    }
}

}  // namespace trelk
