#pragma once
// The whole module in one call: hands every subsystem above the core its place in the core's
// wiring (networking, analytics, content, AR, media, location, template content) and puts the
// view shell into the AR scenes. Every entry point that runs the module (the desktop runner, the
// JNI bridge) calls this before TrelkModule::Start, so they all run the same module.

#include "platform/http/HttpClient.h"

namespace trelk {

class TrelkModule;

struct TrelkSubsystemsOptions {
    // The REST client's transport settings (extra CA file, time-outs).
    platform::HttpClientSettings Http;
};

void UseTrelkSubsystems(TrelkModule& module, const TrelkSubsystemsOptions& options = {});

}  // namespace trelk
