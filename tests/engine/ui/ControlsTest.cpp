/*
 * Checks canvas groups, toggles, toggle groups, text input and filled images on small hierarchies
 * of boxes. Input arrives either as simulated pointer and keyboard events or as direct calls on
 * the control, and the tests compare the resulting state with the change events that were logged.
 * The input field tests share a fixture that wires up a field, its text and its placeholder. The
 * fill tests compare polygon corners in a fixed order, so a change in where an outline begins
 * breaks them even if the shape is the same.
 */
#include "UiTestSupport.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using testing::UiTest;

TEST_F(UiTest, NestedGroupsMultiplyAlphaAndAndTheirFlags) {
    // The first fields set up the two groups; the last three are the results expected at the leaf
    // below both.
    struct Case {
        const char* name;
        float outerAlpha, innerAlpha;
        bool outerInteractable, innerInteractable;
        bool outerBlocks, innerBlocks;
        bool innerIgnoresParents;
        float alpha;
        bool interactable, blocks;
    };
    // Alpha multiplies (0.5 * 0.5 = 0.25) while each flag needs both groups to agree. In the last
    // row the inner group ignores its parents, so the outer alpha of 0.1 and its closed flags drop
    // out and 0.6 remains.
    const Case cases[] = {
        {"both open", 0.5f, 0.5f, true, true, true, true, false, 0.25f, true, true},
        {"outer closed", 1.0f, 0.8f, false, true, false, true, false, 0.8f, false, false},
        {"inner closed", 0.2f, 1.0f, true, false, true, false, false, 0.2f, false, false},
        {"inner ignores the outer", 0.1f, 0.6f, false, true, false, true, true, 0.6f, true, true},
    };
    for (const auto& c : cases) {
        Handle<GameObject> outer = Box("Outer", Rect(0, 0, 100, 100), nullptr, false);
        Handle<GameObject> inner = Box("Inner", Rect(0, 0, 100, 100), outer.Get(), false);
        Handle<GameObject> leaf = Box("Leaf", Rect(0, 0, 100, 100), inner.Get());
        auto outerGroup = outer->AddComponent<CanvasGroup>();
        auto innerGroup = inner->AddComponent<CanvasGroup>();
        outerGroup->SetAlpha(c.outerAlpha);
        outerGroup->SetInteractable(c.outerInteractable);
        outerGroup->SetBlocksRaycasts(c.outerBlocks);
        innerGroup->SetAlpha(c.innerAlpha);
        innerGroup->SetInteractable(c.innerInteractable);
        innerGroup->SetBlocksRaycasts(c.innerBlocks);
        innerGroup->SetIgnoreParentGroups(c.innerIgnoresParents);

        EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(*leaf), c.alpha) << c.name;
        EXPECT_EQ(CanvasGroup::AllowsInteraction(*leaf), c.interactable) << c.name;
        EXPECT_EQ(CanvasGroup::AllowsRaycasts(*leaf), c.blocks) << c.name;
        // The image has to apply the same product to its own colour, so the static query and what
        // is drawn agree.
        EXPECT_FLOAT_EQ(leaf->GetComponent<UiImage>()->EffectiveColor().a, c.alpha) << c.name;
        Object::DestroyImmediate(outer);
    }
}

TEST_F(UiTest, DisabledGroupHasNoEffect) {
    Handle<GameObject> panel = Box("Panel", Rect(0, 0, 100, 100));
    auto group = panel->AddComponent<CanvasGroup>();
    group->SetAlpha(0.0f);
    group->SetInteractable(false);
    // Both settings would close the panel if the group counted. Once disabled, it must act as if
    // absent: alpha 1 and interaction allowed.
    group->SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(*panel), 1.0f);
    EXPECT_TRUE(CanvasGroup::AllowsInteraction(*panel));
}

