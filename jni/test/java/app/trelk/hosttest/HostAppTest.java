package app.trelk.hosttest;

import app.trelk.bridge.TrelkBridge;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.function.Predicate;
import java.util.stream.Stream;

/**
 * Plays a host app against libtrelk_jni.so on a real VM: starts the module, waits for
 * "onUnityReady", sends the auth token and commands from threads of its own, and checks what
 * the module did (the calls it made, the lines it logged) and what it must never do (log the
 * token). Arguments: the module's settings folder, a scratch folder. The token comes from the
 * system property "trelk.test.token". Exits with 1 and a line starting "FAILED:" on the first
 * failed check.
 */
public final class HostAppTest {
    private static final long WAIT_MILLIS = 20_000;
    private static final String ACTIVITY = HostActivity.class.getName();

    private final List<String> log = new CopyOnWriteArrayList<>();
    private final Object logChanged = new Object();
    private final Path settings;
    private final Path work;
    private final String token;

    private HostAppTest(Path settings, Path work, String token) {
        this.settings = settings;
        this.work = work;
        this.token = token;
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2 || System.getProperty("trelk.test.token") == null) {
            System.err.println("usage: -Dtrelk.test.token=TOKEN HostAppTest SETTINGS_FOLDER WORK_FOLDER");
            System.exit(2);
        }
        HostAppTest test = new HostAppTest(Paths.get(args[0]), Paths.get(args[1]),
                System.getProperty("trelk.test.token"));
        try {
            test.run();
        } catch (AssertionError failure) {
            // Never print the token, even in a failure: the test's output is a log too.
            System.out.println("FAILED: " + failure.getMessage().replace(test.token, "<token>"));
            TrelkBridge.stop();
            System.exit(1);
        }
        System.out.println("PASSED: the host app's checks");
    }

    private void run() throws Exception {
        deleteRecursively(work);
        Files.createDirectories(work);
        TrelkBridge.setLogListener((level, line) -> {
            log.add(line);
            synchronized (logChanged) {
                logChanged.notifyAll();
            }
        });

        startsAndTakesCommandsFromAnyThread();
        aTokenAfterTheNoTokenStopRunsTheInitFlowAgain();
        theActivitysLifecycleReachesTheHostAsAnalyticsEvents();
        aFailingHostCallbackEndsOnlyItsTask();
        aMissingActivityClassFailsTheCallsNotTheModule();
        badSettingsFailStartWithTheirCause();
        theTokenNeverReachesTheLog();
    }

    // --- Cases ---------------------------------------------------------------------------------

    private void startsAndTakesCommandsFromAnyThread() throws Exception {
        HostActivity host = HostActivity.install();
        TrelkBridge.setDisplaySize(540, 1170, 1080, 2340);
        start(ACTIVITY, "first");
        check(TrelkBridge.isRunning(), "isRunning() after start()");

        HostActivity.Call ready = host.nextCall(WAIT_MILLIS);
        check(ready != null, "no onUnityReady() within " + WAIT_MILLIS + " ms of start()");
        check(ready.method.equals("onUnityReady") && ready.arguments.isEmpty(),
                "the first call was " + ready + ", not onUnityReady()");
        check(ready.thread.equals("TrelkMain"),
                "onUnityReady() came on thread '" + ready.thread + "', not the module's TrelkMain");

        // Safe insets in display pixels become the screen's safe area at half the size; insets
        // that leave nothing are refused and the whole screen is used.
        TrelkBridge.setSafeInsets(0, 96, 0, 48);
        awaitLine("the safe area of the insets", line -> line.equals("[TrelkBridge] Safe area 0, 24, 540 x 1098"));
        TrelkBridge.setSafeInsets(0, 1200, 0, 1200);
        awaitLine("the refused insets", line -> line.startsWith("[TrelkBridge] The host's safe insets were refused"));
        expectThrows(IllegalArgumentException.class, "setSafeInsets() with a negative inset",
                () -> TrelkBridge.setSafeInsets(-1, 0, 0, 0));
        TrelkBridge.setSafeInsets(0, 0, 0, 0);  // the later cases run on the whole screen

        // The token and the create command from a thread that is neither the module's nor main.
        boolean[] sent = new boolean[2];
        Thread sender = new Thread(() -> {
            sent[0] = TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "SetFirebaseToken", token);
            sent[1] = TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "CreateSpray", "");
        }, "HostWorker");
        sender.start();
        sender.join();
        check(sent[0] && sent[1], "sendMessage() refused the token or the create command");
        awaitLine("the create command loading the creation scene",
                line -> line.equals("[AppController] SceneUnloaded: Startup"));

        // A second create while creation runs is ignored. The edit command behind it is refused
        // with a line of its own, which shows the create has been handled by then.
        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "CreateSpray", "template"),
                "sendMessage() refused the second create command");
        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "EditSpray", "trelk-7"),
                "sendMessage() refused the edit command");
        awaitLine("the edit command's refusal", line -> line.contains("Edit spray not supported"));
        check(count(line -> line.startsWith("[AppController] SceneUnloaded: Creation")) == 0,
                "a create command while creation runs reloaded the creation scene");

        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "LiveViewSpray", "trelk-42"),
                "sendMessage() refused the discover command");
        awaitLine("the discover command replacing the creation scene",
                line -> line.equals("[AppController] SceneUnloaded: Creation"));

        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "LiveViewSprayList", null),
                "a null argument was refused; it stands for the empty text");
        check(!TrelkBridge.sendMessage("SomewhereElse", "CreateSpray", ""),
                "a message to an unknown object was accepted");
        awaitLine("the dropped message to an unknown object",
                line -> line.contains("SomewhereElse") && line.contains("dropped"));
        expectThrows(IllegalArgumentException.class, "sendMessage() with a null object name",
                () -> TrelkBridge.sendMessage(null, "CreateSpray", ""));
        expectThrows(IllegalArgumentException.class, "setDisplaySize() with a zero width",
                () -> TrelkBridge.setDisplaySize(0, 1170, 1080, 2340));
        expectThrows(IllegalStateException.class, "a second start() while running",
                () -> TrelkBridge.start(ACTIVITY, settings.toString(), work.resolve("other").toString(),
                        work.resolve("other-cache").toString()));

        // Nothing in these commands asks the host for anything else.
        String later = host.takeCalls();
        check(later.isEmpty(), "unexpected host calls after onUnityReady(): " + later);

        TrelkBridge.stop();
        check(!TrelkBridge.isRunning(), "isRunning() after stop()");
        check(!TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "CreateSpray", ""),
                "a message was accepted after stop()");
        TrelkBridge.stop();  // again: nothing happens
    }

    // Without a token the creation scene stops on its init view; the host's retry (the token, then
    // the same command) runs the scene's init flow again instead of being ignored as a repeat.
    private void aTokenAfterTheNoTokenStopRunsTheInitFlowAgain() throws Exception {
        HostActivity host = HostActivity.install();
        start(ACTIVITY, "no-token");
        check(host.nextCall(WAIT_MILLIS) != null, "no onUnityReady() after start()");
        int stops = count(line -> line.contains("we are in an AR scene on a device without logging in"));
        int finished = count(line -> line.equals("[AppInitView] The init flow has finished"));
        int reloads = count(line -> line.equals("[AppController] SceneUnloaded: Creation"));

        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "CreateSpray", ""),
                "sendMessage() refused the create command");
        awaitCount("the init flow stopping for want of a token",
                line -> line.contains("we are in an AR scene on a device without logging in"), stops + 1);

        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "SetFirebaseToken", token)
                && TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "CreateSpray", ""),
                "sendMessage() refused the token or the retried create command");
        awaitCount("the init flow finishing after the token",
                line -> line.equals("[AppInitView] The init flow has finished"), finished + 1);
        check(count(line -> line.equals("[AppController] SceneUnloaded: Creation")) == reloads + 1,
                "the retried create command did not load the creation scene again");
        TrelkBridge.stop();
    }

    // pause(), resume(), lowMemory() and quit() become the module's lifecycle moments, which it
    // reports to the host as analytics events with the memory figures and the device's keys.
    private void theActivitysLifecycleReachesTheHostAsAnalyticsEvents() throws Exception {
        check(!TrelkBridge.pause(), "pause() was heard with no module running");
        HostActivity host = HostActivity.install();
        start(ACTIVITY, "lifecycle");
        check(host.nextCall(WAIT_MILLIS) != null, "no onUnityReady() after start()");
        check(TrelkBridge.pause() && TrelkBridge.resume() && TrelkBridge.lowMemory() && TrelkBridge.quit(),
                "a lifecycle moment was not heard by the running module");

        String[] expected = {"Dev_ApplicationPaused", "Dev_ApplicationResumed", "Dev_LowMemoryWarning",
                "Dev_UserWantsToQuit", "Dev_AppQuitting"};
        java.util.regex.Pattern parameters = java.util.regex.Pattern.compile(
                "\\{\"Dev_AllocatedRam\":[0-9.eE+-]+,\"Dev_ReservedRam\":[0-9.eE+-]+,"
                + "\"Dev_MonoRam\":[0-9.eE+-]+,\"Platform\":\"[^\"]+\",\"Device_high_level\":\"[^\"]*\","
                + "\"OS_version\":\"[^\"]*\"\\}");
        int seen = 0;
        while (seen < expected.length) {
            HostActivity.Call call = host.nextCall(WAIT_MILLIS);
            check(call != null, "no logEvent(" + expected[seen] + ") within " + WAIT_MILLIS + " ms");
            if (!call.method.equals("logEvent")) {
                continue;
            }
            check(call.arguments.get(0).equals(expected[seen]),
                    "logEvent " + seen + " was " + call.arguments.get(0) + ", not " + expected[seen]);
            check(parameters.matcher(call.arguments.get(1)).matches(),
                    expected[seen] + " came with the parameters " + call.arguments.get(1));
            seen++;
        }
        TrelkBridge.stop();
        check(!TrelkBridge.resume(), "resume() was heard after stop()");
    }

    private void aFailingHostCallbackEndsOnlyItsTask() throws Exception {
        HostActivity host = HostActivity.install();
        host.refuse("onUnityReady");
        int loadsBefore = count(line -> line.equals("[AppController] SceneUnloaded: Startup"));
        start(ACTIVITY, "second");

        HostActivity.Call ready = host.nextCall(WAIT_MILLIS);
        check(ready != null && ready.method.equals("onUnityReady"),
                "no onUnityReady() after a restart");
        awaitLine("the refused onUnityReady() reported as an error of its task",
                line -> line.contains("'onUnityReady'") && line.contains("refused by the host"));

        // The module goes on: a command after the failure is handled.
        check(TrelkBridge.sendMessage(TrelkBridge.NATIVE_CONTROLLER, "CreateSpray", ""),
                "sendMessage() refused a create command after the failed callback");
        awaitCount("a create command after the failed callback",
                line -> line.equals("[AppController] SceneUnloaded: Startup"), loadsBefore + 1);
        TrelkBridge.stop();
    }

    private void aMissingActivityClassFailsTheCallsNotTheModule() throws Exception {
        String missing = "app.trelk.hosttest.NoSuchActivity";
        start(missing, "third");
        awaitLine("the failed lookup of the missing activity class",
                line -> line.contains(missing) && line.contains("ClassNotFoundException"));
        check(TrelkBridge.isRunning(), "the module stopped because the host was missing");
        TrelkBridge.stop();
    }

    private void badSettingsFailStartWithTheirCause() throws Exception {
        Path empty = Files.createDirectories(work.resolve("no-settings"));
        try {
            TrelkBridge.start(ACTIVITY, empty.toString(), work.resolve("bad/prefs.sqlite").toString(),
                    work.resolve("bad/cache").toString());
            throw new AssertionError("start() with an empty settings folder did not throw");
        } catch (IllegalStateException expected) {
            check(expected.getMessage().contains("AppSettings.json"),
                    "start()'s error does not name the missing file: " + expected.getMessage());
        }
        check(!TrelkBridge.isRunning(), "isRunning() after a failed start()");
    }

    private void theTokenNeverReachesTheLog() {
        check(log.size() > 20, "too few forwarded log lines (" + log.size() + ") to judge");
        for (int i = 0; i < log.size(); i++) {
            check(!log.get(i).contains(token), "forwarded log line " + i + " contains the auth token");
        }
    }

    // --- Helpers -------------------------------------------------------------------------------

    private void start(String activityClass, String run) {
        TrelkBridge.start(activityClass, settings.toString(),
                work.resolve(run).resolve("prefs/preferences.sqlite").toString(),
                work.resolve(run).resolve("cache").toString());
    }

    private int count(Predicate<String> matches) {
        int n = 0;
        for (String line : log) {
            if (matches.test(line)) {
                n++;
            }
        }
        return n;
    }

    private void awaitLine(String what, Predicate<String> matches) throws InterruptedException {
        awaitCount(what, matches, 1);
    }

    // Waits for log lines (events), giving up after WAIT_MILLIS as a failure.
    private void awaitCount(String what, Predicate<String> matches, int atLeast)
            throws InterruptedException {
        long deadline = System.currentTimeMillis() + WAIT_MILLIS;
        synchronized (logChanged) {
            while (count(matches) < atLeast) {
                long left = deadline - System.currentTimeMillis();
                if (left <= 0) {
                    throw new AssertionError("no log line for " + what + " within " + WAIT_MILLIS + " ms");
                }
                logChanged.wait(left);
            }
        }
    }

    private static void check(boolean condition, String failure) {
        if (!condition) {
            throw new AssertionError(failure);
        }
    }

    private interface Action {
        void run() throws Exception;
    }

    private static void expectThrows(Class<? extends Throwable> type, String what, Action action) {
        try {
            action.run();
        } catch (Throwable thrown) {
            check(type.isInstance(thrown), what + " threw " + thrown + ", not " + type.getName());
            return;
        }
        throw new AssertionError(what + " did not throw " + type.getName());
    }

    private static void deleteRecursively(Path folder) throws IOException {
        if (!Files.exists(folder)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            for (Path path : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(path);
            }
        }
    }
}
