#pragma once
// The common base of everything that lives in a scene: game objects and their components.
// Objects are owned by their scene (through the world), never by users; users hold `Handle`s.
//
// Destruction:
//   Destroy(obj)           takes effect in the frame loop's Destroy phase at the end of the frame
//                          (at the next frame's end when called between frames); until then the
//                          object keeps working and handles to it stay valid.
//   Destroy(obj, seconds)  the same, at the first frame end whose game time reaches the delay.
//   DestroyImmediate(obj)  at once (tests, teardown): callbacks run and handles read empty now.
// A destroyed game object takes its children and components with it; each component gets
// OnDisable (when it was enabled) and then OnDestroy (when it had been awoken).
// Memory is released at the end of the frame, so raw pointers and `this` stay safe for the rest
// of the frame in which the object was destroyed; outside frames it is released at once.

#include <cstdint>
#include <memory>

namespace engine {

template <typename T>
class Handle;
class Object;
struct HandleBlock;
namespace detail {
std::shared_ptr<HandleBlock> BlockOf(Object* object);
}

// What handles share with their target: the target's address while it lives, null afterwards.
struct HandleBlock {
    class Object* object = nullptr;
};

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique among all objects created by this process.
    [[nodiscard]] int64_t GetInstanceID() const { return _instanceId; }

    // Null is ignored, as is an object already destroyed or queued. Queued by World::Destroy and
    // carried out by World::OnDestroyPhase (World.cpp) at the end of the frame.
    static void Destroy(Object* object, float delaySeconds = 0.0f);
    template <typename T>
    static void Destroy(const Handle<T>& handle, float delaySeconds = 0.0f);
    static void DestroyImmediate(Object* object);
    template <typename T>
    static void DestroyImmediate(const Handle<T>& handle);
    // Keeps a root game object (or the root object of a component) across scene loads. Objects that
    // are not roots are left where they are, with a warning, as common engines do.
    static void DontDestroyOnLoad(Object* object);
    template <typename T>
    static void DontDestroyOnLoad(const Handle<T>& handle);

protected:
    Object();

private:
    friend class World;
    friend std::shared_ptr<HandleBlock> detail::BlockOf(Object* object);

    std::shared_ptr<HandleBlock> _block;
    int64_t _instanceId = 0;
};

}  // namespace engine
