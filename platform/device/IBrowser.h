#pragma once
// The system browser.
//
// What the module may assume: main thread only; OpenUrl returns at once (the browser opens over
// the app, which keeps running) and reports nothing back.

#include <string>

namespace platform {

class IBrowser {
public:
    virtual ~IBrowser() = default;

    virtual void OpenUrl(std::string url) = 0;
};

}  // namespace platform
