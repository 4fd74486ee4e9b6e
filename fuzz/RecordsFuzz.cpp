// Fuzzes the reader of trelk records and of the envelopes they arrive in. Bad input must fail
// with a RecordError and nothing else; what reads must write, and a record written with the
// plain mapping must read back to the same text. Any other exception aborts the run.
#include "module/records/DateTime.h"
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "module/records/detail/TrelkDataJsonConverter.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void FuzzRecord(std::string_view text) {
    trelk::TrelkData record;
    try {
        record = trelk::FromJson<trelk::TrelkData>(text);
    } catch (const trelk::RecordError&) {
        return;
    }
    const std::string published = trelk::ToJson(record);
    Check(nlohmann::ordered_json::accept(published));
    const std::string plain = trelk::detail::ToPlainJson(record);
    const auto again = trelk::FromJson<trelk::TrelkData>(plain);
    Check(trelk::detail::ToPlainJson(again) == plain);
    Check(trelk::ToJson(again) == published);
}

void FuzzEnvelope(std::string_view text) {
    try {
        const auto response = trelk::FromJson<trelk::WebResponse<trelk::TrelkDetailData>>(text);
        Check(nlohmann::ordered_json::accept(trelk::ToJson(response)));
    } catch (const trelk::RecordError&) {
    }
}

void FuzzDate(std::string_view text) {
    if (const auto date = trelk::DateTime::ParseIso(text)) {
        Check(trelk::DateTime::ParseIso(date->ToIsoString()) == date);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FuzzRecord(text);
    FuzzEnvelope(text);
    FuzzDate(text);
    return 0;
}
