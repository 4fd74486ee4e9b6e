// The JNI plumbing against a real Java VM (one per test process, see EmbeddedJvm.h): looking up a
// published object, calling its methods, strings, exceptions, thread attachment, local reference
// hygiene and log forwarding. Every case ends with no Java exception pending.

#include "platform/host/JavaClassLoader.h"
#include "platform/host/JavaLogForwarder.h"
#include "platform/host/JavaStaticInstance.h"
#include "platform/host/JniEnvironment.h"
#include "platform/host/JniExceptions.h"
#include "platform/host/JniStrings.h"
#include "tests/platform/host/EmbeddedJvm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace platform {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Written with dots here; FindClass accepts the form with slashes too, as the class loader test
// shows.
constexpr const char* TargetClass = "platform.hosttest.Target";

// Resets the Java side before each test, since all tests share one VM and its static fields
// outlive a test. The static helpers use plain JNI calls instead of JavaStaticInstance, so what
// they report does not depend on the class most of these tests examine.
class JniBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override { StaticVoid(TargetClass, "reset"); }
    void TearDown() override { EXPECT_FALSE(env.ExceptionCheck()) << "a Java exception was left"; }

    // static void className.method()
    void StaticVoid(const char* className, const char* method) {
        // Declared before the class reference, so that the frame is destroyed after the reference
        // made inside it.
        LocalFrame frame(env, 4);
        LocalRef<jclass> type = loader.FindClass(env, className);
        const jmethodID id = env.GetStaticMethodID(type.Get(), method, "()V");
        // An unknown method yields a null id and a pending exception. Both have to be caught here,
        // because neither may be carried into the call below.
        ThrowIfJavaException(env, method);
        env.CallStaticVoidMethod(type.Get(), id);
        ThrowIfJavaException(env, method);
    }

    // static String className.method() or className.method(String)
    std::string StaticString(const char* className, const char* method,
                             const std::string* argument = nullptr) {
        LocalFrame frame(env, 4);
        LocalRef<jclass> type = loader.FindClass(env, className);
        // The descriptor has to match the call made further down: one String parameter if an
        // argument was given, none otherwise.
        const jmethodID id = env.GetStaticMethodID(
            type.Get(), method,
            argument ? "(Ljava/lang/String;)Ljava/lang/String;" : "()Ljava/lang/String;");
        ThrowIfJavaException(env, method);
        // Lives outside the branches so that the result outlasts the reference to the argument,
        // which is released at the end of its branch.
        LocalRef<jstring> text;
        if (argument) {
            LocalRef<jstring> javaArgument = ToJavaString(env, *argument);
            text = LocalRef<jstring>(env, static_cast<jstring>(env.CallStaticObjectMethod(
                                              type.Get(), id, javaArgument.Get())));
        } else {
            text = LocalRef<jstring>(
                env, static_cast<jstring>(env.CallStaticObjectMethod(type.Get(), id)));
        }
        // Checked before the text is read, because a method that threw leaves no usable result.
        ThrowIfJavaException(env, method);
        return ToStdString(env, text.Get());
    }

    // Through an object of its own, so that it works while Target.instance is cleared.
    std::string ThreadsNamed(const std::string& name) {
        // The reset puts a new object into the field. Calls recorded by the earlier one have to be
        // read before this helper is used.
        StaticVoid(TargetClass, "reset");
        return Published().CallStringMethod(env, "threadsNamed", {name});
    }

    // Returns a handle that has not looked anything up yet. The class and field are resolved on
    // first use, so a wrong name fails there and not here.
    JavaStaticInstance Published(const char* className = TargetClass) {
        return JavaStaticInstance(loader, className, "instance");
    }

    // Must stay above the loader, which is initialised from it: members are initialised in the
    // order of their declaration.
    JNIEnv& env = testing::EmbeddedJvmEnv(TRELK_TEST_CLASSPATH);
    JavaClassLoader loader = JavaClassLoader::System(env);
};

// --- Looking up the published object -----------------------------------------------------------

