#pragma once
// The host bridge's settings, given by the host app when it starts the module (they describe the
// host, so they cannot come from the module's asset pack).

#include <string>

namespace trelk {

struct HostBridgeSettings {
    // Fully qualified name of the host activity class ("com.example.app.MainActivity"). Its
    // public static field "instance" holds the activity the module calls.
    std::string HostActivityClassName;
};

}  // namespace trelk
