#pragma once
// Holds the session's trelk (app-wide): the id to discover, and the envelope being created or
// shown with its record. Survives scene loads; nothing clears it on exit.
//
// The envelope is shared: a flow that must keep working on a record after it is replaced (a
// publish still writing while a new creation starts) keeps the shared pointer.

#include "module/core/IActiveTrelkIdHolder.h"
#include "module/records/TrelkData.h"

#include <memory>
#include <optional>
#include <string>

namespace trelk {

class TrelkDataManager final : public IActiveTrelkIdHolder {
public:
    // Set by the host's discover command or DiscoverTrelkSignal; nothing until then.
    [[nodiscard]] const std::optional<std::string>& ActiveTrelkId() const override {
        return _activeTrelkId;
    }
    void SetActiveTrelkId(std::optional<std::string> id) override {
        _activeTrelkId = std::move(id);
    }

    // The envelope being created or the downloaded one being shown; null until GenerateNewTrelk
    // or a download sets one.
    [[nodiscard]] const std::shared_ptr<TrelkDetailData>& ActiveTrelkDetails() const {
        return _activeTrelkDetails;
    }
    void SetActiveTrelkDetails(std::shared_ptr<TrelkDetailData> details) {
        _activeTrelkDetails = std::move(details);
    }

    // The record inside the details; null without details or when the envelope holds no record.
    // Valid while the details it belongs to are alive.
    [[nodiscard]] TrelkData* ActiveTrelk() const;

    // New details holding a new record with the record's defaults.
    void GenerateNewTrelk();

private:
    std::optional<std::string> _activeTrelkId;
    std::shared_ptr<TrelkDetailData> _activeTrelkDetails;
};

}  // namespace trelk
