package android.view;

/**
 * The view root of older hosts, in a jar of its own: hosts without it must still work. Records
 * the last flag it was given; with throwing set it throws instead.
 */
public class ViewRoot {
    public static volatile boolean throwing;
    public Boolean processPositionEvents;

    public void setProcessPositionEvents(boolean enable) {
        if (throwing) {
            throw new IllegalStateException("view root stand-in throws");
        }
        processPositionEvents = enable;
    }
}
