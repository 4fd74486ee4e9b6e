#pragma once
// A test button: deletes every template object in the scene, through the creation tools when the
// scene has them (last found first), else by destroying each object's enclosing anchor object (or
// the object itself when it has no anchor).

#include "engine/di/IInjectable.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace trelk {

class ICreationToolsManager;

class DeleteAllGenericTrelkStickersButton final : public BaseButtonBehaviour,
                                                  public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

protected:
    void HandleButtonClick() override;

private:
    ICreationToolsManager* _creationToolsManager = nullptr;
};

}  // namespace trelk
