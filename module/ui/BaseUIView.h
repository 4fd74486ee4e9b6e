#pragma once
// The base of the module's view components: the UI framework's View on the same object, taken
// (added when missing) when the component is created. The View owns the show and hide moments;
// subclasses listen to them.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/View.h"

namespace trelk {

class BaseUIView : public engine::Component {
public:
    // Throws MissingReferenceError once the View has been destroyed.
    [[nodiscard]] engine::View& View() const { return *_view; }
    [[nodiscard]] const engine::Handle<engine::View>& ViewHandle() const { return _view; }

protected:
    BaseUIView();

private:
    engine::Handle<engine::View> _view;
};

}  // namespace trelk