TEST_F(JniBoundaryTest, CallsReachThePublishedObjectWithTheirArguments) {
    JavaStaticInstance target = Published();
    target.CallVoidMethod(env, "noArguments", {});
    target.CallVoidMethod(env, "oneArgument", {"a"});
    target.CallVoidMethod(env, "twoArguments", {"b", "c"});
    EXPECT_EQ(target.CallStringMethod(env, "answer", {}), "an answer");
    EXPECT_TRUE(target.IsKnown());
    // Asks the Java side what arrived, so the names, the arguments and the order of the calls are
    // all checked, and not merely that nothing threw.
    EXPECT_EQ(StaticString(TargetClass, "publishedCalls"),
              "noArguments()|oneArgument(a)|twoArguments(b,c)|answer()");
}

// One way a lookup can fail. The fragment is the boundary's own wording, and javaException names
// the Java exception behind it for the rows where Java raised one.
struct LookupFailure {
    const char* name;
    const char* className;
    const char* fragment;
    const char* javaException;
    friend void PrintTo(const LookupFailure& c, std::ostream* out) { *out << c.name; }
};

class JniLookupFailureTest : public JniBoundaryTest,
                             public ::testing::WithParamInterface<LookupFailure> {};

TEST_P(JniLookupFailureTest, IsAJniErrorNamingTheCauseWithNothingPending) {
    const LookupFailure& c = GetParam();
    // Only this row needs preparing: its class is the ordinary Target, whose field has to be null
    // first. The row is recognised by its name, so the two strings must change together.
    if (std::string(c.name) == "NullInstance") {
        StaticVoid(TargetClass, "clear");
    }
    JavaStaticInstance target = Published(c.className);
    try {
        target.CallVoidMethod(env, "noArguments", {});
        // Reached only if the call did not throw. It records a failure without ending the test, so
        // the checks below still run.
        ADD_FAILURE() << "no error for " << c.name;
    } catch (const JniError& error) {
        EXPECT_THAT(error.what(), AllOf(HasSubstr(c.fragment), HasSubstr(c.javaException)));
    }
    // A failed lookup must not be remembered as a success, or the next call would use an object
    // that was never found.
    EXPECT_FALSE(target.IsKnown());
    // An ASSERT, because most JNI functions may not be called while an exception is pending, and
    // the next line calls Java again.
    ASSERT_FALSE(env.ExceptionCheck());
    // The thread can go on calling Java.
    EXPECT_EQ(ThreadsNamed("nobody"), "0");
}

