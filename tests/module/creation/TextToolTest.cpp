// The text tool in the running creation scene on the simulated phone: typing and the word filter,
// the submit button's visibility, placing the text, the font button's cycle and the palette's
// pages, and styling the active text.

#include "engine/base/log.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/render/Font.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputField.h"
#include "engine/ui/PagedScroller.h"
#include "engine/ui/Popup.h"
#include "engine/ui/View.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/creation/ColorSelector.h"
#include "module/creation/ColorSelectorItem.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/creation/FontSelectionButton.h"
#include "module/creation/TextToolInputView.h"
#include "module/creation/TrelkTextToolManager.h"
#include "module/records/StickerRecords.h"
#include "module/ui/ViewShellPopups.h"
#include "tests/module/creation/CreationSceneTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

using namespace TrelkSignals::CreationTools;
namespace Objects = CreationObjects;

// Takes the text tool from typing to a styled text in the running scene. Type opens the input view
// when needed and enters text through the simulated touches; PressSubmit then waits for the submit
// button, which stays hidden while there are only spaces. A placed text opens the text tool, where
// the font button and the palette follow whichever text is made active and pass the user's choices
// back to it. Those two report over the signal bus, so the tests subscribe and count what is
// announced as well as reading the state.
class TextToolTest : public CreationSceneTest {
protected:
    void SetUp() override {
        StartCreating();
        // Buttons take presses once their views have finished showing.
        ASSERT_TRUE(Run([&] { return Shown(Objects::ToolsView); }));
    }

    TextToolInputView& Input() { return *Find(Objects::TextInputView).GetComponent<TextToolInputView>(); }
    engine::InputField& Field() {
        return *Find(std::string(Objects::TextInputView) + "/TextInput").GetComponent<engine::InputField>();
    }
    // Returns the canvas group because its alpha tells how far the button has faded; the button
    // component sits on the same object.
    engine::CanvasGroup& Submit() {
        return *Find(std::string(Objects::TextInputView) + "/SubmitButton").GetComponent<engine::CanvasGroup>();
    }
    FontSelectionButton& FontButton() {
        return *Find(std::string(Objects::TextToolView) + "/" + Objects::FontButton)
                    .GetComponent<FontSelectionButton>();
    }
    ColorSelector& Palette() {
        return *Find(std::string(Objects::TextToolView) + "/" + Objects::ColorPalette)
                    .GetComponent<ColorSelector>();
    }
    // Opens the input view with the tool bar's text button and types `text` into it.
    void Type(const std::string& text) {
        auto& button = *Find(std::string(Objects::ToolsView) + "/" + Objects::ToolBar + "/" +
                             Objects::TextButton)
                            .GetComponent<engine::Button>();
        engine::View& view = Input().View();
        // An input view that is already open is left alone, so a second call adds to the text
        // instead of starting over.
        if (!view.IsVisible()) {
            button.Press();
            // Waits for the Visible state, since IsVisible may already hold while the view is
            // still on its way in.
            ASSERT_TRUE(Run([&] { return view.State() == engine::ViewState::Visible; }));
        }
        runtime->Touches().TypeText(text);
        Frames(1);
    }
    // Once the button has faded in (it takes no press before).
    void PressSubmit() {
        // With nothing but spaces typed the button never appears, and this wait fails.
        ASSERT_TRUE(Run([&] { return Submit().Alpha() >= 1.0f; }));
        Submit().GetComponent<engine::Button>()->Press();
        Frames(1);
    }
    [[nodiscard]] int Texts() { return static_cast<int>(Tools().ActiveTrelkContentSystem()->Texts().size()); }
};

TEST_F(TextToolTest, TheFilterRefusesWordsInsideOthersInAnyCaseAndKeepsTheInput) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // The match may lie anywhere in a word and ignores case, so a harmless word that merely
    // contains a listed one, such as "Scunthorpe", is refused too. Spaces around or between words
    // make no difference to an accepted text.
    const Case cases[] = {
        {"Hello", true},        {"  Hello there ", true}, {"SHITAKE", false},
        {"superPenIS", false},  {"cunty", false},          {"Scunthorpe", false},
    };
    for (const Case& c : cases) {
        // IsFiltered is true for a refused text, hence the negation.
        EXPECT_EQ(Input().IsFiltered(c.typed), !c.accepted) << c.typed;
    }

    // Capturing starts before the typing so that the warning from the submit falls inside it.
    engine::ScopedLogCapture capture;
    Type("Shitake");
    PressSubmit();
    EXPECT_EQ(Texts(), 0);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning,
                                 "Users text input is not valid, failed filter checks."));
    engine::Handle<engine::Popup> popup = ViewShellPopups::Get(PopupName::InvalidTextInputPopup);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->IsVisible());
    EXPECT_EQ(Field().GetText(), "Shitake") << "the input stays as typed";
}

