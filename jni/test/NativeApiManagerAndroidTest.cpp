// The module's calls into the host against the test host activity on a real Java VM: each call
// reaches its host method, the host's failures (no activity class, no "instance" field, a null
// instance, an exception in a host method) become the bridge's documented failures, and the safe
// area is computed from the host's insets. No case leaves a Java exception pending.

#include "jni/NativeApiManagerAndroid.h"

#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "module/core/SafeArea.h"
#include "platform/host/JniError.h"
#include "platform/host/JniExceptions.h"
#include "platform/host/JniStrings.h"
#include "tests/platform/host/EmbeddedJvm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace trelk {
namespace {

using ::testing::HasSubstr;

// The dotted name is what the class loader takes and what the bridge's error texts quote; the JNI
// signatures below spell the same class with slashes.
constexpr const char* Activity = "app.trelk.hosttest.HostActivity";

// Starts each case with a known screen and a newly installed host activity, and drives the Java
// side through plain JNI rather than through the bridge under test. Cases arrange the host with
// HostStatic, build a bridge with Make and then compare what the host recorded through TakeCalls.
class NativeApiManagerAndroidTest : public ::testing::Test {
protected:
    // The screen resolution is static state that some cases change, and others uninstall the
    // activity, so both are set again before each case rather than relied on from the one before.
    void SetUp() override {
        engine::Screen::SetResolution(1080, 2340);
        Install();
    }
    // ExceptionCheck sees only exceptions pending on this thread, the one env belongs to.
    void TearDown() override { EXPECT_FALSE(env.ExceptionCheck()) << "a Java exception was left"; }

    // static HostActivity.method() or method(String) returning `returnType` (a JNI type
    // signature); a String result is returned, others are dropped.
    std::string HostStatic(const char* method, std::optional<std::string> argument = {},
                           const std::string& returnType = "V") {
        // The frame is declared before the references so that it is destroyed after them. Class,
        // argument and result need three of its four places.
        platform::LocalFrame frame(env, 4);
        platform::LocalRef<jclass> type = loader.FindClass(env, Activity);
        // The argument decides the parameter part and returnType is appended as it stands:
        // "refuseOnInstance" with an argument gives "(Ljava/lang/String;)V", while
        // "takeCallsOfInstance" without one gives "()Ljava/lang/String;".
        const std::string signature =
            std::string(argument ? "(Ljava/lang/String;)" : "()") + returnType;
        // An unknown name or signature gives a null id and leaves NoSuchMethodError pending, so it
        // has to be turned into a C++ exception before the id is used.
        const jmethodID id = env.GetStaticMethodID(type.Get(), method, signature.c_str());
        platform::ThrowIfJavaException(env, method);
        platform::LocalRef<jstring> javaArgument;
        if (argument) {
            javaArgument = platform::ToJavaString(env, *argument);
        }
        // JNI has a separate call function for each kind of return type, so the choice has to
        // agree with the signature. Without an argument a null reference is still passed, but a
        // "()" method takes no parameters and does not read it.
        if (returnType == "V") {
            env.CallStaticVoidMethod(type.Get(), id, javaArgument.Get());
            platform::ThrowIfJavaException(env, method);
            return {};
        }
        platform::LocalRef<jobject> result(
            env, env.CallStaticObjectMethod(type.Get(), id, javaArgument.Get()));
        platform::ThrowIfJavaException(env, method);
        if (returnType == StringType) {
            // The cast holds because the method was looked up with a String return type.
            return platform::ToStdString(env, static_cast<jstring>(result.Get()));
        }
        return {};
    }

    static constexpr const char* StringType = "Ljava/lang/String;";

    // The returned activity is dropped, but its type must still be given: JNI finds a method by
    // its full signature, including the return type.
    void Install() { HostStatic("install", {}, "Lapp/trelk/hosttest/HostActivity;"); }

    // Gives the installed activity's calls in order, joined by '|', and empties the record, so a
    // case can compare one step at a time.
    std::string TakeCalls() { return HostStatic("takeCallsOfInstance", {}, StringType); }

