package platform.hosttest;

/** Published through a field declared with its base type; adds a method of its own. */
public class SubTarget extends Target {
    public static Target instance = new SubTarget();

    public String onlyInSubclass() {
        return "subclass";
    }
}