TEST_F(UiTest, ToggleNotifiesOnlyWhenAskedTo) {
    auto toggle = Box("Toggle", Rect(0, 0, 100, 100))->AddComponent<Toggle>();
    auto check =
        Box("Check", Rect(10, 10, 20, 20), &toggle->GetGameObject())->GetComponent<UiImage>();
    toggle->SetGraphic(check.Get());
    std::vector<bool> changes;
    engine::testing::KeepConnection(
        toggle->onValueChanged.Subscribe([&](bool on) { changes.push_back(on); }));
    // Handing a graphic to a toggle that is off hides it at once, without waiting for a change.
    EXPECT_FALSE(check->Enabled());

    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(check->Enabled());
    EXPECT_TRUE(changes.empty());

    // The toggle is on from the silent call, so this gives the one false event. The tap then flips
    // it back on for the true event; at (50, 50) it misses the check mark, which ends at 30.
    toggle->SetIsOn(false);
    toggle->SetIsOn(false);  // no change, no event
    Tap({50, 50});
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(toggle->IsOn());

    toggle->SetInteractable(false);
    Tap({50, 50});
    EXPECT_TRUE(toggle->IsOn()) << "a click on a non-interactable toggle changes nothing";
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(UiTest, ToggleGroupKeepsOneOn) {
    auto group = Box("Group", Rect(0, 0, 300, 100), nullptr, false)->AddComponent<ToggleGroup>();
    std::vector<Handle<Toggle>> toggles;
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i) {
        auto toggle =
            Box("T" + std::to_string(i), Rect(i * 100.0f, 0, 100, 100), &group->GetGameObject())
                ->AddComponent<Toggle>();
        toggle->SetGroup(group.Get());
        // The index is captured by value because it changes with every pass, while the log
        // outlives the loop and can be held by reference.
        engine::testing::KeepConnection(toggle->onValueChanged.Subscribe(
            [&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); }));
        toggles.push_back(toggle);
    }
    toggles[0]->SetIsOn(true);
    Tap({150, 50});
    // Switching the second toggle on makes the group switch the first one off, and that event
    // arrives before the new toggle's own.
    EXPECT_EQ(log, (std::vector<std::string>{"0+", "0-", "1+"}));
    EXPECT_EQ(group->ActiveToggles(), (std::vector<Toggle*>{toggles[1].Get()}));

    Tap({150, 50});  // switching the last one off is refused
    EXPECT_TRUE(toggles[1]->IsOn());
    // The refused tap must not raise an event either, neither an off nor an off followed by an on.
    EXPECT_EQ(log.size(), 3u);

    group->SetAllowSwitchOff(true);
    Tap({150, 50});
    EXPECT_FALSE(group->AnyTogglesOn());
    toggles[2]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(toggles[2]->IsOn());
    // The silent switch changed the third toggle without logging anything, so the last entry is
    // still the second toggle going off.
    EXPECT_EQ(log.back(), "1-");
}

// One list for each of the field's events, each in the order of firing.
struct InputLog {
    std::vector<std::string> changes;
    std::vector<std::string> submits;
    std::vector<std::string> endEdits;
};

// Builds a field with a text and a placeholder as children, and logs its events from the start.
// Tests may therefore compare whole lists, not just the latest entry.
class InputFieldTest : public UiTest {
protected:
    InputFieldTest() {
        field = Box("Field", Rect(0, 0, 400, 100))->AddComponent<InputField>();
        shown = Box("Text", Rect(0, 0, 400, 100), &field->GetGameObject())->AddComponent<Text>();
        // This text and the placeholder cover the whole field, so neither may be a raycast target:
        // the press is meant to land on the field beneath them.
        shown->SetRaycastTarget(false);
        placeholder =
            Box("Hint", Rect(0, 0, 400, 100), &field->GetGameObject())->GetComponent<UiImage>();
        placeholder->SetRaycastTarget(false);
        field->SetTextComponent(shown.Get());
        field->SetPlaceholder(placeholder.Get());
        engine::testing::KeepConnection(field->onValueChanged.Subscribe(
            [this](const std::string& t) { log.changes.push_back(t); }));
        engine::testing::KeepConnection(
            field->onSubmit.Subscribe([this](const std::string& t) { log.submits.push_back(t); }));
        engine::testing::KeepConnection(field->onEndEdit.Subscribe(
            [this](const std::string& t) { log.endEdits.push_back(t); }));
        // Something to press outside the field, for tests that end an edit by tapping elsewhere.
        Box("Elsewhere", Rect(500, 500, 100, 100));
    }
    // The field ends its edit when the world tears it down; the log must still be alive then.
    ~InputFieldTest() override { Object::DestroyImmediate(field); }
    Handle<InputField> field;
    Handle<Text> shown;
    Handle<UiImage> placeholder;
    // The subscribed callbacks write here through this object. As a member of the derived class it
    // is destroyed before the base fixture's members, hence the destructor's early teardown of the
    // field.
    InputLog log;
};

