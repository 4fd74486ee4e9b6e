#include "engine/ui/ListCellView.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void ListCellView::Awake() {
    RequireRectTransform(gameObject());
}

RectTransform& ListCellView::rectTransform() const {
    return RequireRectTransform(gameObject());
}

}  // namespace engine
