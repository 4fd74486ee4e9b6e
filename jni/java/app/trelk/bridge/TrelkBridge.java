package app.trelk.bridge;

/**
 * The host app's handle on the Trelk AR module in libtrelk_jni.so.
 *
 * <p>The module runs on a native thread of its own (its main thread), at 60 frames per second,
 * between {@link #start} and {@link #stop}. Messages from the host go to the module's
 * "NativeController" object with {@link #sendMessage}, from any thread; they are handled on the
 * module's main thread, in the order they were sent. The module calls the host back on that same
 * thread, synchronously, through public methods of the object in the static field {@code instance}
 * of the activity class named at start: {@code exitArScene(String)}, {@code onUnityReady()},
 * {@code goToPublish(String)}, {@code logEvent(String, String)} and {@code String
 * getSafeInsets()}.
 *
 * <p>The host forwards its activity's lifecycle to the module: {@link #pause} from
 * {@code onPause()}, {@link #resume} from {@code onResume()}, {@link #lowMemory} from
 * {@code onLowMemory()}, and {@link #quit} when the app ends (from {@code onDestroy()} when
 * {@code isFinishing()}), before {@link #stop}. Each is handled on the module's main thread in the
 * order sent, like the messages.
 *
 * <p>Host callbacks and log listeners run on the module's threads: they must return promptly and
 * must not call {@link #start} or {@link #stop} (which would wait for the thread they run on).
 */
public final class TrelkBridge {
    /** The module's object that receives host messages. */
    public static final String NATIVE_CONTROLLER = "NativeController";

    /** Log levels as passed to a {@link LogListener}. */
    public static final int LEVEL_DEBUG = 0;
    public static final int LEVEL_INFO = 1;
    public static final int LEVEL_WARNING = 2;
    public static final int LEVEL_ERROR = 3;

    /** Receives the module's log lines, in order, on the bridge's log thread. */
    public interface LogListener {
        void onLog(int level, String line);
    }

    private static volatile LogListener logListener;

    static {
        System.loadLibrary("trelk_jni");
        // A host that exits without stopping the module still tears it down in order.
        Runtime.getRuntime().addShutdownHook(new Thread(TrelkBridge::stop, "TrelkBridgeShutdown"));
    }

    private TrelkBridge() {}

    /** Sets (or, with null, removes) the listener of the module's log lines. */
    public static void setLogListener(LogListener listener) {
        logListener = listener;
    }

    /**
     * Starts the module and returns once it can take messages; it tells the host so by calling
     * {@code onUnityReady()} shortly after. The module's thread loads the activity class while
     * this waits, so it must not be called from that class's static initialiser.
     *
     * @param hostActivityClassName fully qualified name of the class whose public static field
     *     {@code instance} holds the activity the module calls
     * @param settingsFolder folder of the module's settings files
     * @param preferencesFile the module's persistent preferences (created when missing)
     * @param temporaryCacheFolder where the module writes pictures and videos for the host
     * @throws IllegalArgumentException for a null or empty argument
     * @throws IllegalStateException when the module is running already or cannot start (the
     *     message names the cause, e.g. a settings file)
     */
    public static native void start(String hostActivityClassName, String settingsFolder,
            String preferencesFile, String temporaryCacheFolder);

    /** Stops the module and waits until it has shut down. Does nothing when it is not running. */
    public static native void stop();

    public static native boolean isRunning();

    /**
     * Sends a message to one of the module's objects; only {@link #NATIVE_CONTROLLER} exists.
     *
     * @param argument the message's text argument; null is taken as the empty text
     * @return whether the message was queued for the module; false when the module is not running
     *     or the object does not exist (the message is then dropped, with a log line)
     */
    public static native boolean sendMessage(String objectName, String method, String argument);

    /**
     * The app goes to the background (the activity's {@code onPause()}).
     *
     * @return whether the module was running to hear it
     */
    public static native boolean pause();

    /** The app comes back (the activity's {@code onResume()}); returns whether it was heard. */
    public static native boolean resume();

    /** The system runs low on memory ({@code onLowMemory()}); returns whether it was heard. */
    public static native boolean lowMemory();

    /**
     * The app ends: the module hears the request to quit and, as it never holds the app back,
     * that it quits. Call before {@link #stop}; returns whether it was heard.
     */
    public static native boolean quit();

    /**
     * Optional: the module's rendering resolution and the physical display's, in pixels, in place
     * of its own. The host reports safe insets in display pixels, which the module scales to its
     * screen; without this call it measures the display as an engine on the phone does (the
     * activity's {@code getWindowManager().getDefaultDisplay().getRealMetrics(...)}). May be called
     * at any time; applies from the module's next frame.
     */
    public static native void setDisplaySize(int screenWidth, int screenHeight, int displayWidth,
            int displayHeight);

    /**
     * The display's safe insets (system bars, cut-outs) in display pixels. The module's screen gets
     * the safe area they leave, scaled to its rendering resolution; insets that leave nothing are
     * refused with a log line and the whole screen is used. May be called at any time; applies
     * from the module's next frame, and again after a new display size.
     *
     * @throws IllegalArgumentException for a negative inset
     */
    public static native void setSafeInsets(int left, int top, int right, int bottom);

    // Called by the bridge's log thread.
    private static void onNativeLog(int level, String line) {
        LogListener listener = logListener;
        if (listener != null) {
            listener.onLog(level, line);
        }
    }
}