TEST_F(InputFieldTest, TypingNeedsTheFocusThatAPressGives) {
    events.SendText("ignored");
    EXPECT_EQ(field->GetText(), "");
    EXPECT_TRUE(placeholder->Enabled());

    Tap({50, 50});
    ASSERT_TRUE(field->IsFocused());
    EXPECT_EQ(events.CurrentSelectedGameObject(), &field->GetGameObject());
    events.SendText("Hi");
    events.SendText("!");
    EXPECT_EQ(field->GetText(), "Hi!");
    EXPECT_EQ(shown->GetText(), "Hi!");
    EXPECT_FALSE(placeholder->Enabled());
    // One change event per piece of text sent, not per character, and none for the text sent
    // before the field had the focus.
    EXPECT_EQ(log.changes, (std::vector<std::string>{"Hi", "Hi!"}));

    Tap({550, 550});  // pressing elsewhere ends the edit
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(log.endEdits, (std::vector<std::string>{"Hi!"}));
    // Losing the focus ends the edit but doesn't count as submitting it.
    EXPECT_TRUE(log.submits.empty());
}

TEST_F(InputFieldTest, TheHubsTypedTextGoesToTheFocusedField) {
    // Typing that arrives without a focused field is dropped, not kept for later: the text checked
    // below doesn't contain it.
    pointer.TypeText("lost");
    Step();
    EXPECT_EQ(field->GetText(), "") << "nothing has the focus";
    // The tap focuses the field in the frame that also brings the typing.
    pointer.BeginTouch(0, {50, 50});
    // Text and backspaces keep their order within the frame: "Hel" loses its l, then "y!" makes
    // "Hey!". The press has to be handled before the typing, or the field would not have the focus
    // yet.
    pointer.TypeText("Hel");
    pointer.PressBackspace();
    pointer.TypeText("y!");
    Step();
    EXPECT_EQ(field->GetText(), "Hey!");
    // Submitting takes the focus away although the finger is still down; the touch is only lifted
    // afterwards.
    pointer.PressSubmit();
    Step();
    EXPECT_EQ(log.submits, (std::vector<std::string>{"Hey!"}));
    EXPECT_FALSE(field->IsFocused());
    pointer.EndTouch(0);
    Step();
}

TEST_F(InputFieldTest, SubmitFiresBeforeEndEditAndNewlineSubmitsASingleLine) {
    field->ActivateInputField();
    // The newline submits what stands before it and ends the edit, so "def" finds no focused field
    // and is lost.
    events.SendText("abc\ndef");
    EXPECT_EQ(field->GetText(), "abc");
    EXPECT_EQ(log.submits, (std::vector<std::string>{"abc"}));
    EXPECT_EQ(log.endEdits, (std::vector<std::string>{"abc"}));
    EXPECT_FALSE(field->IsFocused());

    // In this mode a newline is ordinary text, so it takes an explicit Submit to end the edit.
    // Activating the field again keeps "abc", and the new text goes after it.
    field->SetLineType(LineType::MultiLineNewline);
    field->ActivateInputField();
    field->InsertText("\nx");
    EXPECT_EQ(field->GetText(), "abc\nx");
    field->Submit();
    EXPECT_EQ(log.submits.back(), "abc\nx");
}

