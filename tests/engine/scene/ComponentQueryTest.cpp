/*
 * Checks how components and objects are found and what handles to them mean. The tests build small
 * hierarchies from a few component types and query them by class, base class, interface, name or
 * path, with objects switched inactive in between. Results are compared as handles, which identify
 * a target instead of its contents and keep doing so after the target is destroyed.
 */
#include "SceneTestSupport.h"

#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace engine::testing {
namespace {

using SceneComponentQuery = SceneTest;

// Deliberately not a Component, so a lookup by this type can succeed only by examining the
// component's actual class.
class IClickable {
public:
    virtual ~IClickable() = default;
    virtual int Click() = 0;
};

class Widget : public Component {};
class Button : public Widget, public IClickable {
public:
    // The value reaches this constructor through the arguments of AddComponent and lets a test
    // tell buttons apart.
    explicit Button(int value) : _value(value) {}
    int Click() override { return _value; }

private:
    int _value;
};
class Label : public Widget {};

TEST_F(SceneComponentQuery, LookUpsMatchBaseClassesAndInterfaces) {
    auto object = GameObject::Create("Panel");
    auto label = object->AddComponent<Label>();
    auto button = object->AddComponent<Button>(7);
    EXPECT_EQ(object->GetComponent<Widget>(), label);  // first in order of addition
    EXPECT_EQ(object->GetComponent<Button>(), button);
    Handle<IClickable> clickable = object->GetComponent<IClickable>();
    ASSERT_TRUE(clickable);
    EXPECT_EQ(clickable->Click(), 7);
    // The two handles have different static types, yet they must compare equal because they refer
    // to one component.
    EXPECT_EQ(clickable, button);
    EXPECT_EQ(object->GetComponents<Widget>().size(), 2u);
    EXPECT_EQ(object->GetComponents<Component>().size(), 3u);  // with the Transform
    EXPECT_FALSE(object->GetComponent<Recorder>());
    EXPECT_EQ(&label->GetGameObject(), object.Get());
    EXPECT_EQ(&label->GetTransform(), &object->GetTransform());
    EXPECT_EQ(label->GetComponent<Button>(), button);
}

TEST_F(SceneComponentQuery, ChildrenAndParentSearchesSkipInactiveObjectsUnlessAsked) {
    auto root = GameObject::Create("Root");
    auto middle = GameObject::Create("Middle", *root);
    auto leaf = GameObject::Create("Leaf", *middle);
    auto other = GameObject::Create("Other", *root);
    auto leafButton = leaf->AddComponent<Button>(1);
    auto otherButton = other->AddComponent<Button>(2);
    otherButton->SetEnabled(false);  // disabled components still count

    // Middle's whole branch is searched before Other, although Leaf lies a level deeper.
    EXPECT_EQ(root->GetComponentInChildren<Button>(), leafButton);  // depth first
    auto all = root->GetComponentsInChildren<IClickable>();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], leafButton);
    EXPECT_EQ(all[1], otherButton);

    // Deactivating Middle also takes Leaf out of the search, although Leaf itself was not switched
    // off.
    middle->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Button>(), otherButton);
    EXPECT_EQ(root->GetComponentsInChildren<Button>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Button>(true).size(), 2u);
    // Leaf and Middle are both skipped as inactive, which leaves Root's Transform. With true the
    // search starts at Leaf itself and stops there.
    EXPECT_EQ(leaf->GetComponentInParent<Transform>(), Handle<Transform>(&root->GetTransform()));
    EXPECT_EQ(leaf->GetComponentInParent<Transform>(true),
              Handle<Transform>(&leaf->GetTransform()));

    middle->SetActive(true);
    auto rootLabel = root->AddComponent<Label>();
    EXPECT_EQ(leaf->GetComponentInParent<Label>(), rootLabel);
    EXPECT_EQ(leafButton->GetComponentInParent<Widget>(), leafButton);  // itself first
}

TEST_F(SceneComponentQuery, HandlesCompareByIdentityAndKeyContainers) {
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B");
    Handle<GameObject> a2 = GameObject::Find("A");
    EXPECT_EQ(a, a2);
    EXPECT_FALSE(a == b);
    std::unordered_set<Handle<GameObject>> set{a, b, a2};
    EXPECT_EQ(set.size(), 2u);
    std::unordered_map<Handle<Component>, int> byComponent;
    byComponent[Handle<Component>(&a->GetTransform())] = 1;
    // Refers to the same Transform as the key above, so it overwrites the entry and adds none.
    byComponent[a->GetComponent<Transform>()] = 2;
    EXPECT_EQ(byComponent.size(), 1u);

    Object::DestroyImmediate(a);
    EXPECT_FALSE(a);
    EXPECT_FALSE(a2.IsValid());
    EXPECT_TRUE(a == nullptr);
    // Equality does not depend on the target being alive. Although a dead handle equals nullptr,
    // it differs from an empty handle, so the two checks are not interchangeable.
    EXPECT_EQ(a, a2);  // still the same (now gone) target
    EXPECT_FALSE(a == Handle<GameObject>());
    EXPECT_THROW((void)a->Name(), MissingReferenceError);
    EXPECT_THROW((void)Handle<GameObject>()->Name(), MissingReferenceError);
    EXPECT_EQ(a.As<GameObject>().Get(), nullptr);
}

TEST_F(SceneComponentQuery, FindAndFindObjectsOfTypeSeeActiveObjectsOfAllLoadedScenes) {
    auto ui = GameObject::Create("UI");
    auto panel = GameObject::Create("Panel", *ui);
    panel->AddComponent<Label>();
    auto kept = GameObject::Create("Kept");
    kept->AddComponent<Label>();
    // Kept no longer depends on the loaded scene, but searches must still see it.
    Object::DontDestroyOnLoad(kept);
    auto hidden = GameObject::Create("Hidden");
    hidden->AddComponent<Label>();
    hidden->SetActive(false);

    EXPECT_EQ(GameObject::Find("Panel"), panel);
    EXPECT_EQ(GameObject::Find("UI/Panel"), panel);
    EXPECT_EQ(GameObject::Find("Kept"), kept);
    EXPECT_FALSE(GameObject::Find("Hidden"));
    EXPECT_FALSE(GameObject::Find("Nothing"));
    // Counts the labels on Panel and Kept; Hidden's label joins them only when inactive objects
    // are asked for.
    EXPECT_EQ(world.FindObjectsOfType<Label>().size(), 2u);
    EXPECT_EQ(world.FindObjectsOfType<Label>(true).size(), 3u);
    EXPECT_EQ(world.FindObjectOfType<Label>(), panel->GetComponent<Label>());
}

TEST_F(SceneComponentQuery, LayerTagAndNames) {
    auto object = GameObject::Create("Camera");
    EXPECT_EQ(object->Tag(), "Untagged");
    object->SetTag("MainCamera");
    EXPECT_TRUE(object->CompareTag("MainCamera"));
    object->SetLayer(31);
    EXPECT_EQ(object->Layer(), 31);
    // Valid layers run from 0 to 31, one for each bit of a 32-bit mask.
    EXPECT_THROW(object->SetLayer(32), std::out_of_range);
    EXPECT_THROW(object->SetLayer(-1), std::out_of_range);
    auto label = object->AddComponent<Label>();
    EXPECT_EQ(label->Name(), "Camera");
    // A component shares its object's name but has an ID of its own.
    EXPECT_NE(label->GetInstanceID(), object->GetInstanceID());
}

}  // namespace
}  // namespace engine::testing
