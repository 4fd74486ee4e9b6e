#pragma once
// The methods animation events may call, by name. A component class registers the methods it
// offers once (its subsystem's start-up, next to its template registration); an event then calls
// every method of its function name on the components of the animator's object whose class
// registered it (a base class's registration serves its subclasses). Main thread.
//
//   AnimationEventMethods::Register<PhotosphereAnimationEvents>(
//       "StartLeftCube", &PhotosphereAnimationEvents::StartLeftCube);

#include "engine/animation/AnimationClip.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class AnimationEventMethods {
public:
    // Calls `call` with the component if it is a T; false when it is not.
    using Invoker = std::function<bool(Component&, const AnimationEvent&)>;

    // Registering a name again for the same class replaces the method.
    template <typename T>
    static void Register(std::string function, void (T::*method)()) {
        Add(std::move(function), typeid(T).name(), [method](Component& c, const AnimationEvent&) {
            T* target = dynamic_cast<T*>(&c);
            if (target == nullptr) {
                return false;
            }
            (target->*method)();
            return true;
        });
    }
    template <typename T>
    static void Register(std::string function, void (T::*method)(const AnimationEvent&)) {
        Add(std::move(function), typeid(T).name(),
            [method](Component& c, const AnimationEvent& event) {
                T* target = dynamic_cast<T*>(&c);
                if (target == nullptr) {
                    return false;
                }
                (target->*method)(event);
                return true;
            });
    }

    // Calls the event's methods on the enabled components of `object`; the number called. An
    // exception escaping a method is logged and the others still run.
    static int Send(GameObject& object, const AnimationEvent& event);

private:
    static void Add(std::string function, std::string className, Invoker invoker);
};

}  // namespace engine
