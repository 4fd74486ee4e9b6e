#pragma once
// The one form of the engine's `Current()` look-ups (World::Current, FrameLoop::Current, ...):
// of the instances of a class alive at once (one per frame loop; a test's nested fixtures), the
// one made current last and still current.
//
// The class holds a `CurrentInstance<T>` member and enters it with Enter(this) once the instance
// is ready to be found (the end of its constructor), leaves it with Leave() where lookups must stop
// finding it (else the member leaves as it is destroyed), and answers Current() with Get().
// Instances may leave in any order: the latest one still current is found, never a destroyed one.
//
// Get may be called from any thread; what it returns lives as long as its owner keeps it alive,
// so a class looked up from worker threads (the scheduler, the main-thread queue) must outlive the
// work that looks it up.

#include <algorithm>
#include <mutex>
#include <vector>

namespace engine {

template <typename T>
class CurrentInstance {
public:
    CurrentInstance() = default;
    ~CurrentInstance() { Leave(); }
    CurrentInstance(const CurrentInstance&) = delete;
    CurrentInstance& operator=(const CurrentInstance&) = delete;

    // Makes `instance` the current one (after leaving, if this member had entered before).
    void Enter(T* instance) {
        Leave();
        if (instance == nullptr) {
            return;
        }
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        registry.entered.push_back(instance);
        _instance = instance;
    }

    // The instance before it that is still entered becomes current again. Safe to repeat.
    void Leave() {
        if (_instance == nullptr) {
            return;
        }
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        auto found = std::find(registry.entered.rbegin(), registry.entered.rend(), _instance);
        if (found != registry.entered.rend()) {
            registry.entered.erase(std::next(found).base());
        }
        _instance = nullptr;
    }

    // The latest instance entered and not left, or null.
    [[nodiscard]] static T* Get() {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        return registry.entered.empty() ? nullptr : registry.entered.back();
    }

private:
    struct Registry {
        std::mutex mutex;
        std::vector<T*> entered;  // in the order entered
    };
    // Never destroyed, so an instance that outlives static destruction can still leave.
    static Registry& GetRegistry() {
        static auto* registry = new Registry();
        return *registry;
    }

    T* _instance = nullptr;
};

}  // namespace engine
