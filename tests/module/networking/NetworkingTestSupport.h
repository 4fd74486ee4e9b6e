#pragma once
// What the networking tests share: a fixed-step runtime stepped until HTTP work is done, and a
// loopback backend that records each request as the server saw it.

#include "engine/async/Task.h"
#include "engine/scene/Runtime.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/support/RequestLog.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trelk::testing {

using engine::testing::RequestLog;
using engine::testing::SeenRequest;

class NetworkingTest : public ::testing::Test {
protected:
    // Steps frames, yielding between them, until `done` holds. The limit only keeps a broken
    // test from hanging; nothing depends on timing.
    bool StepUntil(const std::function<bool()>& done, int frameLimit = 2'000'000) {
        for (int i = 0; i < frameLimit && !done(); ++i) {
            runtime.Step();
            std::this_thread::yield();
        }
        return done();
    }

    // Runs `task` to completion and gives its result (rethrowing its error).
    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
        return std::move(task).Result();
    }

    // Runs `task` to completion and gives the error it failed with (null when it succeeded).
    template <typename T>
    std::exception_ptr AwaitFailure(engine::Task<T> task) {
        EXPECT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
        return task.Exception();
    }

    engine::testing::Runtime runtime;
};

// What `error` says; "" for none.
inline std::string ErrorText(const std::exception_ptr& error) {
    if (!error) {
        return "";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "<not a std::exception>";
    }
}

// Rethrows `error` as E and gives it to `check`; fails when `error` is null or another type.
template <typename E, typename F>
void ExpectError(const std::exception_ptr& error, F&& check) {
    ASSERT_TRUE(error) << "the task succeeded";
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        check(typed);
    } catch (const std::exception& other) {
        ADD_FAILURE() << "failed with another error: " << other.what();
    }
}

}  // namespace trelk::testing
