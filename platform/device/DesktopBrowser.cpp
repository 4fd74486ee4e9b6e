/*
 * Each call leaves one entry in the device record, marked opened.
 */
#include "platform/device/DesktopBrowser.h"

namespace platform {

void DesktopBrowser::OpenUrl(std::string url) {
    _record.Add("browser", "open-url", std::move(url), "opened");
}

}  // namespace platform
