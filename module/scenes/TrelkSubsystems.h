#pragma once
// The whole module in one call: hands every subsystem above the core its place in the core's
// wiring (networking, analytics, content, AR, media, location, template content) and puts the
// view shell into the AR scenes. Every entry point that runs the module (the desktop runner, the
// JNI bridge) calls this before TrelkModule::Start, so they all run the same module.

namespace trelk {

class TrelkModule;

void UseTrelkSubsystems(TrelkModule& module);

}  // namespace trelk
