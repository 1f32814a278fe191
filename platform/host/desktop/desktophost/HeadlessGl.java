package desktophost;

/**
 * The desktop host's GL surface: a headless pbuffer with a GL ES 2.0 context made current on the
 * calling thread (the host's GL thread); it can be lost and made anew, and read back.
 */
final class HeadlessGl {
    private HeadlessGl() {}

    static native boolean create(int width, int height);

    /** Destroys the context and its surface and makes new ones, current on the caller's thread. */
    static native boolean loseContext();

    /** The colour buffer as RGBA bytes, the bottom row first. */
    static native byte[] readPixels();

    static native void destroy();
}
