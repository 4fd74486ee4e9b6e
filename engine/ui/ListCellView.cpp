/*
 * Looks up the cell's own RectTransform through RequireRectTransform, at Awake and on each later
 * request.
 */
#include "engine/ui/ListCellView.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void ListCellView::Awake() {
    RequireRectTransform(GetGameObject());
}

RectTransform& ListCellView::GetRectTransform() const {
    return RequireRectTransform(GetGameObject());
}

}  // namespace engine