    // With no sizes the source is an empty function and the bridge measures the activity's own
    // display. The activity is already looked up during construction, so the host has to be
    // arranged before this call.
    std::unique_ptr<NativeApiManagerAndroid> Make(
        const std::string& className = Activity,
        NativeApiManagerAndroid::DisplaySizesSource sizes = {}) {
        return std::make_unique<NativeApiManagerAndroid>(HostBridgeSettings{className}, loader,
                                                         std::move(sizes));
    }

    // Declared before loader, whose initializer uses it; members are initialized in declaration
    // order. A JNIEnv is valid only on its own thread, so code run on another thread must not use
    // this one.
    JNIEnv& env = platform::testing::EmbeddedJvmEnv(TRELK_TEST_CLASSPATH);
    platform::JavaClassLoader loader = platform::JavaClassLoader::System(env);
};

// --- Calls that reach the host -----------------------------------------------------------------

struct HostCallCase {
    const char* name;
    std::function<void(INativeAPIManager&)> call;
    // The exact text the host records for the call. RefusingHostTest also cuts the Java method
    // name from it, up to the first '(', so it has to begin with that name.
    const char* received;
    friend void PrintTo(const HostCallCase& c, std::ostream* out) { *out << c.name; }
};

const HostCallCase HostCalls[] = {
    {"ExitArScene", [](INativeAPIManager& api) { api.ExitArScene(""); }, "exitArScene()"},
    {"OnArModuleReady", [](INativeAPIManager& api) { api.OnArModuleReady(); }, "onUnityReady()"},
    {"GoToPublish",
     [](INativeAPIManager& api) { api.GoToPublish(R"({"Title":"caf\u00e9 \ud83d\ude00"})"); },
     R"(goToPublish({"Title":"caf\u00e9 \ud83d\ude00"}))"},
    {"LogEvent", [](INativeAPIManager& api) { api.LogEvent("SprayDiscovered", R"({"id":"42"})"); },
     R"(logEvent(SprayDiscovered,{"id":"42"}))"},
};

class HostCallTest : public NativeApiManagerAndroidTest,
                     public ::testing::WithParamInterface<HostCallCase> {};

TEST_P(HostCallTest, ReachesItsHostMethodWithItsArguments) {
    auto api = Make();
    EXPECT_TRUE(api->HasHostActivity());
    GetParam().call(*api);
    EXPECT_EQ(TakeCalls(), GetParam().received);
}

// The row's name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Calls, HostCallTest, ::testing::ValuesIn(HostCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeApiManagerAndroidTest, TextsKeepEveryCharacterOnTheWayToTheHost) {
    auto api = Make();
    // Real UTF-8 bytes this time: a two-byte character and a four-byte one outside the basic
    // plane. JNI's modified UTF-8 writes the latter as a surrogate pair, so passing the bytes
    // straight to its string functions would not keep it.
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    api->GoToPublish(text);
    EXPECT_EQ(TakeCalls(), "goToPublish(" + text + ")");
}

TEST_F(NativeApiManagerAndroidTest, GoToPublishLogsTheRecordFirst) {
    engine::ScopedLogCapture capture;
    auto api = Make();
    api->GoToPublish(R"({"Id":"7"})");
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Info,
                                 R"([NativeApiManagerAndroid] GoToPublish: {"Id":"7"})"));
}

TEST_F(NativeApiManagerAndroidTest, TheCloudAnchorServiceNeedsNoHostToken) {
    auto api = Make();
    EXPECT_EQ(api->GetARCoreAuthToken(), "");
    // An empty record shows that the token was answered without asking the host at all.
    EXPECT_EQ(TakeCalls(), "");
}

// A new thread has no JNIEnv until it is attached to the VM, so the bridge cannot reuse the one it
// was built with. Joining before TakeCalls makes sure the call has finished.
TEST_F(NativeApiManagerAndroidTest, CallsFromAThreadNotYetAttachedReachTheHost) {
    auto api = Make();
    std::thread other([&] { api->OnArModuleReady(); });
    other.join();
    EXPECT_EQ(TakeCalls(), "onUnityReady()");
}

// --- The host activity cannot be obtained ------------------------------------------------------

