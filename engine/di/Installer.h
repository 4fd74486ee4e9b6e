#pragma once
// Declares bindings for a context. A context runs the installers added to it in order when it
// is built; an installer may install others in its turn with DiContext::Install.

namespace engine {

class DiContext;

class Installer {
public:
    virtual ~Installer() = default;
    virtual void InstallBindings(DiContext& context) = 0;
};

}  // namespace engine