TEST_F(TextToolTest, ATextIsPlacedAsTypedAndOpensTheTextTool) {
    Type("  Hello  ");
    PressSubmit();
    // Must hold before the next line takes the first text.
    ASSERT_EQ(Texts(), 1);
    const TextSticker* record = Tools().ActiveTrelkContentSystem()->Texts()[0]->TextStickerContent();
    // The two spaces on either side are kept: nothing is trimmed on the way into the record.
    EXPECT_EQ(record->Text, std::optional<std::string>("  Hello  "));
    EXPECT_EQ(GraphEventsNamed("ShowTextToolView"), 2) << "the manager's activation and the input's";
    ASSERT_TRUE(Run([&] { return Shown(Objects::TextToolView); }));
    ASSERT_TRUE(Run([&] { return !Input().View().IsVisible(); })) << "the input view closes";
}

TEST_F(TextToolTest, OnlySpacesKeepTheSubmitButtonHidden) {
    Type("   ");
    EXPECT_FALSE(Submit().GetGameObject().ActiveSelf());
    // Joins the three spaces already there, so the field now has one visible character.
    Type("a");
    ASSERT_TRUE(Run([&] { return Submit().Alpha() >= 1.0f; }));
    // Removes the "a" and leaves the three spaces, which must count as empty again.
    runtime->Touches().PressBackspace();
    ASSERT_TRUE(Run([&] { return !Submit().GetGameObject().ActiveSelf(); }))
        << "back to spaces: it fades out and goes";
}

TEST_F(TextToolTest, OutsideTheCreationZoneNothingIsPlacedAndTheInputStays) {
    Type("Hello");
    // Turned away only after typing, so that the submit is the one step made outside the zone.
    LookAway();
    PressSubmit();
    EXPECT_EQ(Texts(), 0);
    // The event's name has a space before "area" and is matched exactly.
    EXPECT_EQ(EventsNamed("create_trelk_outside_creatable area"), 1);
    EXPECT_TRUE(Input().View().IsVisible());
    EXPECT_EQ(GraphEventsNamed("ShowTextToolView"), 0);
}

TEST_F(TextToolTest, FontClicksCycleFromTheDefaultAndAnActivatedTextOnlyShowsItsFont) {
    FontSelectionButton& button = FontButton();
    // The fonts arrive over frames, and the list and the default are read only after that.
    ASSERT_TRUE(Run([&] { return button.IsLoaded(); }));
    std::vector<std::string> names;
    for (const auto& font : button.SelectableFonts()) {
        names.push_back(font->Name());
    }
    // The order matters as well as the names, because clicks step through the fonts in this order.
    ASSERT_EQ(names, (std::vector<std::string>{"Sans", "BoldSans", "Serif", "Mono"}));
    EXPECT_EQ(button.CurrentFontAsset()->Name(), "Sans") << "the pack's default";
    EXPECT_EQ(button.CurrentFontAssetIndex(), 0);

    ASSERT_TRUE(Tools().AddTextToTrelkContentSystem("Hello"));
    TrelkTextStickerObject& text = *Tools().ActiveTrelkContentSystem()->Texts()[0].Get();
    ASSERT_TRUE(Run([&] { return Shown(Objects::TextToolView); })) << "the text opens the tool";
    std::vector<std::string> announced;
    engine::Connection onFont = Bus().Subscribe<FontSelectionChangedSignal>(
        [&](const FontSelectionChangedSignal& s) { announced.push_back(s.FontAsset->Name()); });
    auto& click = *button.BaseButton();
    std::vector<std::string> shown;
    // Five clicks on four fonts go once past the end: from index 0 the steps are 1, 2, 3, 0, 1,
    // which ends on BoldSans.
    for (int i = 0; i < 5; ++i) {
        click.Press();
        shown.push_back(button.CurrentFontAsset()->Name());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"BoldSans", "Serif", "Mono", "Sans", "BoldSans"}));
    // Each press announces its font before it returns, since no frame runs in the loop.
    EXPECT_EQ(announced, shown);
    EXPECT_EQ(text.TextStickerContent()->TextFontName, std::optional<std::string>("BoldSans"))
        << "the active text takes each choice";

    // Another text in Mono: shown without a signal; the next click goes on from BoldSans.
    ASSERT_TRUE(Tools().AddTextToTrelkContentSystem("World"));
    TrelkTextStickerObject& mono = *Tools().ActiveTrelkContentSystem()->Texts()[1].Get();
    mono.AssignFont("Mono");
    // Activating a text changes the font shown but not the place in the cycle. The index is still
    // 1 from the fifth click, so the next click gives index 2, Serif, and not Sans, which would
    // follow Mono.
    Bus().Fire(SetActiveTrelkTextSignal{&mono});
    EXPECT_EQ(button.CurrentFontAsset()->Name(), "Mono");
    EXPECT_EQ(announced.size(), 5u);
    click.Press();
    EXPECT_EQ(button.CurrentFontAsset()->Name(), "Serif");
}

