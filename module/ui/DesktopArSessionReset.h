#pragma once
// The AR session reset of builds without an AR session helper: nothing to reset, but each call
// is counted so that runs and tests can see the init flow reached it.

#include "module/ui/IArSessionReset.h"

namespace trelk {

class DesktopArSessionReset final : public IArSessionReset {
public:
    void ResetSession() override { ++_resets; }
    [[nodiscard]] int ResetCount() const { return _resets; }

private:
    int _resets = 0;
};

}  // namespace trelk
