package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

/** The user's music playlists: names are settable byte strings (a null entry answers null). */
public class MediaPlaylist {
    public static byte[][] names = new byte[0][];
    public static int disableAnswer;

    public static native void nativeInit();

    public static int GetNumPlaylists() { Recorder.record("GetNumPlaylists()"); return names.length; }
    public static byte[] GetPlayListName(int index) {
        Recorder.record("GetPlayListName(" + index + ")");
        return index >= 0 && index < names.length ? names[index] : null;
    }
    public static void SetPlaylist(int index) { Recorder.record("SetPlaylist(" + index + ")"); }
    public static void PlayBGMusic() { Recorder.record("PlayBGMusic()"); }
    public static void StopMusicBG() { Recorder.record("StopMusicBG()"); }
    public static void PauseMusicBG() { Recorder.record("PauseMusicBG()"); }
    public static void ResumeMusicBG() { Recorder.record("ResumeMusicBG()"); }
    public static void ChangeMusic(int step) { Recorder.record("ChangeMusic(" + step + ")"); }
    public static int DisablePlaylist() { Recorder.record("DisablePlaylist()"); return disableAnswer; }
}
