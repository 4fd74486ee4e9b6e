#include "engine/base/CurrentInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
namespace {

// Stands for a class with a Current() look-up (a world, a frame loop, ...).
struct Service {
    Service() { current.Enter(this); }
    CurrentInstance<Service> current;
};

TEST(CurrentInstanceTest, TheLatestLiveInstanceIsCurrentWhateverOrderTheyGoIn) {
    // Every order of destroying three instances: after each step the latest one still alive is
    // current, never one already gone.
    std::array<int, 3> order{0, 1, 2};
    do {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        std::array<std::optional<Service>, 3> services;
        for (auto& service : services) {
            service.emplace();
        }
        EXPECT_EQ(CurrentInstance<Service>::Get(), &*services[2]);
        for (int gone : order) {
            services[static_cast<size_t>(gone)].reset();
            Service* latest = nullptr;
            for (auto& service : services) {
                if (service) {
                    latest = &*service;
                }
            }
            EXPECT_EQ(CurrentInstance<Service>::Get(), latest);
        }
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(CurrentInstance<Service>::Get(), nullptr);
}

TEST(CurrentInstanceTest, LeavingEarlyOrEnteringAgainMovesOnlyThatInstance) {
    Service first;
    auto second = std::make_unique<Service>();
    second->current.Leave();
    EXPECT_EQ(CurrentInstance<Service>::Get(), &first);
    second->current.Leave();  // a second leave changes nothing
    EXPECT_EQ(CurrentInstance<Service>::Get(), &first);

    second->current.Enter(second.get());
    first.current.Enter(&first);  // entering again makes it the latest, entered once
    EXPECT_EQ(CurrentInstance<Service>::Get(), &first);
    first.current.Leave();
    EXPECT_EQ(CurrentInstance<Service>::Get(), second.get());
    second.reset();
    EXPECT_EQ(CurrentInstance<Service>::Get(), nullptr);
}

}  // namespace
}  // namespace engine
