#pragma once
// A scene component that takes its collaborators from the dependency context of its scene, once
// the context's services exist (components are created by the scene, not by the container).

namespace engine {

class Resolver;

class IInjectable {
public:
    virtual ~IInjectable() = default;
    virtual void Inject(Resolver& resolver) = 0;
};

}  // namespace engine
