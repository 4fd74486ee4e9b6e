#pragma once
// A button that shows (or hides) one view of its scene directly, for views the flow graph leaves
// to their own buttons (the text input). A scene component; main thread.

#include "engine/scene/Handle.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace engine {
class View;
}

namespace trelk {

class ViewButton final : public BaseButtonBehaviour {
public:
    void SetTarget(engine::View* view, bool show);

protected:
    void HandleButtonClick() override;

private:
    engine::Handle<engine::View> _view;
    bool _show = true;
};

}  // namespace trelk
