#pragma once
// A log sink that hands every line to a static Java method `void <name>(int level, String line)`
// (level: 0 debug, 1 info, 2 warning, 3 error), so that a host app sees the module's log where it
// sees its own. Lines are queued and delivered in order by a thread of the forwarder's own,
// attached to the VM: no Java code runs under the log's lock or on the thread that logged, so a
// Java listener may call back into native code (and log) freely.
//
// An exception thrown by the Java method is cleared and the line counted as failed; the
// forwarder never logs about itself, which would feed its own queue.

#include "engine/base/log.h"
#include "platform/host/JniRefs.h"

#include <jni.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class JavaLogForwarder final : public engine::ILogSink {
public:
    // Looks up `className.methodName(int, String)` through `targetClass`. Throws JniError when the
    // method does not exist. Starts the delivery thread.
    JavaLogForwarder(JNIEnv& env, jclass targetClass, const char* methodName);
    // Delivers what is queued, then ends the delivery thread. Detach the sink from the log first.
    ~JavaLogForwarder() override;
    JavaLogForwarder(const JavaLogForwarder&) = delete;
    JavaLogForwarder& operator=(const JavaLogForwarder&) = delete;

    // Any thread, under the log's lock: only queues.
    void Write(engine::LogLevel level, std::string_view line) override;

    // Returns once every line queued before the call has been delivered (or has failed). Must not
    // be called on the delivery thread (from the Java method), which would wait for itself.
    void Flush();
    // Whether the caller is this forwarder's delivery thread, i.e. runs inside the Java method.
    [[nodiscard]] bool IsDeliveryThread() const;
    // Whether the caller is the delivery thread of any forwarder.
    [[nodiscard]] static bool IsOnAnyDeliveryThread();

    [[nodiscard]] uint64_t DeliveredCount() const;
    [[nodiscard]] uint64_t FailedCount() const;

private:
    struct Line {
        engine::LogLevel level;
        std::string text;
    };

    void Run();
    void Deliver(JNIEnv& env, const Line& line);

    GlobalRef<jclass> _class;
    jmethodID _method = nullptr;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _progress;
    std::deque<Line> _queue;
    uint64_t _queued = 0;
    uint64_t _delivered = 0;
    uint64_t _failed = 0;
    bool _stopping = false;
    std::atomic<std::thread::id> _deliveryThread;
    std::thread _thread;
};

}  // namespace platform
