// Layering: new objects on top, the selection above all after renumbering, background stickers
// at the bottom, deletions leaving gaps.

#include "ContentTestSupport.h"

#include "module/content/IActiveContentSystemSource.h"
#include "module/content/TrelkObjectLayeringSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"

namespace trelk::testing {
namespace {

using TrelkSignals::CreationTools::SelectedObjectChangedSignal;
using TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal;

// Stands in for the creation tools manager, which holds the content system being edited.
class ActiveSystem final : public IActiveContentSystemSource {
public:
    // Read again at each call, so a test can take the system away by clearing the handle after the
    // layering system was built.
    TrelkContentSystem* ActiveTrelkContentSystem() const override { return system.Get(); }
    engine::Handle<TrelkContentSystem> system;
};

class LayeringTest : public ContentTest {
protected:
    // The layering system is constructed with the source and numbers objects in answer to signals,
    // so it must be initialized before the first Add.
    void SetUp() override {
        Build();
        active.system = NewSystem();
        layering = std::make_unique<TrelkObjectLayeringSystem>(bus, active);
        layering->Initialize();
    }
    void TearDown() override { layering->Dispose(); }

    // Fires the content updated signal with the new object, which is what leads the layering
    // system to give it a layer.
    engine::Handle<TrelkStickerSpriteStickerObject> Add(const std::string& address) {
        auto sticker = generator->AddSpriteSticker(*active.system, address, HitData::Identity());
        bus.Fire(TrelkContentSystemContentUpdatedSignal(sticker.Get()));
        return sticker;
    }
    void Select(TrelkObject* object) { bus.Fire(SelectedObjectChangedSignal{object}); }
    // Checks that the renderer draws at the layer the record stores, then returns that layer, so
    // each use tests both places at once.
    static int Layer(const engine::Handle<TrelkStickerSpriteStickerObject>& sticker) {
        EXPECT_EQ(sticker->StickerRenderer()->SortingOrder(), sticker->Content()->OrderInLayer);
        return sticker->Content()->OrderInLayer;
    }

    // Declared before the layering system that is constructed with it, so it is destroyed after
    // it.
    ActiveSystem active;
    std::unique_ptr<TrelkObjectLayeringSystem> layering;
};

TEST_F(LayeringTest, AddedStickersGoOnTopAndTheSelectionIsRaisedAboveAll) {
    auto a = Add("Atlas_Summer_Beach_Stickers[Ball]");
    auto b = Add("Atlas_Summer_Beach_Stickers[Shell]");
    auto c = Add("Atlas_Summer_Beach_Stickers[Ball]");
    EXPECT_EQ(std::vector<int>({Layer(a), Layer(b), Layer(c)}), std::vector<int>({1, 2, 3}));
    Select(a.Get());
    // The values fit numbering by list position from zero, then raising the selection to the count
    // plus one: a, b, c become 0, 1, 2, then a becomes 3 + 1 = 4.
    EXPECT_EQ(std::vector<int>({Layer(a), Layer(b), Layer(c)}), std::vector<int>({4, 1, 2}));
}

TEST_F(LayeringTest, BackgroundStickersStayAtTheBottomInAnyLetterCase) {
    SpriteSticker upper;
    upper.StickerCategory = "BACKGROUND";
    EXPECT_TRUE(TrelkObjectLayeringSystem::IsBackgroundSticker(&upper));
    auto background = Add("Atlas_Nature_Backgrounds_Stickers[sunrise]");
    auto ball = Add("Atlas_Summer_Beach_Stickers[Ball]");
    EXPECT_EQ(Layer(background), -1);
    // The background counts as an object although it sits at -1, so the second object added gets
    // 2.
    EXPECT_EQ(Layer(ball), 2);
    // Selecting a background leaves the other layers alone: renumbering by position would have
    // moved the ball from 2 to 1.
    Select(background.Get());
    EXPECT_EQ(Layer(background), -1);
    EXPECT_EQ(Layer(ball), 2);
    Select(ball.Get());
    EXPECT_EQ(Layer(background), -1);
    EXPECT_EQ(Layer(ball), 3);
    TextSticker text;
    EXPECT_FALSE(TrelkObjectLayeringSystem::IsBackgroundSticker(&text));
}

TEST_F(LayeringTest, DeletionLeavesGapsUntilTheNextSelection) {
    auto a = Add("Atlas_Summer_Beach_Stickers[Ball]");
    auto b = Add("Atlas_Summer_Beach_Stickers[Shell]");
    auto c = Add("Atlas_Summer_Beach_Stickers[Ball]");
    active.system->RemoveTrelkObject(b.Get());
    engine::Object::DestroyImmediate(&b->GetGameObject());
    // A deletion is announced with a null object; there is nothing to place, so the others keep 1
    // and 3.
    bus.Fire(TrelkContentSystemContentUpdatedSignal(nullptr));
    EXPECT_EQ(Layer(a), 1);
    EXPECT_EQ(Layer(c), 3);
    Select(c.Get());
    EXPECT_EQ(Layer(a), 0);
    // Two objects are left, so the selection gets 2 + 1 = 3, the same number it had before.
    EXPECT_EQ(Layer(c), 3);
}

TEST_F(LayeringTest, ASelectedTemplateObjectGetsItsLayerInTheRecordOnly) {
    auto a = Add("Atlas_Summer_Beach_Stickers[Ball]");
    auto box = engine::GameObject::Create("Box")->AddComponent<TrelkTemplateStickerObject>();
    (void)generator->AddTemplateSticker(*active.system, *box);
    bus.Fire(TrelkContentSystemContentUpdatedSignal(box.Get()));
    // Read straight from the record, since Layer takes sprite stickers and compares with their
    // renderer.
    EXPECT_EQ(box->Content()->OrderInLayer, 2);
    Select(box.Get());
    EXPECT_EQ(Layer(a), 0);
    EXPECT_EQ(box->Content()->OrderInLayer, 3);
}

TEST_F(LayeringTest, ADestroyedObjectStillListedStopsTheRenumbering) {
    auto a = Add("Atlas_Summer_Beach_Stickers[Ball]");
    auto b = Add("Atlas_Summer_Beach_Stickers[Shell]");
    auto c = Add("Atlas_Summer_Beach_Stickers[Ball]");
    // The object is destroyed without RemoveTrelkObject, so the system still lists it between a
    // and c.
    engine::Object::DestroyImmediate(&b->GetGameObject());
    Select(c.Get());
    EXPECT_EQ(Layer(a), 0);
    // The pass reaches a and ends at b: c keeps the 3 from its adding, where a full pass would
    // give 3 + 1 = 4.
    EXPECT_EQ(Layer(c), 3);  // not raised
}

TEST_F(LayeringTest, SignalsWithoutAnActiveContentSystemAreIgnored) {
    auto a = Add("Atlas_Summer_Beach_Stickers[Ball]");
    active.system = {};
    bus.Fire(TrelkContentSystemContentUpdatedSignal(a.Get()));
    Select(a.Get());
    // Still the layer from adding; a handled selection of this single object would have raised it
    // to 1 + 1 = 2.
    EXPECT_EQ(a->Content()->OrderInLayer, 1);
}

}  // namespace
}  // namespace trelk::testing
