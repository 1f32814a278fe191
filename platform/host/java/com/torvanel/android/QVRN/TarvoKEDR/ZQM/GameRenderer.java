package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

/** The host's GL renderer: it drives the game from its GL thread. */
public class GameRenderer {
    public static native void nativeInit(int manufacturer, int width, int height);
    public static native void nativeResize(int width, int height);
    public static native void nativeRender();
    public static native void nativeDone();
}
