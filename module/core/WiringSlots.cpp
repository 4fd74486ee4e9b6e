/*
 * Keeps an ordered list of keyed installer factories for each slot in one process-wide map.
 * SetWiring edits those lists while a build is being wired; InstallWiring later calls a slot's
 * factories in turn and applies each result to the given context. Nothing is constructed at
 * registration, so wiring must be in place before the context that reads the slot is built.
 */
#include "module/core/WiringSlots.h"

#include "engine/di/DiContext.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trelk {

namespace {

struct Contribution {
    std::string key;
    InstallerFactory factory;
};

// A function-local static is created on first use, so registration works even from another file's
// static initialiser.
std::map<WiringSlot, std::vector<Contribution>>& Slots() {
    static std::map<WiringSlot, std::vector<Contribution>> slots;
    return slots;
}

const char* SlotName(WiringSlot slot) {
    switch (slot) {
        case WiringSlot::AppNetworking:
            return "AppNetworking";
        case WiringSlot::AppSessionData:
            return "AppSessionData";
        case WiringSlot::AppCapture:
            return "AppCapture";
        case WiringSlot::AppLocation:
            return "AppLocation";
        case WiringSlot::AppAnalytics:
            return "AppAnalytics";
        case WiringSlot::ArSystems:
            return "ArSystems";
        case WiringSlot::CreationArSystems:
            return "CreationArSystems";
        case WiringSlot::ArSceneServices:
            return "ArSceneServices";
        case WiringSlot::CreationManagers:
            return "CreationManagers";
        case WiringSlot::DiscoveryManagers:
            return "DiscoveryManagers";
    }
    return "unknown";
}

}  // namespace

void SetWiring(WiringSlot slot, const std::string& key, InstallerFactory factory) {
    // Indexing creates an empty list for an unseen slot, even when the call only removes;
    // HasWiring therefore tests for emptiness too.
    std::vector<Contribution>& contributions = Slots()[slot];
    auto existing = std::find_if(contributions.begin(), contributions.end(),
                                 [&](const Contribution& c) { return c.key == key; });
    if (!factory) {
        if (existing != contributions.end()) {
            contributions.erase(existing);
        }
        return;
    }
    if (existing != contributions.end()) {
        // Replacing in place keeps the key's position: after A, B, C, setting A again still runs
        // it first, whereas removing and re-adding A runs it last.
        existing->factory = std::move(factory);
    } else {
        contributions.push_back({key, std::move(factory)});
    }
}

void ClearWiring() {
    Slots().clear();
}

bool HasWiring(WiringSlot slot) {
    auto found = Slots().find(slot);
    return found != Slots().end() && !found->second.empty();
}

void InstallWiring(WiringSlot slot, engine::DiContext& context) {
    auto found = Slots().find(slot);
    if (found == Slots().end()) {
        return;
    }
    // A copy: an installer may itself change the wiring of later contexts.
    const std::vector<Contribution> contributions = found->second;
    for (const Contribution& contribution : contributions) {
        // The installer is destroyed at the end of its iteration, so bindings must not keep a
        // pointer to it.
        std::unique_ptr<engine::Installer> installer = contribution.factory();
        if (!installer) {
            throw std::logic_error(std::string("wiring slot ") + SlotName(slot) +
                                   ": the installer '" + contribution.key + "' made nothing");
        }
        context.Install(*installer);
    }
}

}  // namespace trelk
