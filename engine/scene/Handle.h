#pragma once
// Weak handles to game objects and components.
//
// A handle reads as empty (`operator bool` false, `Get()` null) once its target is destroyed:
// after the end-of-frame destruction for `Destroy`, at once for `DestroyImmediate`. Handles are
// cheap to copy (one shared block per target), compare by target identity and hash, so they can
// key containers. `->` and `*` on an empty handle throw `MissingReferenceError` instead of
// touching freed memory.
//
// A handle may point at an interface a component implements: `Handle<IClickable>` works as long
// as the interface is polymorphic, since the target's block is found with a cross-cast.

#include "engine/scene/Object.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace engine {

namespace detail {
template <typename T>
Object* ToObject(T* target) {
    if constexpr (std::is_base_of_v<Object, T>) {
        return static_cast<Object*>(target);
    } else {
        static_assert(std::is_polymorphic_v<T>, "Handle<T> to an interface needs a polymorphic T");
        return dynamic_cast<Object*>(target);
    }
}
// The shared block of a live object (null for null or destroyed objects).
std::shared_ptr<HandleBlock> BlockOf(Object* object);
}  // namespace detail

// Thrown when code dereferences a handle whose target is gone.
class MissingReferenceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

template <typename T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}  // NOLINT: reads like a null pointer
    // From a live target (null gives an empty handle).
    Handle(T* target) {  // NOLINT: implicit on purpose, so `Handle<X> h = go->GetComponent<X>()`
                         // reads naturally
        if (target != nullptr) {
            _block = detail::BlockOf(detail::ToObject(target));
            _target = _block ? target : nullptr;
        }
    }
    template <typename U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
        Handle(const Handle<U>& other)  // NOLINT: upcasts are implicit, as for pointers
        : _block(other._block), _target(other._target) {}

    // The target, or null once it is destroyed.
    [[nodiscard]] T* Get() const { return IsValid() ? _target : nullptr; }
    [[nodiscard]] bool IsValid() const { return _block && _block->object != nullptr; }
    explicit operator bool() const { return IsValid(); }
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

    // The same target seen as another type; empty when it is not one.
    template <typename U>
    [[nodiscard]] Handle<U> As() const {
        return Handle<U>(dynamic_cast<U*>(Get()));
    }

    // Identity: two handles are equal when they were made for the same target (a handle to a
    // destroyed target is still equal to its copies, but not to an empty handle).
    template <typename U>
    friend bool operator==(const Handle& a, const Handle<U>& b) {
        return a.Identity() == b.Identity();
    }
    friend bool operator==(const Handle& a, std::nullptr_t) { return !a.IsValid(); }

    // What equality and hashing compare: the target's shared block (null for an empty handle).
    [[nodiscard]] const void* Identity() const { return _block.get(); }
    [[nodiscard]] size_t Hash() const { return std::hash<const void*>()(_block.get()); }

private:
    template <typename U>
    friend class Handle;

    T& Checked() const {
        if (!IsValid()) {
            throw MissingReferenceError(_block ? "The object behind this handle has been destroyed"
                                               : "The handle is empty");
        }
        return *_target;
    }

    std::shared_ptr<HandleBlock> _block;
    T* _target = nullptr;
};

template <typename T>
void Object::Destroy(const Handle<T>& handle, float delaySeconds) {
    if (T* target = handle.Get()) {
        Destroy(detail::ToObject(target), delaySeconds);
    }
}

template <typename T>
void Object::DestroyImmediate(const Handle<T>& handle) {
    if (T* target = handle.Get()) {
        DestroyImmediate(detail::ToObject(target));
    }
}

template <typename T>
void Object::DontDestroyOnLoad(const Handle<T>& handle) {
    if (T* target = handle.Get()) {
        DontDestroyOnLoad(detail::ToObject(target));
    }
}

}  // namespace engine

template <typename T>
struct std::hash<engine::Handle<T>> {
    size_t operator()(const engine::Handle<T>& handle) const { return handle.Hash(); }
};
