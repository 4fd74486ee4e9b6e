package platform.hosttest;

import java.util.ArrayList;
import java.util.List;

/** Receives forwarded log lines; records the thread they arrive on. */
public final class LogTarget {
    private static final List<String> lines = new ArrayList<>();
    private static final List<String> threads = new ArrayList<>();

    private LogTarget() {}

    public static synchronized void onLog(int level, String line) {
        if (line.contains("listener throws")) {
            throw new IllegalArgumentException("listener failed");
        }
        lines.add(level + ":" + line);
        threads.add(Thread.currentThread().getName());
    }

    public static synchronized String lines() {
        return String.join("\n", lines);
    }

    public static synchronized String threads() {
        return String.join("\n", threads);
    }

    public static synchronized void clear() {
        lines.clear();
        threads.clear();
    }
}
