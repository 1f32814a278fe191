package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

/** The host's GL surface view: pause, resume and touches. */
public class GameGLSurfaceView {
    public static native void nativePause();
    public static native void nativeResume();
    public static native void nativeOnTouch(int action, int x, int y, int pointer);
}
