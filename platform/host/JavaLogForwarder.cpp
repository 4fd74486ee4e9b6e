/*
 * Write puts lines on a queue; the forwarder's own thread, in Run, takes them one at a time and
 * passes them to Java through Deliver. The lock is released during the Java call, so a listener
 * that logs can queue more. The queue, the counters and the stop flag share one mutex, and Run
 * ends only when stopping with an empty queue.
 */
#include "platform/host/JavaLogForwarder.h"

#include "platform/host/JniExceptions.h"
#include "platform/host/JniStrings.h"

namespace platform {

namespace {

jint LevelNumber(engine::LogLevel level) {
    switch (level) {
        case engine::LogLevel::Debug:
            return 0;
        case engine::LogLevel::Info:
            return 1;
        case engine::LogLevel::Warning:
            return 2;
        case engine::LogLevel::Error:
            return 3;
    }
    // Reached only by a value outside the enumeration, which is passed on as info.
    return 1;
}

// One flag per thread, set by Run, so the static query needs no forwarder to ask.
thread_local bool OnDeliveryThread = false;

}  // namespace

JavaLogForwarder::JavaLogForwarder(JNIEnv& env, jclass targetClass, const char* methodName)
    : _class(env, targetClass) {
    if (!_class) {
        throw JniError("no class to forward log lines to");
    }
    _method = env.GetStaticMethodID(_class.Get(), methodName, "(ILjava/lang/String;)V");
    ThrowIfJavaException(
        env, std::string("the log target has no static void ") + methodName + "(int, String)");
    // Started last, because Run uses the class and method set above and the checks before this may
    // throw.
    _thread = std::thread([this] { Run(); });
}

JavaLogForwarder::~JavaLogForwarder() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that Run cannot miss it between testing its condition and going
        // to sleep.
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void JavaLogForwarder::Write(engine::LogLevel level, std::string_view line) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(Line{level, std::string(line)});
        ++_queued;
    }
    _wake.notify_one();
}

void JavaLogForwarder::Flush() {
    std::unique_lock lock(_mutex);
    // Fixed once, so lines queued during the wait do not prolong it. With 5 queued, 3 delivered
    // and 1 failed, it waits for one more.
    const uint64_t target = _queued;
    _progress.wait(lock, [&] { return _delivered + _failed >= target; });
}

bool JavaLogForwarder::IsDeliveryThread() const {
    return std::this_thread::get_id() == _deliveryThread.load();
}

bool JavaLogForwarder::IsOnAnyDeliveryThread() {
    return OnDeliveryThread;
}

uint64_t JavaLogForwarder::DeliveredCount() const {
    std::lock_guard lock(_mutex);
    return _delivered;
}

uint64_t JavaLogForwarder::FailedCount() const {
    std::lock_guard lock(_mutex);
    return _failed;
}

void JavaLogForwarder::Run() {
    _deliveryThread.store(std::this_thread::get_id());
    OnDeliveryThread = true;
    // Without an attachment no line can be delivered; they are counted as failed so that Flush
    // still returns.
    JNIEnv* env = nullptr;
    // Kept outside the try block because `env` is used until Run ends.
    std::optional<ScopedJniAttachment> attachment;
    try {
        attachment.emplace("TrelkLog");
        env = &attachment->Env();
    } catch (const JniError&) {
        env = nullptr;
    }
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
        if (_queue.empty()) {
            break;  // stopping, and everything has been delivered
        }
        const Line line = std::move(_queue.front());
        _queue.pop_front();
        lock.unlock();
        bool delivered = false;
        if (env != nullptr) {
            try {
                Deliver(*env, line);
                delivered = true;
            } catch (const JniError&) {
                delivered = false;
            }
        }
        lock.lock();
        // Counted only after the Java call has ended, so Flush never returns while one of its
        // lines is still being delivered.
        ++(delivered ? _delivered : _failed);
        _progress.notify_all();
    }
}

void JavaLogForwarder::Deliver(JNIEnv& env, const Line& line) {
    // This thread does not return to Java between lines, so without a frame for each the local
    // references would pile up.
    LocalFrame frame(env, 2);
    LocalRef<jstring> text = ToJavaString(env, line.text);
    env.CallStaticVoidMethod(_class.Get(), _method, LevelNumber(line.level), text.Get());
    if (env.ExceptionCheck()) {
        // A pending exception would spoil the JNI calls for the next line.
        env.ExceptionClear();
        throw JniError("the log target threw");
    }
}

}  // namespace platform
