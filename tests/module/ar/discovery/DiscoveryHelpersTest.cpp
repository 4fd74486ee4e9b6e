// The discovery pieces' rules that stand on their own: the hint picture's aspect ratio and the
// template keys a record asks the catalogue for.

#include "module/ar/discovery/DiscoveryInitView.h"
#include "module/ar/discovery/DiscoveryScanningView.h"
#include "module/records/TrelkData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelk::testing {
namespace {

// The cases meet both limits, 0.001 and 1000, from outside, while 4000 x 10 shows that a large
// ratio within them passes unchanged. A zero side gives 1 whichever side it is, so the division is
// never by zero.
TEST(DiscoveryHintAspectRatio, IsWidthOverHeightKeptWithinLimits) {
    struct Case {
        int width;
        int height;
        float aspect;
    };
    const std::vector<Case> cases = {
        {1280, 720, 1280.0f / 720.0f},
        {4000, 10, 400.0f},
        {1, 5000, 0.001f},       // 0.0002, clamped
        {200000, 1, 1000.0f},    // clamped from above
        {0, 100, 1.0f},          // no picture size: square
        {100, 0, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DiscoveryScanningView::HintAspectRatio(c.width, c.height), c.aspect)
            << c.width << " x " << c.height;
    }
}

// Takes raw JSON values so that a test can pass a key that is not text. The list is assigned even
// when there are no keys.
TrelkData RecordWithTemplates(const std::vector<JsonValue>& keys) {
    TrelkData record;
    std::vector<Shared<TemplateSticker>> stickers;
    for (const JsonValue& key : keys) {
        TemplateSticker sticker;
        sticker.RuntimeKey = key;
        stickers.push_back(sticker);
    }
    record.CustomContent.TemplateStickers = stickers;
    return record;
}

// The repeated TemplateSign keeps its first place and the number 42 is left out. TemplateSign
// before TemplateBox also proves that the keys are not sorted.
TEST(DiscoveryTemplateKeys, AreEachTextKeyOnceInRecordOrder) {
    const TrelkData record = RecordWithTemplates(
        {JsonValue::FromString("TemplateSign"), JsonValue::FromString("TemplateBox"),
         JsonValue::FromString("TemplateSign"), JsonValue::Parse("42")});
    EXPECT_EQ(DiscoveryInitView::TemplateRuntimeKeys(record),
              (std::vector<std::string>{"TemplateSign", "TemplateBox"}));
}

// Covers both a default record and one whose sticker list was assigned but is empty.
TEST(DiscoveryTemplateKeys, AreNoneWithoutTemplateStickers) {
    EXPECT_TRUE(DiscoveryInitView::TemplateRuntimeKeys(TrelkData{}).empty());
    EXPECT_TRUE(DiscoveryInitView::TemplateRuntimeKeys(RecordWithTemplates({})).empty());
}

}  // namespace
}  // namespace trelk::testing