TEST_F(InputFieldTest, CharacterLimitCountsCodePoints) {
    field->SetCharacterLimit(4);
    field->ActivateInputField();
    field->InsertText("h\xC3\xA9llo");  // "héllo": five code points, six bytes
    // Four code points but five bytes; a limit counted in bytes would have cut off the last l.
    EXPECT_EQ(field->GetText(), "h\xC3\xA9ll");
    // Three backspaces remove l, l and the two-byte é as one character. Removing single bytes
    // would leave half of it behind.
    field->Backspace();
    field->Backspace();
    field->Backspace();
    EXPECT_EQ(field->GetText(), "h");
    field->SetText("toolongtext");
    EXPECT_EQ(field->GetText(), "tool");
    field->SetTextWithoutNotify("");
    // The limit also cuts text set from code. Clearing without notice logs nothing, so "tool"
    // stays the last change, yet the placeholder has to reappear.
    EXPECT_EQ(log.changes.back(), "tool");
    EXPECT_TRUE(placeholder->Enabled());
}

TEST_F(InputFieldTest, NonInteractableFieldTakesNoFocus) {
    field->SetInteractable(false);
    Tap({50, 50});
    // Activation from code is refused just like the tap, and without the focus the inserted text
    // goes nowhere.
    field->ActivateInputField();
    EXPECT_FALSE(field->IsFocused());
    field->InsertText("x");
    EXPECT_EQ(field->GetText(), "");
}