TEST_F(TextToolTest, WithoutItsFontsTheButtonSaysSoAndAClickChangesNothing) {
    engine::ScopedLogCapture capture;
    // Uses a button of its own, as the scene's button has its fonts.
    engine::Handle<engine::GameObject> object = engine::GameObject::Create("LostFonts");
    FontSelectionButton& button = *object->AddComponent<FontSelectionButton>();
    // The font data is set before Inject, so the load looks for the names that do not exist.
    button.SetFontData({"Font_Missing", "NoSuchFontLabel"});
    button.Inject(*runtime->Module().SceneContext());
    // IsLoaded means that the attempt is over, not that it found fonts, so it also turns true
    // here.
    ASSERT_TRUE(Run([&] { return button.IsLoaded(); }));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Could not load fonts for user selection"));
    EXPECT_TRUE(button.SelectableFonts().empty());
    int announced = 0;
    engine::Connection onFont = Bus().Subscribe<FontSelectionChangedSignal>([&] { ++announced; });
    ASSERT_TRUE(button.BaseButton()->IsInteractable()) << "interactive again after the load";
    // With no fonts to step through, the click must neither choose one nor announce anything.
    button.BaseButton()->Press();
    EXPECT_EQ(button.CurrentFontAsset(), nullptr);
    EXPECT_EQ(announced, 0);
}

TEST(FontSelectionButton, AShortFontNameIsItsFirstCapitalisedWord) {
    // Outer spaces go first, then the name is cut before the first capital that is not its first
    // letter: "SunnyHandBold" stops before "Hand", and "dejaVuSans" before "Vu". Without such a
    // capital the whole name stays, and an empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"SunnyHandBold", "Sunny"}, {"BoldSans", "Bold"}, {"mono", "mono"},
        {"  Serif ", "Serif"},      {"dejaVuSans", "deja"}, {"", ""},
    };
    for (const auto& [name, shortName] : cases) {
        EXPECT_EQ(FontSelectionButton::ShortName(name), shortName) << name;
    }
}

TEST_F(TextToolTest, ThePaletteFollowsTheActivatedTextsColourOntoItsPage) {
    ColorSelector& palette = Palette();
    // The test takes item 22 further down, so there must be at least 23.
    ASSERT_GE(palette.AllColorSelectors().size(), 23u);
    EXPECT_EQ(palette.ActiveColorItem(), palette.AllColorSelectors()[0].Get());
    ASSERT_TRUE(Tools().AddTextToTrelkContentSystem("Hello"));
    TrelkTextStickerObject& text = *Tools().ActiveTrelkContentSystem()->Texts()[0].Get();
    std::vector<engine::Color> announced;
    engine::Connection onColor = Bus().Subscribe<FontColorSelectionChangedSignal>(
        [&](const FontColorSelectionChangedSignal& s) { announced.push_back(s.NewColor); });
    int fonts = 0;
    engine::Connection onFont =
        Bus().Subscribe<FontSelectionChangedSignal>([&] { ++fonts; });

    ColorSelectorItem& item22 = *palette.AllColorSelectors()[22].Get();
    // Sets the colour on the text alone; the palette takes it up when the text is activated by the
    // signal below.
    text.SetTextColor(item22.ItemColor());
    Bus().Fire(SetActiveTrelkTextSignal{&text});
    EXPECT_EQ(palette.ActiveColorItem(), &item22);
    auto& pager = *Find(std::string(Objects::TextToolView) + "/" + Objects::ColorPalette)
                       .GetComponent<engine::PagedScroller>();
    // Pages count from 0, so item 22 lies on the third page and the palette has to scroll there by
    // itself.
    EXPECT_EQ(pager.CurrentPage(), 2);
    // Unlike the font button, the palette does announce the colour it takes from an activated
    // text, and does so once.
    EXPECT_EQ(announced.size(), 1u);

    // A colour outside the palette changes nothing.
    text.SetTextColor({0.123f, 0.456f, 0.789f, 1.0f});
    Bus().Fire(SetActiveTrelkTextSignal{&text});
    // The last matching item stays selected, although the active text now has another colour.
    EXPECT_EQ(palette.ActiveColorItem(), &item22);
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(fonts, 0) << "activating a text never announces a font";

    // A click on an item styles the active text.
    ASSERT_TRUE(Run([&] { return Shown(Objects::TextToolView); }));
    ColorSelectorItem& item3 = *palette.AllColorSelectors()[3].Get();
    // The text is still the active one, so the click replaces its unlisted colour with the item's.
    item3.BaseButton()->Press();
    EXPECT_EQ(palette.ActiveColorItem(), &item3);
    EXPECT_EQ(text.TextStickerContent()->TextColor, item3.ItemColor());
}

}  // namespace
}  // namespace trelk::testing
