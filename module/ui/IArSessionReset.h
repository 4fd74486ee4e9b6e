#pragma once
// The one thing the init view needs from the AR session: a reset, so that every AR scene starts
// from a fresh session. The AR session helper (module/ar) implements it.

namespace trelk {

class IArSessionReset {
public:
    virtual ~IArSessionReset() = default;
    // Main thread.
    virtual void ResetSession() = 0;
};

}  // namespace trelk