// The rows break the lookup at successive stages: loading the class, running its static
// initialiser, finding a public field, and checking that the field is static, holds an object and
// is not null. A private field reads the same as a missing one because only public fields are
// searched. The $ separates a nested class from its outer class.
INSTANTIATE_TEST_SUITE_P(
    Causes, JniLookupFailureTest,
    ::testing::Values(
        LookupFailure{"MissingClass", "platform.hosttest.Absent",
                      "class 'platform.hosttest.Absent' could not be loaded",
                      "java.lang.ClassNotFoundException"},
        LookupFailure{"NoField", "platform.hosttest.OddFields$NoInstance",
                      "has no public field 'instance'", "java.lang.NoSuchFieldException"},
        LookupFailure{"PrivateField", "platform.hosttest.OddFields$PrivateInstance",
                      "has no public field 'instance'", "java.lang.NoSuchFieldException"},
        LookupFailure{"FieldNotStatic", "platform.hosttest.OddFields$NotStatic",
                      "field 'instance' of class 'platform.hosttest.OddFields$NotStatic' is not "
                      "static",
                      ""},
        LookupFailure{"PrimitiveField", "platform.hosttest.OddFields$Primitive",
                      "does not hold an object", ""},
        LookupFailure{"FailingStaticInitialiser", "platform.hosttest.OddFields$BrokenInitialiser",
                      "could not be loaded", "java.lang.ExceptionInInitializerError"},
        LookupFailure{"NullInstance", TargetClass,
                      "static field 'instance' of class 'platform.hosttest.Target' is null", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows a single handle through three states of the field: empty, filled, and filled with
// another object.
TEST_F(JniBoundaryTest, AnUnpublishedObjectIsLookedUpAgainAndKeptOnceFound) {
    StaticVoid(TargetClass, "clear");
    JavaStaticInstance target = Published();
    EXPECT_THROW(target.Get(env), JniError);

    StaticVoid(TargetClass, "reset");
    // The same handle is used again after its failure, which shows that the failed lookup was not
    // kept.
    target.CallVoidMethod(env, "oneArgument", {"first"});
    EXPECT_TRUE(target.IsKnown());

    // A later change of the field does not move the calls: the object was looked up once.
    StaticVoid(TargetClass, "reset");
    target.CallVoidMethod(env, "oneArgument", {"second"});
    EXPECT_EQ(StaticString(TargetClass, "publishedCalls"), "");
    // Asked through the handle, the object found first reports both calls, including the one made
    // after the field had changed.
    EXPECT_EQ(target.CallStringMethod(env, "calls", {}), "oneArgument(first)|oneArgument(second)");
}

TEST_F(JniBoundaryTest, MethodsAreFoundOnTheObjectsOwnClass) {
    // SubTarget.instance is declared as a Target but holds a SubTarget.
    JavaStaticInstance target = Published("platform.hosttest.SubTarget");
    // The method exists only on the subclass, so a search on the field's declared type would not
    // find it.
    EXPECT_EQ(target.CallStringMethod(env, "onlyInSubclass", {}), "subclass");
}

// --- Calling methods ---------------------------------------------------------------------------

struct CallFailure {
    const char* name;
    const char* method;
    // Only the value 1 matters, and only for methods called as void: every other value makes a
    // call without arguments, and returnsString is looked at first.
    int argumentCount;
    bool returnsString;
    const char* fragment;
    friend void PrintTo(const CallFailure& c, std::ostream* out) { *out << c.name; }
};

class JniCallFailureTest : public JniBoundaryTest,
                           public ::testing::WithParamInterface<CallFailure> {};

TEST_P(JniCallFailureTest, IsAJniErrorAndTheObjectStaysUsable) {
    const CallFailure& c = GetParam();
    JavaStaticInstance target = Published();
    try {
        // The way of calling decides the return type that is searched for. Asking for a string
        // from noArguments, which returns void, therefore fails while the method is looked up,
        // before anything runs.
        if (c.returnsString) {
            (void)target.CallStringMethod(env, c.method, {});
        } else if (c.argumentCount == 1) {
            target.CallVoidMethod(env, c.method, {"boom \xF0\x9F\x92\xA5"});
        } else {
            target.CallVoidMethod(env, c.method, {});
        }
        ADD_FAILURE() << "no error for " << c.name;
    } catch (const JniError& error) {
        EXPECT_THAT(error.what(), HasSubstr(c.fragment));
    }
    ASSERT_FALSE(env.ExceptionCheck());
    // The list must hold this one call. In the row with the wrong return type, noArguments would
    // appear twice if the failed attempt had run it after all.
    target.CallVoidMethod(env, "noArguments", {});
    EXPECT_EQ(target.CallStringMethod(env, "calls", {}), "noArguments()");
}

// The first three rows fail while the method is searched, and their text shows the full descriptor
// that was tried. In the last two the method is found and runs, then throws or returns null.
INSTANTIATE_TEST_SUITE_P(
    Causes, JniCallFailureTest,
    ::testing::Values(CallFailure{"MissingMethod", "absent", 0, false,
                                  "has no method absent()V: java.lang.NoSuchMethodError"},
                      CallFailure{"WrongParameterCount", "oneArgument", 0, false,
                                  "has no method oneArgument()V"},
                      CallFailure{"WrongReturnType", "noArguments", 0, true,
                                  "has no method noArguments()Ljava/lang/String;"},
                      // The exception's message crosses back intact, emoji included.
                      CallFailure{"JavaException", "fail", 1, false,
                                  "'fail' of 'platform.hosttest.Target' threw: "
                                  "java.lang.IllegalStateException: boom \xF0\x9F\x92\xA5"},
                      CallFailure{"NullResult", "nullAnswer", 0, true,
                                  "'nullAnswer' of 'platform.hosttest.Target' returned null"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Strings -----------------------------------------------------------------------------------

TEST_F(JniBoundaryTest, TextsCrossAsUtf16WithEveryCharacterKept) {
    JavaStaticInstance target = Published();
    // Both parts are given their length so that the NUL is kept: three bytes and a four-byte emoji
    // make 7, NUL and x make 2. In describe's answer the emoji is a single entry, 1f600, although
    // it counts as two of the seven units.
    const std::string text = std::string("hi \xF0\x9F\x98\x80", 7) + std::string("\0x", 2);
    // Seven UTF-16 units: the emoji is a surrogate pair, NUL is an ordinary character.
    EXPECT_EQ(target.CallStringMethod(env, "describe", {text}), "7 68 69 20 1f600 0 78");
    EXPECT_EQ(target.CallStringMethod(env, "echo", {text}), text);
    // C3 opens a two-byte sequence that never ends, so it is replaced on the way into Java, and
    // the echo brings back the UTF-8 form of U+FFFD.
    EXPECT_EQ(target.CallStringMethod(env, "echo", {"bad \xC3"}), "bad \xEF\xBF\xBD");
}

// --- Exceptions at the boundary ----------------------------------------------------------------

TEST_F(JniBoundaryTest, AThrownJavaExceptionIsDescribedAndCleared) {
    EXPECT_EQ(TakeJavaException(env), "");
    // The class is named with slashes here, as JNI names classes, while the description shows
    // Java's dotted name.
    ThrowJavaException(env, "java/lang/IllegalArgumentException", "bad \xF0\x9F\x98\x80");
    ASSERT_TRUE(env.ExceptionCheck());
    EXPECT_EQ(TakeJavaException(env), "java.lang.IllegalArgumentException: bad \xF0\x9F\x98\x80");
    EXPECT_FALSE(env.ExceptionCheck());

    ThrowJavaException(env, "java/lang/IllegalStateException", "pending");
    EXPECT_THROW(ThrowIfJavaException(env, "context"), JniError);
    // The same call as above, now silent: the first one cleared the Java exception when it turned
    // it into a JniError.
    EXPECT_NO_THROW(ThrowIfJavaException(env, "context"));
}

TEST_F(JniBoundaryTest, ANativeBodysCppExceptionBecomesAJavaException) {
    struct Case {
        std::function<int()> body;
        const char* description;
    };
    // An invalid argument maps to IllegalArgumentException and a runtime error to
    // IllegalStateException. A thrown value that is no std::exception, such as 7, gets the latter
    // with a fixed text. The lambdas spell out their int result because one that only throws would
    // be deduced as void.
    const Case cases[] = {
        {[]() -> int { throw std::invalid_argument("no such object"); },
         "java.lang.IllegalArgumentException: no such object"},
        {[]() -> int { throw std::runtime_error("module failed"); },
         "java.lang.IllegalStateException: module failed"},
        {[]() -> int { throw 7; }, "java.lang.IllegalStateException: unknown native error"},
    };
    for (const Case& c : cases) {
        // The fallback value is what the native method returns to Java while the exception is
        // pending. Taking the exception on the next line also clears it, so each case starts
        // without one.
        EXPECT_EQ(GuardNativeCall(env, c.body, -1), -1);
        EXPECT_EQ(TakeJavaException(env), c.description);
    }
    // When nothing is thrown, the body's own result comes back and the fallback is ignored.
    EXPECT_EQ(GuardNativeCall(
                  env, [] { return 5; }, -1),
              5);
    EXPECT_FALSE(env.ExceptionCheck());
}

// --- Class loaders -----------------------------------------------------------------------------

TEST_F(JniBoundaryTest, AClassesOwnLoaderFindsItsNeighbours) {
    LocalRef<jclass> target = loader.FindClass(env, "platform/hosttest/Target");
    // Starts from a class already found and uses the loader that class came from, which must also
    // see the other classes beside it.
    const JavaClassLoader appLoader = JavaClassLoader::OfClass(env, target.Get());
    LocalRef<jclass> neighbour = appLoader.FindClass(env, "platform.hosttest.SubTarget");
    EXPECT_TRUE(neighbour);
    EXPECT_THROW((void)appLoader.FindClass(env, ""), JniError);
}

// --- Threads -----------------------------------------------------------------------------------

TEST_F(JniBoundaryTest, AStrayThreadIsAttachedOnFirstUseAndDetachedWhenItEnds) {
    // Written by the worker and read only after the join, so the two threads never touch them at
    // the same time.
    std::string nameSeen;
    std::string countInside;
    std::thread worker([&] {
        // A JNIEnv belongs to one thread, so the worker must not use the fixture's. This first
        // request attaches the thread, under the name checked below.
        JNIEnv& workerEnv = JniEnvironment::CurrentEnv();
        JavaStaticInstance target(loader, TargetClass, "instance");
        nameSeen = target.CallStringMethod(workerEnv, "threadName", {});
        countInside = target.CallStringMethod(workerEnv, "threadsNamed", {"TrelkNative"});
    });
    worker.join();
    EXPECT_EQ(nameSeen, "TrelkNative");
    EXPECT_EQ(countInside, "1");
    // By the time join returns the thread has ended and detached itself, so Java no longer lists
    // it.
    EXPECT_EQ(ThreadsNamed("TrelkNative"), "0");
}

TEST_F(JniBoundaryTest, AScopedAttachmentDetachesOnlyWhatItAttached) {
    std::string countInside;
    // Starts as true so that the check below fails if the worker never stores the real value.
    bool innerAttached = true;
    std::string afterInner;
    std::thread worker([&] {
        ScopedJniAttachment outer("TrelkScoped");
        {
            // The thread is already attached, so the inner object attaches nothing, and its name
            // has no effect. Leaving this scope must not detach the thread either, because the
            // calls below still use the outer environment.
            ScopedJniAttachment inner("Ignored");
            innerAttached = inner.Attached();
        }
        JavaStaticInstance target(loader, TargetClass, "instance");
        afterInner = target.CallStringMethod(outer.Env(), "threadName", {});
        countInside = target.CallStringMethod(outer.Env(), "threadsNamed", {"TrelkScoped"});
    });
    worker.join();
    EXPECT_FALSE(innerAttached);
    EXPECT_EQ(afterInner, "TrelkScoped");
    EXPECT_EQ(countInside, "1");
    EXPECT_EQ(ThreadsNamed("TrelkScoped"), "0");
}

// A thread attached from native code frees its local references only when it detaches, so every
// string that crossed must be collectable while the thread is still attached.
TEST_F(JniBoundaryTest, ALongLivedThreadsCallsLeaveNoLocalReferences) {
    std::string aliveAfterCalls;
    std::string aliveWithALeak;
    std::thread worker([&] {
        ScopedJniAttachment attachment("TrelkLongLived");
        JNIEnv& workerEnv = attachment.Env();
        JavaStaticInstance target(loader, TargetClass, "instance");
        // Each round sends one string to Java and gets one back, so 2000 rounds create the 4000
        // strings counted below. One reference left behind per call would keep them alive.
        for (int i = 0; i < 2000; ++i) {
            target.CallVoidMethod(workerEnv, "keepWeakly", {"argument " + std::to_string(i)});
            (void)target.CallStringMethod(workerEnv, "fresh", {});
        }
        aliveAfterCalls = target.CallStringMethod(workerEnv, "aliveAfterCollection", {});

        // The check can fail: one local reference kept on purpose keeps its string alive.
        LocalRef<jclass> type(workerEnv, workerEnv.GetObjectClass(target.Get(workerEnv)));
        const jmethodID fresh = workerEnv.GetMethodID(type.Get(), "fresh", "()Ljava/lang/String;");
        // Calls fresh through plain JNI and holds the result until the worker ends, across the
        // second collection. That makes one more string, and the only one still alive: 1 of 4001.
        LocalRef<jobject> kept(workerEnv, workerEnv.CallObjectMethod(target.Get(workerEnv), fresh));
        ThrowIfJavaException(workerEnv, "fresh");
        aliveWithALeak = target.CallStringMethod(workerEnv, "aliveAfterCollection", {});
    });
    worker.join();
    EXPECT_EQ(aliveAfterCalls, "0/4000");
    EXPECT_EQ(aliveWithALeak, "1/4001");
}

// --- Log forwarding ----------------------------------------------------------------------------

class JavaLogForwarderTest : public JniBoundaryTest {
protected:
    // This hides the base version, which has to be called explicitly so that Target is reset as
    // well as the log's own Java class.
    void SetUp() override {
        JniBoundaryTest::SetUp();
        StaticVoid("platform.hosttest.LogTarget", "clear");
        logTarget = loader.FindClass(env, "platform.hosttest.LogTarget");
    }
    // Filled in SetUp because the lookup needs the fixture's environment. As a local reference it
    // is valid only on the test's own thread.
    LocalRef<jclass> logTarget;
};

TEST_F(JavaLogForwarderTest, LinesReachJavaInOrderOnTheForwardersThread) {
    auto forwarder = std::make_shared<JavaLogForwarder>(env, logTarget.Get(), "onLog");
    engine::Log::AddSink(forwarder);
    engine::Log::Info("first \xF0\x9F\x98\x80");
    std::thread other([] { engine::Log::Warning("second, from another thread"); });
    // Joined before the third line is logged; otherwise the second and third could arrive in
    // either order.
    other.join();
    engine::Log::Error("third");
    // Removed first, so that no further line reaches the forwarder, then flushed: delivery happens
    // on another thread, and without the wait the checks below could run before the last line has
    // arrived.
    engine::Log::RemoveSink(forwarder);
    forwarder->Flush();

    // The digit is the level as Java receives it: 1 for Info, 2 for Warning, 3 for Error.
    EXPECT_EQ(StaticString("platform.hosttest.LogTarget", "lines"),
              "1:first \xF0\x9F\x98\x80\n2:second, from another thread\n3:third");
    EXPECT_EQ(StaticString("platform.hosttest.LogTarget", "threads"),
              "TrelkLog\nTrelkLog\nTrelkLog");
    EXPECT_EQ(forwarder->DeliveredCount(), 3u);
    // The test's thread only writes lines, so neither the forwarder's own question nor the one
    // about all forwarders may count it as a delivery thread.
    EXPECT_FALSE(forwarder->IsDeliveryThread());
    EXPECT_FALSE(JavaLogForwarder::IsOnAnyDeliveryThread());
}

TEST_F(JavaLogForwarderTest, AThrowingListenerLosesOnlyThatLine) {
    // Written to directly, without being registered as a sink, so only these three lines pass
    // through it.
    JavaLogForwarder forwarder(env, logTarget.Get(), "onLog");
    forwarder.Write(engine::LogLevel::Info, "before");
    forwarder.Write(engine::LogLevel::Info, "the listener throws here");
    forwarder.Write(engine::LogLevel::Info, "after");
    forwarder.Flush();
    // The line after the failure still arrives, so the listener's exception did not stop the
    // delivery thread. Two delivered and one failed account for all three lines written.
    EXPECT_EQ(StaticString("platform.hosttest.LogTarget", "lines"), "1:before\n1:after");
    EXPECT_EQ(forwarder.DeliveredCount(), 2u);
    EXPECT_EQ(forwarder.FailedCount(), 1u);
}

TEST_F(JavaLogForwarderTest, AMissingListenerMethodIsRefused) {
    // The method is looked up during construction, so a wrong name shows on the creating thread
    // and not later, when the first line is delivered.
    EXPECT_THROW(JavaLogForwarder(env, logTarget.Get(), "absent"), JniError);
}

}  // namespace
}  // namespace platform
