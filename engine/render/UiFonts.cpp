/*
 * Picks the font for a UI text and measures texts with it. Names, the default font and the names
 * already warned about sit in one process-wide registry. The installed measure asks FontFor as
 * well, so a size comes from the same font choice that FontFor gives other callers.
 */
#include "engine/render/UiFonts.h"

#include "engine/base/log.h"
#include "engine/render/Font.h"
#include "engine/render/TextGeometry.h"
#include "engine/ui/Text.h"

#include <map>
#include <set>

namespace engine {

namespace {

struct FontRegistry {
    // The transparent comparator lets Find search by string_view without building a string.
    std::map<std::string, std::shared_ptr<Font>, std::less<>> byName;
    std::shared_ptr<Font> fallback;
    std::set<std::string, std::less<>> reportedUnknown;
};

FontRegistry& Fonts() {
    static FontRegistry registry;
    return registry;
}

class FontStackMeasure final : public ITextMeasure {
public:
    Vector2 PreferredSize(const Text& text, float wrapWidth) const override {
        const std::shared_ptr<Font> font = UiFonts::FontFor(text);
        // With no own, named or default font the text measures as zero.
        if (!font) {
            return {};
        }
        return text::PreferredSize(text.GetText(), *font, static_cast<float>(text.FontSize()),
                                   wrapWidth, text.LineSpacing());
    }
};

}  // namespace

void UiFonts::Register(const std::string& name, std::shared_ptr<Font> font) {
    FontRegistry& fonts = Fonts();
    if (font) {
        fonts.byName[name] = std::move(font);
        // Forgets the earlier warning, so if the name is removed later, its next failed lookup is
        // logged again.
        fonts.reportedUnknown.erase(name);
    } else {
        fonts.byName.erase(name);
    }
}

std::shared_ptr<Font> UiFonts::Find(std::string_view name) {
    const FontRegistry& fonts = Fonts();
    const auto it = fonts.byName.find(name);
    return it != fonts.byName.end() ? it->second : nullptr;
}

const std::shared_ptr<Font>& UiFonts::Default() {
    return Fonts().fallback;
}

void UiFonts::SetDefault(std::shared_ptr<Font> font) {
    Fonts().fallback = std::move(font);
}

void UiFonts::Clear() {
    FontRegistry& fonts = Fonts();
    fonts.byName.clear();
    fonts.fallback.reset();
    fonts.reportedUnknown.clear();
}

std::shared_ptr<Font> UiFonts::FontFor(const Text& text) {
    if (const auto& own = text.GetFont()) {
        return own;
    }
    FontRegistry& fonts = Fonts();
    const std::string& name = text.FontName();
    if (!name.empty()) {
        if (auto found = Find(name)) {
            return found;
        }
        // insert reports true only the first time a name goes in, which limits the warning to one
        // per name instead of one per lookup.
        if (fonts.reportedUnknown.insert(name).second) {
            Log::Warning("[UiFonts] no font named \"{}\": texts naming it use the default font",
                         name);
        }
    }
    return fonts.fallback;
}

void UiFonts::InstallTextMeasure() {
    // Text is given a bare pointer, so the measure is static and outlives this call; repeated
    // calls pass the same object.
    static const FontStackMeasure measure;
    Text::SetMeasure(&measure);
}

}  // namespace engine
