#pragma once
// One reusable cell of a RecyclingListView. The list creates cells through the delegate, keeps
// only the visible ones active and parks the others, by identifier, for reuse; a cell shown again
// may therefore carry any earlier index and must be filled again by the delegate. Derive from it
// to hold the cell's widgets.

#include "engine/scene/Component.h"
#include "engine/ui/Fwd.h"

#include <string>

namespace engine {

class ListCellView : public Component {
public:
    // The kind of cell; cells are reused only for the same identifier.
    [[nodiscard]] const std::string& CellIdentifier() const { return _cellIdentifier; }
    // The data index the cell shows; -1 while it is parked for reuse.
    [[nodiscard]] int DataIndex() const { return _dataIndex; }
    [[nodiscard]] RectTransform& GetRectTransform() const;

    // Asked by RecyclingListView::RefreshActiveCellViews to show its data again.
    virtual void RefreshCellView() {}

protected:
    void Awake() override;

private:
    friend class RecyclingListView;
    std::string _cellIdentifier;
    int _dataIndex = -1;
};

}  // namespace engine
