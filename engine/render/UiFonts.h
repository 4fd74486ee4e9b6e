#pragma once
// The fonts UI texts draw with when they name a font instead of holding one: fonts registered by
// name (the asset pack's "UIFonts" under their asset names) and a default for texts that name
// none, or one nobody registered. Characters a font lacks come from its fallbacks and the
// process-wide default fallbacks (the colour emoji font), as for every Font.
// Also the UI's text measure: `InstallTextMeasure` makes engine::Text size itself with this font
// stack (the canvas renderer installs it when it is made). Process-wide; main thread.

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Font;
class Text;

class UiFonts {
public:
    // A null font removes the name.
    static void Register(const std::string& name, std::shared_ptr<Font> font);
    // Null when no font has that name.
    [[nodiscard]] static std::shared_ptr<Font> Find(std::string_view name);
    [[nodiscard]] static const std::shared_ptr<Font>& Default();
    static void SetDefault(std::shared_ptr<Font> font);
    // Forgets every name and the default (tests).
    static void Clear();

    // The font `text` draws with: its own, else the one registered under its font name, else the
    // default. Null when there is none; an unknown name is logged once.
    [[nodiscard]] static std::shared_ptr<Font> FontFor(const Text& text);

    static void InstallTextMeasure();
};

}  // namespace engine
