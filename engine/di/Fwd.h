#pragma once
// Forward declarations of the dependency container and the signal bus.

namespace engine {

class DiContext;
class Installer;
class Resolver;
class IInitializable;
class ITickable;
class IDisposable;
class IInjectable;
class SignalBus;
class Connection;
enum class MissingSubscriberPolicy;
enum class DiContextState;

}  // namespace engine
