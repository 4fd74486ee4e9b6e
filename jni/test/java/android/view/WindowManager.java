package android.view;

/** The tests' stand-in for the phone's window manager: the one display. */
public interface WindowManager {
    Display getDefaultDisplay();
}
