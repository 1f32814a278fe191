package com.torvanel.android.QVRN.TarvoKEDR.ZQM.TrvUtils;

/** The host's device utilities: hands itself to the game first. */
public class Device {
    public static native void nativeInit();
}