struct UnavailableHost {
    const char* name;
    const char* className;
    // Whether to clear the installed activity before the bridge is built, which leaves the static
    // field null.
    bool uninstall;
    // A fragment looked for in three places: the warning at construction, the JniError of each
    // call and the error logged by GetSafeArea.
    const char* cause;
    friend void PrintTo(const UnavailableHost& c, std::ostream* out) { *out << c.name; }
};

class UnavailableHostTest : public NativeApiManagerAndroidTest,
                            public ::testing::WithParamInterface<UnavailableHost> {};

// An unavailable host is no reason for construction to throw: it logs a warning, and the failure
// then surfaces in each call. GetSafeArea and GetARCoreAuthToken differ from the other calls by
// returning a usable answer instead of throwing.
TEST_P(UnavailableHostTest, CallsFailInTheCallerAndTheSafeAreaFallsBack) {
    const UnavailableHost& c = GetParam();
    if (c.uninstall) {
        HostStatic("uninstall");
    }
    engine::ScopedLogCapture capture;
    std::unique_ptr<NativeApiManagerAndroid> api;
    ASSERT_NO_THROW(api = Make(c.className));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, c.cause));
    EXPECT_FALSE(api->HasHostActivity());

    for (const HostCallCase& call : HostCalls) {
        try {
            call.call(*api);
            ADD_FAILURE() << call.name << " did not fail";
        } catch (const platform::JniError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.cause)) << call.name;
        }
        // An assertion rather than an expectation, because most JNI functions may not be called
        // while an exception is pending and the next round would start with one.
        ASSERT_FALSE(env.ExceptionCheck()) << call.name;
    }

    const engine::Rect area = api->GetSafeArea();
    EXPECT_EQ(area, EngineSafeArea());
    EXPECT_TRUE(
        capture.Contains(engine::LogLevel::Error, "[NativeApiManagerAndroid] GetSafeArea: "));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, c.cause));
    EXPECT_EQ(api->GetARCoreAuthToken(), "");
}

