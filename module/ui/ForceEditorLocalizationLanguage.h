#pragma once
// A development aid: makes one language the localisation table's current language, so that a
// developer sees the views in it. The table is the one bound in the scene's context, or the one
// given.

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/ui/LocalizationTable.h"

#include <string>

namespace trelk {

class ForceEditorLocalizationLanguage final : public engine::Component, public engine::IInjectable {
public:
    std::string language;

    // Takes the localisation table when one is bound.
    void Inject(engine::Resolver& resolver) override;
    // May be null; must outlive this component otherwise.
    void SetTable(engine::LocalizationTable* table) { _table = table; }

    // Switches the table to `language` when it has it; otherwise logs
    // "Could not find <language> language in the localization system". True when switched.
    bool ForceLanguage();

private:
    engine::LocalizationTable* _table = nullptr;
};

}  // namespace trelk