TEST_F(UiTest, FilledImageShowsItsShare) {
    auto image = Box("Fill", Rect(0, 0, 100, 100))->GetComponent<UiImage>();
    // A centred pivot makes the 100 by 100 rectangle run from -50 to 50 on both axes; the expected
    // corners depend on that.
    image->GetComponent<RectTransform>()->SetPivot({0.5f, 0.5f});
    image->SetType(ImageType::Filled);
    // The size check returns from this lambda only, so a polygon with the wrong number of points
    // skips its own comparison and the test carries on with the next shape.
    auto expect = [&](std::vector<Vector2> expected, const char* what) {
        const auto polygon = image->FilledPolygon();
        ASSERT_EQ(polygon.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(ApproxEqual(polygon[i], expected[i], 1e-3f)) << what << " point " << i;
        }
    };
    image->SetFillMethod(FillMethod::Horizontal);
    // A quarter of 100 is 25, so the strip ends at -50 + 25 = -25.
    image->SetFillAmount(0.25f);
    expect({{-50, -50}, {-25, -50}, {-25, 50}, {-50, 50}}, "a quarter from the left");
    // The origin is a plain integer because each fill method reads it through its own enum, hence
    // the casts.
    image->SetFillOrigin(static_cast<int>(FillOrigin::Right));
    expect({{25, -50}, {50, -50}, {50, 50}, {25, 50}}, "a quarter from the right");
    image->SetFillMethod(FillMethod::Vertical);
    image->SetFillOrigin(static_cast<int>(FillOrigin::Bottom));
    image->SetFillAmount(0.5f);
    expect({{-50, -50}, {50, -50}, {50, 0}, {-50, 0}}, "the lower half");

    image->SetFillMethod(FillMethod::Radial360);
    image->SetFillOrigin(static_cast<int>(RadialOrigin::Top));
    image->SetFillClockwise(true);
    // A quarter of 360 degrees is 90: from the top middle, past the corner (50, 50), to the middle
    // of the right edge. The centre comes first.
    image->SetFillAmount(0.25f);
    expect({{0, 0}, {0, 50}, {50, 50}, {50, 0}}, "a clockwise quarter from the top");
    image->SetFillClockwise(false);
    // 0.375 * 360 = 135 degrees, which ends exactly on the bottom left corner. That corner must
    // appear once, not as both corner and end point.
    image->SetFillAmount(0.375f);
    expect({{0, 0}, {0, 50}, {-50, 50}, {-50, -50}}, "three eighths anticlockwise");
    image->SetFillAmount(0.0f);
    EXPECT_TRUE(image->FilledPolygon().empty());
    // The version must rise when the amount changes; the full image then comes back as the plain
    // rectangle, without a centre point.
    const uint64_t before = image->Version();
    image->SetFillAmount(1.0f);
    EXPECT_GT(image->Version(), before);
    expect({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, "full");
}

TEST_F(UiTest, RadialFillsSweepAboutACornerOrAnEdgeMiddle) {
    auto image = Box("Fill", Rect(0, 0, 100, 100))->GetComponent<UiImage>();
    image->GetComponent<RectTransform>()->SetPivot({0.5f, 0.5f});
    image->SetType(ImageType::Filled);
    struct Case {
        const char* name;
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        std::vector<Vector2> polygon;  // the sweep's centre first
    };
    // The amount is a share of the method's own sweep. In the third row, 0.75 * 90 = 67.5 degrees
    // from the top edge passes the far corner and meets the bottom edge at 50 - 100 * tan(22.5
    // degrees) = 8.579.
    const Case cases[] = {
        {"a quarter turn's half, anticlockwise from the bottom edge",
         FillMethod::Radial90,
         static_cast<int>(Origin90::BottomLeft),
         false,
         0.5f,
         {{-50, -50}, {50, -50}, {50, 50}}},
        {"the same clockwise: from the left edge",
         FillMethod::Radial90,
         static_cast<int>(Origin90::BottomLeft),
         true,
         0.5f,
         {{-50, -50}, {-50, 50}, {50, 50}}},
        {"three quarters about the top right corner, past the far corner",
         FillMethod::Radial90,
         static_cast<int>(Origin90::TopRight),
         false,
         0.75f,
         {{50, 50}, {-50, 50}, {-50, -50}, {8.579f, -50}}},
        {"half a half turn about the bottom middle: the right half",
         FillMethod::Radial180,
         static_cast<int>(Origin180::Bottom),
         false,
         0.5f,
         {{0, -50}, {50, -50}, {50, 50}, {0, 50}}},
        {"a quarter of a half turn about the left middle, clockwise from the top",
         FillMethod::Radial180,
         static_cast<int>(Origin180::Left),
         true,
         0.25f,
         {{-50, 0}, {-50, 50}, {0, 50}}},
    };
    for (const Case& c : cases) {
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillClockwise(c.clockwise);
        image->SetFillAmount(c.amount);
        const auto polygon = image->FilledPolygon();
        ASSERT_EQ(polygon.size(), c.polygon.size()) << c.name;
        for (size_t i = 0; i < polygon.size(); ++i) {
            EXPECT_TRUE(ApproxEqual(polygon[i], c.polygon[i], 1e-2f))
                << c.name << " point " << i << ": " << polygon[i];
        }
    }
    // An aspect-kept picture fills its own area, not the whole rectangle.
    image->SetFillMethod(FillMethod::Horizontal);
    image->SetFillOrigin(static_cast<int>(FillOrigin::Left));
    image->SetFillAmount(0.5f);
    // The area passed in is 100 by 50, so half of it ends at x = 0 and its top at y = 25. The
    // image's own rectangle would put that corner at (0, 50).
    const auto inArea = image->FilledPolygon(Rect(-50, -25, 100, 50));
    ASSERT_EQ(inArea.size(), 4u);
    EXPECT_TRUE(ApproxEqual(inArea[2], {0, 25}));
}

TEST(Utf8, CountsAndCutsWholeCodePoints) {
    // The é takes two bytes, so the three bytes make two code points, and the prefix of two must
    // keep both of its bytes.
    EXPECT_EQ(Utf8Length("h\xC3\xA9"), 2u);
    EXPECT_EQ(Utf8Prefix("h\xC3\xA9llo", 2), "h\xC3\xA9");
}

}  // namespace
}  // namespace engine