// The rows follow the steps of the lookup: loading the class, finding its field, reading the
// field's value. Only the last needs the activity uninstalled, as the first two name a class that
// fails earlier.
INSTANTIATE_TEST_SUITE_P(
    Causes, UnavailableHostTest,
    ::testing::Values(
        UnavailableHost{"NoActivityClass", "app.trelk.hosttest.NoSuchActivity", false,
                        "class 'app.trelk.hosttest.NoSuchActivity' could not be loaded: "
                        "java.lang.ClassNotFoundException"},
        UnavailableHost{"NoInstanceField", "app.trelk.hosttest.ActivityWithoutInstance", false,
                        "has no public field 'instance': java.lang.NoSuchFieldException"},
        UnavailableHost{"NullInstance", Activity, true,
                        "static field 'instance' of class 'app.trelk.hosttest.HostActivity' is "
                        "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed lookup is not remembered: the first call throws, and the same bridge finds the activity
// once it is installed.
TEST_F(NativeApiManagerAndroidTest, AnActivityPublishedAfterConstructionIsFoundByTheNextCall) {
    HostStatic("uninstall");
    auto api = Make();
    EXPECT_THROW(api->OnArModuleReady(), platform::JniError);
    Install();
    api->OnArModuleReady();
    EXPECT_TRUE(api->HasHostActivity());
    EXPECT_EQ(TakeCalls(), "onUnityReady()");
}

TEST_F(NativeApiManagerAndroidTest, TheActivityIsLookedUpOnce) {
    auto api = Make();
    Install();  // a new activity replaces the one found at construction
    api->OnArModuleReady();
    // The activity installed last has seen nothing, because the call went to the one the bridge
    // already held.
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(HostStatic("takeCallsOfPrevious", {}, StringType), "onUnityReady()");
}

// --- The host's own methods throw --------------------------------------------------------------

class RefusingHostTest : public NativeApiManagerAndroidTest,
                         public ::testing::WithParamInterface<HostCallCase> {};

TEST_P(RefusingHostTest, TheJavaExceptionFailsTheCallAndIsCleared) {
    auto api = Make();
    // Cuts the Java method name from the expected record, so "logEvent(SprayDiscovered,...)" gives
    // "logEvent", the name the host is told to refuse.
    const std::string method =
        std::string(GetParam().received).substr(0, std::string(GetParam().received).find('('));
    HostStatic("refuseOnInstance", method);
    try {
        GetParam().call(*api);
        ADD_FAILURE() << "no error";
    } catch (const platform::JniError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'" + method +
                                            "' of 'app.trelk.hosttest.HostActivity' threw: "
                                            "java.lang.IllegalStateException: " +
                                            method + " refused by the host"));
    }
    ASSERT_FALSE(env.ExceptionCheck());
    // The bridge stays usable: the refused method was reached, and other calls still are.
    const bool readyRefused = method == "onUnityReady";
    // The second call has to be a method the host does not refuse, so the OnArModuleReady row uses
    // ExitArScene instead.
    if (readyRefused) {
        api->ExitArScene("");
    } else {
        api->OnArModuleReady();
    }
    // The host records a refused call before it throws, so both appear: the LogEvent row ends with
    // "|onUnityReady()", the OnArModuleReady row gives "onUnityReady()|exitArScene()".
    EXPECT_EQ(TakeCalls(), std::string(GetParam().received) +
                               (readyRefused ? "|exitArScene()" : "|onUnityReady()"));
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusingHostTest, ::testing::ValuesIn(HostCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Safe area ---------------------------------------------------------------------------------

struct SafeAreaCase {
    const char* name;
    // Null: getSafeInsets returns null.
    const char* insets;
    // Render surface first, then the display the insets are measured on. The test gives the
    // surface part to engine::Screen and the whole to the bridge, so the two agree.
    DisplaySizes sizes;
    // Empty: the engine's safe area (the whole screen), with an error logged.
    std::optional<engine::Rect> expected;
    friend void PrintTo(const SafeAreaCase& c, std::ostream* out) { *out << c.name; }
};

class SafeAreaTest : public NativeApiManagerAndroidTest,
                     public ::testing::WithParamInterface<SafeAreaCase> {};

TEST_P(SafeAreaTest, ComesFromTheHostsInsetsOrFallsBack) {
    const SafeAreaCase& c = GetParam();
    engine::Screen::SetResolution(c.sizes.screenWidth, c.sizes.screenHeight);
    if (c.insets != nullptr) {
        HostStatic("setSafeInsetsOnInstance", std::string(c.insets));
    } else {
        // HostStatic cannot pass a null String, since leaving out its argument selects a method
        // without parameters. The setter is therefore called on the instance itself, read from the
        // static field.
        platform::LocalFrame frame(env, 4);
        platform::LocalRef<jclass> type = loader.FindClass(env, Activity);
        const jfieldID field =
            env.GetStaticFieldID(type.Get(), "instance", "Lapp/trelk/hosttest/HostActivity;");
        platform::ThrowIfJavaException(env, "instance");
        platform::LocalRef<jobject> activity(env, env.GetStaticObjectField(type.Get(), field));
        const jmethodID set = env.GetMethodID(type.Get(), "setSafeInsets", "(Ljava/lang/String;)V");
        platform::ThrowIfJavaException(env, "setSafeInsets");
        env.CallVoidMethod(activity.Get(), set, nullptr);
        platform::ThrowIfJavaException(env, "setSafeInsets");
    }
    engine::ScopedLogCapture capture;
    auto api = Make(Activity, [sizes = c.sizes] { return sizes; });
    const engine::Rect area = api->GetSafeArea();
    // Exactly one question to the host, in the fallback cases too; the setters used to arrange the
    // case are not recorded.
    EXPECT_EQ(TakeCalls(), "getSafeInsets()");
    if (c.expected) {
        EXPECT_EQ(area, *c.expected);
        EXPECT_FALSE(capture.Contains(engine::LogLevel::Error, "GetSafeArea"));
    } else {
        EXPECT_EQ(area, EngineSafeArea());
        EXPECT_TRUE(
            capture.Contains(engine::LogLevel::Error, "[NativeApiManagerAndroid] GetSafeArea: "));
    }
}

constexpr DisplaySizes FullSize{1080, 2340, 1080, 2340};
// The surface is half the display in both directions, so insets are multiplied by 0.5.
constexpr DisplaySizes HalfSize{540, 1170, 1080, 2340};

// The expected y is the bottom inset, as the rectangle starts at the lower left. At full size, 96
// above and 48 below give y 48 and height 2340 - 144 = 2196. At half size, 10 and 30 at the sides
// take 20 from 540, leaving 520, and 144 above and below takes 72 from 1170, leaving 1098.
INSTANTIATE_TEST_SUITE_P(
    Insets, SafeAreaTest,
    ::testing::Values(
        SafeAreaCase{"AllZeroGiveTheWholeScreen", R"({"left":0,"right":0,"top":0,"bottom":0})",
                     FullSize, engine::Rect{0, 0, 1080, 2340}},
        SafeAreaCase{"NotchAndBarAtFullSize", R"({"left":0,"right":0,"top":96,"bottom":48})",
                     FullSize, engine::Rect{0, 48, 1080, 2196}},
        // Display pixels scaled to the half-size screen: 10 -> 5, 96 -> 48, 48 -> 24.
        SafeAreaCase{"ScaledToTheScreen", R"({"left":10,"right":30,"top":96,"bottom":48})",
                     HalfSize, engine::Rect{5, 24, 520, 1098}},
        // 2.5 and 1.5 round to the even neighbours 2 and 2.
        SafeAreaCase{"HalvesRoundToEven", R"({"left":5,"right":3,"top":1,"bottom":3})", HalfSize,
                     engine::Rect{2, 2, 536, 1168}},
        SafeAreaCase{"AMissingKeyFallsBack", R"({"left":0,"right":0,"top":0})", HalfSize,
                     std::nullopt},
        SafeAreaCase{"BadJsonFallsBack", "insets", HalfSize, std::nullopt},
        SafeAreaCase{"ANullAnswerFallsBack", nullptr, HalfSize, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the host's override the display is measured from the activity, as on a phone, so insets
// in display pixels are scaled onto a render surface smaller than the display.
TEST_F(NativeApiManagerAndroidTest, WithoutAnOverrideTheDisplayIsTheActivitysOwn) {
    struct Case {
        const char* display;
        engine::Rect expected;
    };
    const Case cases[] = {
        {"1080x2340", engine::Rect{5, 24, 520, 1098}},
        // A quarter: 10 -> 2.5 -> 2 (to even), 40 -> 10, 48 -> 12, 144 -> 36.
        {"2160x4680", engine::Rect{2, 12, 530, 1134}},
    };
    // The surface stays at this size throughout, so only the display decides the scale: 540/1080
    // is a half, 540/2160 a quarter.
    engine::Screen::SetResolution(540, 1170);
    HostStatic("setSafeInsetsOnInstance",
               std::string(R"({"left":10,"right":30,"top":96,"bottom":48})"));
    for (const Case& c : cases) {
        HostStatic("setDisplaySizeOnInstance", std::string(c.display));
        // Built anew after the display size is set, so each round measures the display it names.
        auto api = Make();
        EXPECT_EQ(api->GetSafeArea(), c.expected) << c.display;
        EXPECT_EQ(TakeCalls(), "getSafeInsets()");
    }

    // A display that cannot be read: the insets are taken unscaled, with a warning.
    HostStatic("refuseOnInstance", std::string("getWindowManager"));
    engine::ScopedLogCapture capture;
    auto api = Make();
    // Unscaled, the insets come straight off the surface: 540 - 10 - 30 = 500 wide and 1170 - 96 -
    // 48 = 1026 high, starting at 10 and 48.
    EXPECT_EQ(api->GetSafeArea(), (engine::Rect{10, 48, 500, 1026}));
    EXPECT_TRUE(
        capture.Contains(engine::LogLevel::Warning, "getWindowManager refused by the host"));
}

// Unlike the calls in HostCalls, a Java exception here does not reach the caller: it is logged and
// the engine's safe area is returned.
TEST_F(NativeApiManagerAndroidTest, AThrowingGetSafeInsetsFallsBack) {
    HostStatic("refuseOnInstance", std::string("getSafeInsets"));
    engine::ScopedLogCapture capture;
    auto api = Make();
    EXPECT_EQ(api->GetSafeArea(), EngineSafeArea());
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "getSafeInsets refused by the host"));
}

}  // namespace
}  // namespace trelk
