package app.trelk.hosttest;

/** A host activity class that forgot to publish itself: it has no "instance" field. */
public class ActivityWithoutInstance {
    public void onUnityReady() {}
}
