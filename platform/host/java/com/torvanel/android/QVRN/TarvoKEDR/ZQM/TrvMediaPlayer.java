package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

/** The host's sound and music player; every int question answers {@link #answer}. */
public class TrvMediaPlayer {
    public static int answer;

    public static native void nativeInit();
    public static native int nativeGetTotalSounds();
    public static native int nativeGetTotalMusics();
    public static native void nativeSetStopOnSound(int id);
    public static native void nativeSetStopOnMusic(int id);

    private static int ask(String call) { Recorder.record(call); return answer; }

    public static int isSoundLoaded(int id) { return ask("isSoundLoaded(" + id + ")"); }
    public static void unloadSound(int id) { Recorder.record("unloadSound(" + id + ")"); }
    public static void loadSound(int id, String path) { Recorder.record("loadSound(" + id + "," + path + ")"); }
    public static void loadSoundPool(int id, String path) { Recorder.record("loadSoundPool(" + id + "," + path + ")"); }
    public static void setVolume(int id, float volume) { Recorder.record("setVolume(" + id + "," + volume + ")"); }
    public static void playSound(int id, int loop, String path) { Recorder.record("playSound(" + id + "," + loop + "," + path + ")"); }
    public static void playMusicAsSound(int id, int loop, String path) { Recorder.record("playMusicAsSound(" + id + "," + loop + "," + path + ")"); }
    public static void pauseSound(int id) { Recorder.record("pauseSound(" + id + ")"); }
    public static void resumeSound(int id) { Recorder.record("resumeSound(" + id + ")"); }
    public static void stopSound(int id) { Recorder.record("stopSound(" + id + ")"); }
    public static void stopMusicAsSound(int id) { Recorder.record("stopMusicAsSound(" + id + ")"); }
    public static void resetSound(int id) { Recorder.record("resetSound(" + id + ")"); }
    public static void stopAllSounds() { Recorder.record("stopAllSounds()"); }
    public static int isMediaPlaying(int id) { return ask("isMediaPlaying(" + id + ")"); }
    public static int isMusicPlaying(int id) { return ask("isMusicPlaying(" + id + ")"); }
    public static int getSoundStatus(int id) { return ask("getSoundStatus(" + id + ")"); }
    public static int getSoundDuration(int id) { return ask("getSoundDuration(" + id + ")"); }
    public static int getMusicDuration(int id) { return ask("getMusicDuration(" + id + ")"); }
    public static void playMusic(int id, int loop) { Recorder.record("playMusic(" + id + "," + loop + ")"); }
    public static void pauseMusic(int id) { Recorder.record("pauseMusic(" + id + ")"); }
    public static void stopMusic(int id) { Recorder.record("stopMusic(" + id + ")"); }
    public static void resumeMusic(int id) { Recorder.record("resumeMusic(" + id + ")"); }
    public static void loadMusic(int id, String path) { Recorder.record("loadMusic(" + id + "," + path + ")"); }
    public static void unloadMusic(int id) { Recorder.record("unloadMusic(" + id + ")"); }
    public static void pauseAllSound() { Recorder.record("pauseAllSound()"); }
    public static void resumeAllSound() { Recorder.record("resumeAllSound()"); }
}
