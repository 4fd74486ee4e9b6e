/*
 * Checks how InjectGameObject and InjectScene pass a context to the injectable components of a
 * hierarchy. The fixture binds and builds one context, and the tests assemble objects under the
 * fixture's world. Components that get injected append a label to one shared vector, so a test can
 * compare the order of the calls with an expected list.
 */
#include "engine/di/InjectGameObject.h"

#include "engine/base/FrameLoop.h"
#include "engine/di/DiContext.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

struct Greeter {
    std::string greeting = "hello";
};

// Takes the Greeter from the context and notes its own label in the shared order.
class Wired : public Component, public IInjectable {
public:
    Wired(std::vector<std::string>& order, std::string label)
        : _order(order), _label(std::move(label)) {}
    void Inject(Resolver& resolver) override {
        // Resolving comes first, so a label in the order also proves that the Greeter was found; a
        // throwing Resolve leaves no label.
        greeter = &resolver.Resolve<Greeter>();
        _order.push_back(_label);
        if (onInject) {
            onInject();
        }
    }

    Greeter* greeter = nullptr;
    // Runs after the label is noted, which lets a test change the object in the middle of a walk.
    std::function<void()> onInject;

private:
    std::vector<std::string>& _order;
    std::string _label;
};

class Plain : public Component {};

class InjectGameObjectTest : public ::testing::Test {
protected:
    InjectGameObjectTest() {
        // The binding has to be registered before Build; the tests only resolve from the built
        // context.
        context.BindSingle<Greeter>();
        context.Build();
    }

    // Declared ahead of world and context because both are constructed from it, which also means
    // it is destroyed after them.
    FrameLoop loop{[] { return 0.0; }};
    World world{loop};
    DiContext context{"Scene", nullptr, &loop};
    std::vector<std::string> order;
};

TEST_F(InjectGameObjectTest, InjectsEveryInjectableOfTheObjectAndItsDescendantsInHierarchyOrder) {
    auto root = GameObject::Create("Root");
    auto first = GameObject::Create("First", *root);
    auto grandChild = GameObject::Create("GrandChild", *first);
    auto second = GameObject::Create("Second", *root);
    first->SetActive(false);  // inactive objects are wired too, before they first wake

    root->AddComponent<Wired>(order, "root.a");
    root->AddComponent<Plain>();
    root->AddComponent<Wired>(order, "root.b");
    auto deep = grandChild->AddComponent<Wired>(order, "grandChild");
    // Added before the component of `first`, yet expected after it, so the order must come from
    // the hierarchy and not from when components were added.
    second->AddComponent<Wired>(order, "second");
    first->AddComponent<Wired>(order, "first");

    InjectGameObject(context, *root);
    EXPECT_EQ(order,
              (std::vector<std::string>{"root.a", "root.b", "first", "grandChild", "second"}));
    // Comparing addresses shows that the component got the context's own instance and not a second
    // Greeter.
    EXPECT_EQ(deep->greeter, &context.Resolve<Greeter>());
}

TEST_F(InjectGameObjectTest, ComponentsAddedDuringAnInjectWaitForTheNextCall) {
    auto root = GameObject::Create("Root");
    auto spawner = root->AddComponent<Wired>(order, "spawner");
    // Limits the spawning to the first call; otherwise the second walk would add yet another
    // component.
    bool spawned = false;
    spawner->onInject = [&] {
        if (!spawned) {
            spawned = true;
            root->AddComponent<Wired>(order, "spawned");
        }
    };
    InjectGameObject(context, *root);
    EXPECT_EQ(order, std::vector<std::string>{"spawner"});
    InjectGameObject(context, *root);
    // The vector is not cleared in between: the first entry is from the first call, the other two
    // from the second.
    EXPECT_EQ(order, (std::vector<std::string>{"spawner", "spawner", "spawned"}));
}

TEST_F(InjectGameObjectTest, AMissingBindingReachesTheCaller) {
    struct NeedsMissing : Component, IInjectable {
        // Nothing binds the fixture's own type, so this Resolve throws.
        void Inject(Resolver& resolver) override { (void)resolver.Resolve<InjectGameObjectTest>(); }
    };
    auto root = GameObject::Create("Root");
    root->AddComponent<NeedsMissing>();
    root->AddComponent<Wired>(order, "after");
    EXPECT_THROW(InjectGameObject(context, *root), MissingBindingError);
    // "after" sits behind the throwing component on the same object, so an empty order shows that
    // the walk stopped there.
    EXPECT_TRUE(order.empty());
}

TEST_F(InjectGameObjectTest, InjectSceneWalksEveryRootInOrder) {
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B");
    // `b` gets its component first although `a` was created first; the expected order follows the
    // roots.
    b->AddComponent<Wired>(order, "b");
    a->AddComponent<Wired>(order, "a");
    GameObject::Create("Child", *b)->AddComponent<Wired>(order, "b.child");
    InjectScene(context, world.ActiveScene());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "b.child"}));
}

}  // namespace
}  // namespace engine
