/*
 * Checks a process-wide table of installer factories, grouped by slot and keyed by name. SetWiring
 * stores, replaces or removes a factory, and InstallWiring makes each installer of a slot and runs
 * it on a context. The installers used here append their name to g_installed, so that vector shows
 * what ran and in what order.
 */
#include "module/core/WiringSlots.h"

#include "engine/di/DiContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelk {
namespace {

// Shared by the installers of all tests in this group, so SetUp empties it before each one.
std::vector<std::string> g_installed;

class NamedInstaller final : public engine::Installer {
public:
    explicit NamedInstaller(std::string name) : _name(std::move(name)) {}
    void InstallBindings(engine::DiContext&) override { g_installed.push_back(_name); }

private:
    std::string _name;
};

InstallerFactory Named(const std::string& name) {
    // Copies the name into the factory, which is called later, after the argument may be gone.
    return [name] { return std::make_unique<NamedInstaller>(name); };
}

class WiringSlotsTest : public ::testing::Test {
protected:
    // The wiring outlives a single test, so it is cleared before and after: before, to drop what
    // others registered, and after, to leave nothing behind.
    void SetUp() override {
        ClearWiring();
        g_installed.clear();
    }
    void TearDown() override { ClearWiring(); }

    engine::DiContext context{"Test", nullptr, nullptr};
};

// Setting "serializer" again swaps its factory but keeps its first place, so "serializer v2" still
// runs ahead of "layering". The entry in the discovery slot must not run.
TEST_F(WiringSlotsTest, ContributionsRunInTheOrderTheirKeysWereFirstAdded) {
    SetWiring(WiringSlot::CreationManagers, "serializer", Named("serializer v1"));
    SetWiring(WiringSlot::CreationManagers, "layering", Named("layering"));
    SetWiring(WiringSlot::CreationManagers, "serializer",
              Named("serializer v2"));  // replaces in place
    SetWiring(WiringSlot::DiscoveryManagers, "other slot", Named("discovery"));
    InstallWiring(WiringSlot::CreationManagers, context);
    EXPECT_EQ(g_installed, (std::vector<std::string>{"serializer v2", "layering"}));
}

TEST_F(WiringSlotsTest, AnEmptyFactoryRemovesItsKeyAndEmptySlotsInstallNothing) {
    EXPECT_FALSE(HasWiring(WiringSlot::AppAnalytics));
    InstallWiring(WiringSlot::AppAnalytics, context);
    SetWiring(WiringSlot::AppAnalytics, "analytics", Named("analytics"));
    EXPECT_TRUE(HasWiring(WiringSlot::AppAnalytics));
    // The empty braces make an empty factory, which erases the key instead of storing something
    // that cannot be called.
    SetWiring(WiringSlot::AppAnalytics, "analytics", {});
    EXPECT_FALSE(HasWiring(WiringSlot::AppAnalytics));
    InstallWiring(WiringSlot::AppAnalytics, context);
    EXPECT_TRUE(g_installed.empty());
}

// A factory that can be called but returns null is an error, unlike an empty one, and the message
// must lead to the slot and key at fault.
TEST_F(WiringSlotsTest, AFactoryThatMakesNothingIsAFaultNamingSlotAndKey) {
    SetWiring(WiringSlot::ArSceneServices, "generator",
              [] { return std::unique_ptr<engine::Installer>(); });
    try {
        InstallWiring(WiringSlot::ArSceneServices, context);
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("ArSceneServices"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("'generator'"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace trelk
