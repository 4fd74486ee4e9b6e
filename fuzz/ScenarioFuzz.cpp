// Fuzzes the scenario reader of `trelk-sim run`. Bad input must fail with ScenarioError and
// nothing else, its message naming the file; what reads keeps the documented bounds: at least
// one phone and at most MaxPhones, uniquely named, steps within MaxSteps each with its place
// named, screenshot names that cannot leave their folder.
#include "apps/trelk-sim/Scenario.h"
#include "fuzz/FuzzSupport.h"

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
        std::set<std::string> names;
        for (const auto& phone : scenario.Phones) {
            fuzz::Check(names.insert(phone.Name).second, "phone names are unique", phone.Name);
            fuzz::Check(phone.Steps.size() <= trelk::sim::MaxSteps, "steps within the cap");
            for (const auto& step : phone.Steps) {
                fuzz::Check(step.Where.starts_with("phone " + phone.Name + ", step "),
                            "a step names its place", step.Where);
                fuzz::Check(step.Shot.find('/') == std::string::npos &&
                                step.Shot.find("..") == std::string::npos,
                            "a screenshot name stays in its folder", step.Shot);
            }
        }
    } catch (const trelk::sim::ScenarioError& error) {
        fuzz::Check(std::string_view(error.what()).starts_with("scenario fuzz.json"),
                    "a scenario error names the file", error.what());
    }
    return 0;
}
