// Fuzzes the scenario reader of `trelk-sim run`. Bad input must fail with ScenarioError and
// nothing else, its message naming the file and, unless the text is not JSON at all, a line of
// it; what reads keeps the documented bounds: at least one phone and at most MaxPhones, uniquely
// named, steps within MaxSteps each with its place named, phone and screenshot names that
// cannot leave their folder.
#include "apps/trelk-sim/Scenario.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const trelk::sim::Scenario scenario = trelk::sim::ReadScenario(text, "fuzz.json");
        fuzz::Check(!scenario.Phones.empty() && scenario.Phones.size() <= trelk::sim::MaxPhones,
                    "one to MaxPhones phones");
        const auto plain = [](const std::string& name) {
            return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
            });
        };
        std::set<std::string> names;
        for (const auto& phone : scenario.Phones) {
            fuzz::Check(names.insert(phone.Name).second, "phone names are unique", phone.Name);
            fuzz::Check(plain(phone.Name), "a phone name is a plain name", phone.Name);
            fuzz::Check(phone.Steps.size() <= trelk::sim::MaxSteps, "steps within the cap");
            for (const auto& step : phone.Steps) {
                fuzz::Check(step.Where.starts_with("phone " + phone.Name + ", step "),
                            "a step names its place", step.Where);
                fuzz::Check(step.Kind != trelk::sim::StepKind::Screenshot || plain(step.Shot),
                            "a screenshot name is a plain name", step.Shot);
            }
        }
    } catch (const trelk::sim::ScenarioError& error) {
        const std::string_view message = error.what();
        fuzz::Check(message.starts_with("scenario fuzz.json: "), "a scenario error names the file",
                    message);
        fuzz::Check(error.Line() > 0 || message.starts_with("scenario fuzz.json: not valid JSON") ||
                        message.starts_with("scenario fuzz.json: nests deeper"),
                    "a scenario error names a line of the text", message);
        fuzz::Check(!message.starts_with("scenario fuzz.json: phones["),
                    "an error inside a phone names the phone, not a key path", message);
    }
    return 0;
}
