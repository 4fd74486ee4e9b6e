// Kills a writing process at arbitrary points and checks that what it committed is intact.

#include "engine/storage/Preferences.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A value large enough to span several database pages, that tells whether it is whole.
std::string Payload(int64_t n) {
    const std::string mark = "<" + std::to_string(n) + ">";
    std::string text = mark;
    while (text.size() < 20'000) {
        text += std::to_string(n * 7919 + static_cast<int64_t>(text.size()) % 97);
    }
    return text + mark;
}

// Writes counter/payload pairs for ever, reporting each committed counter on `ackFd`.
[[noreturn]] void WriterMain(const fs::path& file, int ackFd) {
    try {
        auto prefs = Preferences::Open(file);
        for (int64_t n = 1; n < 1'000'000; ++n) {
            prefs->SetString("payload", Payload(n));
            prefs->SetInt("counter", n);
            if (write(ackFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) {
                _exit(3);
            }
        }
        _exit(0);
    } catch (...) {
        _exit(2);
    }
}

std::string IntegrityCheck(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

TEST(PreferencesCrash, AKilledWriterLeavesTheLastCommittedValuesIntact) {
    const engine::testing::ScratchFolder scratch;
    const fs::path folder = scratch.Path();
    const fs::path file = folder / "prefs.db";
    // Kill after different numbers of commits so the kill lands at different points of a write.
    for (int acksBeforeKill : {3, 11, 29}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriterMain(file, fds[1]);
        }
        close(fds[1]);
        int64_t lastAck = 0;
        for (int i = 0; i < acksBeforeKill; ++i) {
            int64_t n = 0;
            ASSERT_EQ(read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n))
                << "the writer stopped early";
            lastAck = n;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Commits acknowledged before the kill may still sit in the pipe.
        for (int64_t n = 0; read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) {
            lastAck = n;
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GT(lastAck, 0);

        ASSERT_EQ(IntegrityCheck(file), "ok");
        auto prefs = Preferences::Open(file);
        const auto counter = prefs->TryGetInt("counter");
        const auto payload = prefs->TryGetString("payload");
        ASSERT_TRUE(counter.has_value());
        ASSERT_TRUE(payload.has_value());
        // Every acknowledged commit survived; at most one more landed before the kill.
        EXPECT_GE(*counter, lastAck);
        EXPECT_LE(*counter, lastAck + 1);
        // The payload is whole: the one written with the counter, or the next one.
        EXPECT_TRUE(*payload == Payload(*counter) || *payload == Payload(*counter + 1))
            << "torn payload of " << payload->size() << " bytes after counter " << *counter;
        // The next writer starts over from 1, which the checks above allow for.
        prefs->DeleteAll();
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace engine
