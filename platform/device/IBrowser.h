#pragma once
// The system browser.
//
// What the module may assume:
// - Main thread only.
// - OpenUrl returns at once (the browser opens over the app, which keeps running) and reports
//   nothing back: whether a page opened, or when the user came back, is never known.
// - It never throws; an address the browser cannot open is the browser's to show.

#include <string>

namespace platform {

class IBrowser {
public:
    virtual ~IBrowser() = default;

    virtual void OpenUrl(std::string url) = 0;
};

}  // namespace platform
