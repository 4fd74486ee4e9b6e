#pragma once
// Lifecycle steps a service opts into by implementing these interfaces; the DiContext that holds
// the service calls them (see DiContext.h for when). Main thread only.

namespace engine {

// Called once every service of the context exists, in creation order: the place to subscribe
// to signals and start work that needs collaborators fully constructed.
class IInitializable {
public:
    virtual ~IInitializable() = default;
    virtual void Initialize() = 0;
};

// Called every frame in the frame loop's Update phase while the context is alive.
class ITickable {
public:
    virtual ~ITickable() = default;
    virtual void Tick() = 0;
};

// Called when the context ends, in reverse creation order, before any of its services is
// destroyed: the place to unsubscribe and stop work.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

}  // namespace engine
