/*
 * Keeps an ordered handler list for each declared signal type and calls the handlers one after
 * another when that signal is fired. A signal has to be declared first: subscribing, firing,
 * counting and unsubscribing by target throw otherwise. While a signal is being fired its list
 * stays fixed, and changes wait in a queue that is applied when the outermost fire of that signal
 * ends. This state lives in a shared core that connections refer to weakly, so a connection
 * doesn't keep it alive.
 */
#include "engine/di/SignalBus.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <vector>

namespace engine {

namespace detail {

struct SignalSlot {
    // A subscription change requested while the signal was being fired.
    struct PendingChange {
        // Tells the two uses of handler apart: the subscriber to append when true, a probe to
        // compare targets with when false.
        bool add = false;
        std::unique_ptr<SignalHandler> handler;  // the handler to add, or the probe to remove
        uint64_t id = 0;                         // remove by id when there is no probe
    };

    std::string name;
    MissingSubscriberPolicy policy = MissingSubscriberPolicy::Required;
    std::vector<std::unique_ptr<SignalHandler>> handlers;  // subscription order
    std::vector<PendingChange> pending;
    int firing = 0;  // depth of nested fires of this signal; handlers is frozen while above 0
};

class SignalBusCore final : public Connectable {
public:
    // A Connection's release: key is the signal's std::type_info.
    void Disconnect(const void* key, uint64_t id) override {
        // An unknown signal is ignored here, whereas Slot throws for it.
        auto it = slots.find(std::type_index(*static_cast<const std::type_info*>(key)));
        if (it != slots.end()) {
            RemoveById(it->second, id);
        }
    }

    // Node-based map: a slot stays where it is while other signals are declared during a fire.
    std::unordered_map<std::type_index, SignalSlot> slots;
    // One counter serves every signal of the bus, so no two handlers share an id. It starts at 1,
    // which leaves 0 free for pending changes that carry no id.
    uint64_t nextId = 1;

    SignalSlot& Slot(std::type_index signal, const std::string& name, const char* action) {
        auto it = slots.find(signal);
        if (it == slots.end()) {
            throw UndeclaredSignalError(
                name, "Signal '" + name + "' " + action + " before it was declared on the bus");
        }
        return it->second;
    }

    void Add(SignalSlot& slot, std::unique_ptr<SignalHandler> handler) {
        if (slot.firing > 0) {
            // The id field stays 0 because the handler already carries its own.
            slot.pending.push_back({true, std::move(handler), 0});
        } else {
            slot.handlers.push_back(std::move(handler));
        }
    }

    void RemoveById(SignalSlot& slot, uint64_t id) {
        if (slot.firing > 0) {
            slot.pending.push_back({false, nullptr, id});
            return;
        }
        // An id that is no longer in the list erases nothing, so repeating a disconnect has no
        // further effect.
        std::erase_if(slot.handlers, [id](const auto& handler) { return handler->id == id; });
    }

    // Whether a handler with probe's target is subscribed once the pending changes apply.
    static bool WillBeSubscribed(const SignalSlot& slot, const SignalHandler& probe) {
        // Newest first, because the last change for a target decides. With A in handlers and
        // "remove A" pending the answer is false, so A may subscribe again; once "add A" is queued
        // too, it is true.
        for (auto it = slot.pending.rbegin(); it != slot.pending.rend(); ++it) {
            if (it->handler && it->handler->SameTarget(probe)) {
                return it->add;
            }
        }
        return std::any_of(slot.handlers.begin(), slot.handlers.end(),
                           [&](const auto& handler) { return handler->SameTarget(probe); });
    }

