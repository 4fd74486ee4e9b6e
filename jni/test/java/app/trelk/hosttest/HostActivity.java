package app.trelk.hosttest;

import android.view.Display;
import android.view.WindowManager;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * The tests' stand-in for a host app's activity: it publishes itself in {@code instance}, records
 * every call the module makes (with the thread it arrived on), answers {@code getSafeInsets()}
 * with what the test set, and throws from the methods the test names.
 */
public class HostActivity {
    public static volatile HostActivity instance;
    /** The activity {@code instance} held before the last install(). */
    public static volatile HostActivity previous;

    /** One call from the module. */
    public static final class Call {
        public final String method;
        public final List<String> arguments;
        public final String thread;

        Call(String method, List<String> arguments, String thread) {
            this.method = method;
            this.arguments = arguments;
            this.thread = thread;
        }

        @Override
        public String toString() {
            return method + "(" + String.join(",", arguments) + ")";
        }
    }

    private final LinkedBlockingQueue<Call> calls = new LinkedBlockingQueue<>();
    private final Set<String> refused = ConcurrentHashMap.newKeySet();
    private volatile String safeInsets = "{\"left\":0,\"right\":0,\"top\":0,\"bottom\":0}";
    private volatile Display display = new Display(1080, 2340);

    /** A new activity, published in {@code instance}. */
    public static HostActivity install() {
        HostActivity activity = new HostActivity();
        previous = instance;
        instance = activity;
        return activity;
    }

    public static void uninstall() {
        instance = null;
    }

    // --- What the module calls ---------------------------------------------------------------

    public void exitArScene(String param) {
        record("exitArScene", param);
    }

    public void onUnityReady() {
        record("onUnityReady");
    }

    public void goToPublish(String recordJson) {
        record("goToPublish", recordJson);
    }

    public void logEvent(String name, String parametersJson) {
        record("logEvent", name, parametersJson);
    }

    public String getSafeInsets() {
        record("getSafeInsets");
        return safeInsets;
    }

    /** As a phone's activity: the window manager of the display it shows on. Not a recorded call. */
    public WindowManager getWindowManager() {
        if (refused.contains("getWindowManager")) {
            throw new IllegalStateException("getWindowManager refused by the host");
        }
        Display shown = display;
        return () -> shown;
    }

    // --- What the tests use ------------------------------------------------------------------

    /** The physical display size getWindowManager() reports. */
    public void setDisplaySize(int width, int height) {
        display = new Display(width, height);
    }

    /** Makes {@code method} throw an IllegalStateException after recording the call. */
    public void refuse(String method) {
        refused.add(method);
    }

    public void setSafeInsets(String json) {
        safeInsets = json;
    }

    /** The next call, waiting up to {@code timeoutMillis}; null if none came. */
    public Call nextCall(long timeoutMillis) throws InterruptedException {
        return calls.poll(timeoutMillis, TimeUnit.MILLISECONDS);
    }

    /** The calls received so far, oldest first, as "method(arg,arg)|..."; clears them. */
    public String takeCalls() {
        List<Call> taken = new ArrayList<>();
        calls.drainTo(taken);
        List<String> texts = new ArrayList<>();
        for (Call call : taken) {
            texts.add(call.toString());
        }
        return String.join("|", texts);
    }

    /** takeCalls() of the published activity; "<none>" when none is published. */
    public static String takeCallsOfInstance() {
        HostActivity activity = instance;
        return activity == null ? "<none>" : activity.takeCalls();
    }

    public static String takeCallsOfPrevious() {
        HostActivity activity = previous;
        return activity == null ? "<none>" : activity.takeCalls();
    }

    /** Makes the published activity refuse {@code method}. */
    public static void refuseOnInstance(String method) {
        instance.refuse(method);
    }

    public static void setSafeInsetsOnInstance(String json) {
        instance.setSafeInsets(json);
    }

    /** The published activity's display size, given as "WIDTHxHEIGHT". */
    public static void setDisplaySizeOnInstance(String size) {
        String[] parts = size.split("x");
        instance.setDisplaySize(Integer.parseInt(parts[0]), Integer.parseInt(parts[1]));
    }

    private void record(String method, String... arguments) {
        calls.add(new Call(method, List.of(arguments), Thread.currentThread().getName()));
        if (refused.contains(method)) {
            throw new IllegalStateException(method + " refused by the host");
        }
    }
}
