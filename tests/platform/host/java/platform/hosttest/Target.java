package platform.hosttest;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;

/** An object published in a static field, the way a host app publishes its activity. */
public class Target {
    public static Target instance = new Target();

    private static final List<WeakReference<String>> crossed = new ArrayList<>();
    private static int freshCount = 0;

    private final List<String> calls = new ArrayList<>();
    private String answer = "an answer";

    public static synchronized void reset() {
        instance = new Target();
        crossed.clear();
    }

    public static synchronized void publish(Target target) {
        instance = target;
    }

    public static synchronized void clear() {
        instance = null;
    }

    /** The calls received by whatever object is published now. */
    public static synchronized String publishedCalls() {
        return instance == null ? "<none>" : instance.calls();
    }

    /** How many live Java threads carry this name. */
    public String threadsNamed(String name) {
        long count = Thread.getAllStackTraces().keySet().stream()
                .filter(t -> t.isAlive() && t.getName().equals(name))
                .count();
        return Long.toString(count);
    }

    public String threadName() {
        return Thread.currentThread().getName();
    }

    public synchronized String calls() {
        return String.join("|", calls);
    }

    public synchronized void setAnswer(String text) {
        answer = text;
    }

    public synchronized void noArguments() {
        calls.add("noArguments()");
    }

    public synchronized void oneArgument(String first) {
        calls.add("oneArgument(" + first + ")");
    }

    public synchronized void twoArguments(String first, String second) {
        calls.add("twoArguments(" + first + "," + second + ")");
    }

    public synchronized String answer() {
        calls.add("answer()");
        return answer;
    }

    public String nullAnswer() {
        return null;
    }

    /** The UTF-16 length and code points of the text, to see what crossed the boundary. */
    public String describe(String text) {
        StringBuilder out = new StringBuilder(Integer.toString(text.length()));
        text.codePoints().forEach(c -> out.append(' ').append(Integer.toHexString(c)));
        return out.toString();
    }

    public String echo(String text) {
        return text;
    }

    public void fail(String message) {
        throw new IllegalStateException(message);
    }

    /** Remembers the argument weakly: it is collectable once native code keeps no reference. */
    public void keepWeakly(String text) {
        synchronized (Target.class) {
            crossed.add(new WeakReference<>(text));
        }
    }

    /** A new string each call, remembered weakly. */
    public String fresh() {
        String text;
        synchronized (Target.class) {
            text = new String("fresh " + (freshCount++));
            crossed.add(new WeakReference<>(text));
        }
        return text;
    }

    /** How many weakly remembered strings are still alive after a full collection. */
    public String aliveAfterCollection() {
        System.gc();
        int alive = 0;
        synchronized (Target.class) {
            for (WeakReference<String> reference : crossed) {
                if (reference.get() != null) {
                    alive++;
                }
            }
            return alive + "/" + crossed.size();
        }
    }
}