    // Replays the changes in request order, which also settles the new call order: handlers A, B
    // with "remove A, add A" pending end up as B, A.
    static void ApplyPending(SignalSlot& slot) {
        std::vector<SignalSlot::PendingChange> changes = std::move(slot.pending);
        slot.pending.clear();
        for (auto& change : changes) {
            if (change.add) {
                slot.handlers.push_back(std::move(change.handler));
                continue;
            }
            auto it = std::find_if(slot.handlers.begin(), slot.handlers.end(), [&](const auto& h) {
                return change.handler ? h->SameTarget(*change.handler) : h->id == change.id;
            });
            // The handler may already be gone, for example when one id was disconnected twice
            // during the same fire.
            if (it != slot.handlers.end()) {
                slot.handlers.erase(it);
            }
        }
    }
};

}  // namespace detail

namespace {
const Logger& BusLog() {
    static const Logger log("SignalBus");
    return log;
}
}  // namespace

// --- SignalBus ---

SignalBus::SignalBus() : _core(std::make_shared<detail::SignalBusCore>()) {
}

SignalBus::~SignalBus() {
    for ([[maybe_unused]] const auto& [type, slot] : _core->slots) {
        // With NDEBUG the assert expands to nothing and leaves the bindings unused, hence
        // maybe_unused.
        assert(slot.firing == 0 && "SignalBus destroyed while one of its signals is being fired");
    }
}

void SignalBus::Declare(std::type_index signal, const std::string& name,
                        MissingSubscriberPolicy policy) {
    // try_emplace leaves an existing slot untouched, so declaring again with the same policy keeps
    // its handlers and its first name.
    auto [it, inserted] = _core->slots.try_emplace(signal);
    if (inserted) {
        it->second.name = name;
        it->second.policy = policy;
        return;
    }
    if (it->second.policy != policy) {
        throw SignalError(name, "Signal '" + name +
                                    "' declared again with a different missing-subscriber policy");
    }
}

bool SignalBus::Declared(std::type_index signal) const {
    return _core->slots.contains(signal);
}

uint64_t SignalBus::AddMember(std::type_index signal, const std::string& name,
                              std::unique_ptr<detail::SignalHandler> handler) {
    auto& slot = _core->Slot(signal, name, "subscribed");
    // Checked before an id is taken or the list changes, so a rejected handler leaves the bus as
    // it was.
    if (detail::SignalBusCore::WillBeSubscribed(slot, *handler)) {
        throw SignalError(name, "Handler subscribed twice to signal '" + name + "'");
    }
    const uint64_t id = _core->nextId++;
    handler->id = id;
    _core->Add(slot, std::move(handler));
    return id;
}

bool SignalBus::RemoveMember(std::type_index signal, const std::string& name,
                             std::unique_ptr<detail::SignalHandler> probe) {
    auto& slot = _core->Slot(signal, name, "unsubscribed");
    if (!detail::SignalBusCore::WillBeSubscribed(slot, *probe)) {
        return false;
    }
    if (slot.firing > 0) {
        // The probe is kept in the queue because the search by target happens only when the fire
        // ends.
        slot.pending.push_back({false, std::move(probe), 0});
    } else {
        std::erase_if(slot.handlers,
                      [&](const auto& handler) { return handler->SameTarget(*probe); });
    }
    return true;
}

uint64_t SignalBus::AddFunction(std::type_index signal, const std::string& name,
                                std::unique_ptr<detail::SignalHandler> handler) {
    // Unlike AddMember there is no duplicate check; each call adds another handler with its own
    // id.
    auto& slot = _core->Slot(signal, name, "subscribed");
    uint64_t id = _core->nextId++;
    handler->id = id;
    _core->Add(slot, std::move(handler));
    return id;
}

void SignalBus::FireErased(std::type_index signal, const std::string& name, const void* payload) {
    auto& slot = _core->Slot(signal, name, "fired");
    if (slot.handlers.empty()) {
        if (slot.policy == MissingSubscriberPolicy::Required) {
            BusLog().Warning("Fired '{}' but nothing subscribes to it", name);
        }
        return;
    }
    // Ends the fire however it is left, so a throwing handler leaves the bus consistent.
    struct FireScope {
        detail::SignalSlot& slot;
        explicit FireScope(detail::SignalSlot& s) : slot(s) { ++slot.firing; }
        ~FireScope() {
            // A nested fire takes the depth from 1 to 2 and back to 1, and nothing is applied;
            // only the outer fire's end reaches 0.
            if (--slot.firing == 0) {
                detail::SignalBusCore::ApplyPending(slot);
            }
        }
        FireScope(const FireScope&) = delete;
        FireScope& operator=(const FireScope&) = delete;
    } scope(slot);
    // The list is frozen while firing, so indices stay valid through re-entrant fires.
    const size_t count = slot.handlers.size();
    // A handler removed during this fire is still reached, and one added during it is not. An
    // exception from a handler skips those after it.
    for (size_t i = 0; i < count; ++i) {
        slot.handlers[i]->Invoke(payload);
    }
}

Connection SignalBus::MakeConnection(const std::type_info& signal, uint64_t id) const {
    return Connection(std::weak_ptr<detail::Connectable>(_core), &signal, id);
}

size_t SignalBus::Count(std::type_index signal, const std::string& name) const {
    // Counts the current list only: changes queued during a fire don't show until it ends.
    return _core->Slot(signal, name, "queried").handlers.size();
}

}  // namespace engine
