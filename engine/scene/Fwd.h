#pragma once
// Forward declarations of the scene types, for headers that only pass them around.

namespace engine {

class Object;
class Component;
class GameObject;
class Transform;
class Scene;
class SceneManager;
class AsyncOperation;
class World;
template <typename T>
class Handle;

}  // namespace engine
