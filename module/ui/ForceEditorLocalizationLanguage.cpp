/*
 * Switches the localisation table's language on request, if the table has it.
 */
#include "module/ui/ForceEditorLocalizationLanguage.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"

namespace trelk {

void ForceEditorLocalizationLanguage::Inject(engine::Resolver& resolver) {
    _table = resolver.TryResolve<engine::LocalizationTable>();
}

bool ForceEditorLocalizationLanguage::ForceLanguage() {
    // A null table and an unknown language share the error below; otherwise the table's own result
    // is returned.
    if (_table != nullptr && _table->HasLanguage(language)) {
        return _table->SetCurrentLanguage(language);
    }
    engine::Log::Error("Could not find " + language + " language in the localization system");
    return false;
}

}  // namespace trelk
