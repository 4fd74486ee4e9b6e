#pragma once
// The one thing the init view needs from the AR session: a reset, so that every AR scene starts
// from a fresh session. The AR session helper will implement it; until then the desktop binding
// (DesktopArSessionReset) stands in.

namespace trelk {

class IArSessionReset {
public:
    virtual ~IArSessionReset() = default;
    // Main thread.
    virtual void ResetSession() = 0;
};

}  // namespace trelk
