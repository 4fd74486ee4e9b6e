package android.util;

/**
 * The tests' stand-in for the phone's display metrics: just the two sizes the module reads, so
 * that the module's calls have the shape they have on a phone.
 */
public class DisplayMetrics {
    public int widthPixels;
    public int heightPixels;

    public DisplayMetrics() {}
}
