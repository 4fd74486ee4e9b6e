#pragma once
// The user's recording screen as a view of the shell: while it shows, the AR focal target (the
// reticle) is hidden, so that it is not in the video; it comes back when the view starts to hide.

#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "module/ui/BaseUIView.h"

namespace trelk {

class ARFocalTarget;

class RecordingView final : public BaseUIView, public engine::IInjectable {
public:
    RecordingView();

    // The scene's focal target (may be unbound: the view then has none to hide).
    void Inject(engine::Resolver& resolver) override;
    void SetFocalTarget(ARFocalTarget* focalTarget);

protected:
    void OnDestroy() override;

private:
    void SetFocalTargetVisible(bool visible);

    engine::Handle<ARFocalTarget> _arFocalTarget;
    engine::Connection _showListener;
    engine::Connection _hideListener;
};

}  // namespace trelk
