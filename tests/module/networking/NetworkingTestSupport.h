#pragma once
// What the networking tests share: a fixed-step runtime stepped until HTTP work is done, and a
// loopback backend that records each request as the server saw it.

#include "engine/async/Task.h"
#include "engine/scene/Runtime.h"
#include "tests/platform/http/LoopbackServer.h"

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

// One request as the server received it.
struct SeenRequest {
    std::string Method;
    std::string Path;    // decoded
    std::string Target;  // as sent, before decoding
    std::string Body;
    std::multimap<std::string, std::string, httplib::detail::ci> Headers;

    [[nodiscard]] std::string Header(const std::string& name) const {
        auto it = Headers.find(name);
        return it == Headers.end() ? "<absent>" : it->second;
    }
};

class RequestLog {
public:
    void Add(const httplib::Request& request) {
        std::lock_guard lock(_mutex);
        SeenRequest seen{request.method, request.path, request.target, request.body, {}};
        for (const auto& [name, value] : request.headers) {
            seen.Headers.emplace(name, value);
        }
        _requests.push_back(std::move(seen));
    }
    [[nodiscard]] std::vector<SeenRequest> All() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    [[nodiscard]] SeenRequest Last() const {
        std::lock_guard lock(_mutex);
        return _requests.empty() ? SeenRequest{} : _requests.back();
    }
    [[nodiscard]] size_t Count() const {
        std::lock_guard lock(_mutex);
        return _requests.size();
    }

private:
    mutable std::mutex _mutex;
    std::vector<SeenRequest> _requests;
};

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
