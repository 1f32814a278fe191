package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

/** The host's application services, as the game calls them; answers are settable. */
public class Game {
    public static int phoneLanguage;
    public static int wifiEnabled;
    public static int manufacture;

    public static native void nativeInit();
    public static native void nativeAccelerator(float x, float y, float z);
    public static native int nativeCanInterrupt();
    public static native void nativeIsSlideChange(int value);
    public static native void nativeIsSlideEnable(int value);
    public static native void nativeIsRightTouchPad(int value);
    public static native boolean processTouchpadAsPointer(Object ignored, Object viewRoot, boolean enable);
    public static native void nativeOnTouchGame(int action, int x, int y, int pointer);
    public static native void nativeOnKeyDown(int key);
    public static native void nativeOnKeyUp(int key);
    public static native void nativeTouchPadPressed(int x, int y, int pointer);
    public static native void nativeTouchPadMoved(int x, int y, int pointer);
    public static native void nativeTouchPadReleased(int x, int y, int pointer);
    public static native void nativeOrientation(int x, float y, int z);

    public static void sendAppToBackground() { Recorder.record("sendAppToBackground()"); }
    public static void Exit() { Recorder.record("Exit()"); }
    public static void openBrowser(String url) { Recorder.record("openBrowser(" + url + ")"); }
    public static int isWifiEnabled() { Recorder.record("isWifiEnabled()"); return wifiEnabled; }
    public static void Pause() { Recorder.record("Pause()"); }
    public static int GetPhoneLanguage() { Recorder.record("GetPhoneLanguage()"); return phoneLanguage; }
    public static int getManufacture() { Recorder.record("getManufacture()"); return manufacture; }
    public static void launchTrvLive(int language) { Recorder.record("launchTrvLive(" + language + ")"); }
    public static void notifyTrophy(int trophy) { Recorder.record("notifyTrophy(" + trophy + ")"); }
    public static void launchZeq(int language) { Recorder.record("launchZeq(" + language + ")"); }
    public static void launchZeq_Ostrel(int language) { Recorder.record("launchZeq_Ostrel(" + language + ")"); }
    public static void playVideo(String path) { Recorder.record("playVideo(" + path + ")"); }
    public static void ShowSpinner(String text) { Recorder.record("ShowSpinner(" + text + ")"); }
    public static void DismissSpinner() { Recorder.record("DismissSpinner()"); }
    public static void SetReorientation(int allow) { Recorder.record("SetReorientation(" + allow + ")"); }
}
