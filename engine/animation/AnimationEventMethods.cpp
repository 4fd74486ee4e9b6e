/*
 * Keeps a process-wide table from function name to the classes that offer it, and sends animation
 * events through it. Add fills the table; Send looks up the event's function and tries each
 * registered invoker on each enabled component, the invoker itself deciding whether the
 * component's class fits.
 */
#include "engine/animation/AnimationEventMethods.h"

#include "engine/base/log.h"
#include "engine/scene/Handle.h"

#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace engine {

namespace {

struct Entry {
    std::string ClassName;
    AnimationEventMethods::Invoker Invoker;
};

// Made on first use, so a registration does not depend on the order in which files set up their
// statics.
std::map<std::string, std::vector<Entry>, std::less<>>& Methods() {
    static std::map<std::string, std::vector<Entry>, std::less<>> methods;
    return methods;
}

const Logger EventLog("Animator");

}  // namespace

void AnimationEventMethods::Add(std::string function, std::string className, Invoker invoker) {
    std::vector<Entry>& entries = Methods()[std::move(function)];
    for (Entry& entry : entries) {
        if (entry.ClassName == className) {
            entry.Invoker = std::move(invoker);
            return;
        }
    }
    entries.push_back({std::move(className), std::move(invoker)});
}

int AnimationEventMethods::Send(GameObject& object, const AnimationEvent& event) {
    const auto found = Methods().find(event.Function);
    if (found == Methods().end()) {
        return 0;
    }
    // Copies: a method may register others, add components or destroy the object.
    const std::vector<Entry> entries = found->second;
    std::vector<Handle<Component>> components;
    for (const auto& component : object.Components()) {
        components.emplace_back(component.get());
    }
    int called = 0;
    for (const Handle<Component>& component : components) {
        // Checked for each component in turn, because a method called earlier in this loop may
        // have destroyed or disabled it.
        if (!component || !component->IsActiveAndEnabled()) {
            continue;
        }
        for (const Entry& entry : entries) {
            try {
                if (entry.Invoker(*component, event)) {
                    ++called;
                }
            } catch (const std::exception& error) {
                EventLog.Error("The event \"{}\" of clip \"{}\" failed on \"{}\": {}",
                               event.Function, event.Clip, component->Name(), error.what());
                // A method that threw still counts as called, so the caller does not also report a
                // missing receiver.
                ++called;
            }
            // The method may have destroyed its own component; the next invoker would be handed a
            // null one.
            if (!component) {
                break;
            }
        }
    }
    return called;
}

}  // namespace engine
