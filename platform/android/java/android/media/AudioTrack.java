package android.media;

import java.io.ByteArrayOutputStream;

/**
 * Stand-in for the platform's audio track, as the audio engine's output thread uses it. Tests set
 * the static controls and read the counters and the capture through JNI; every control and
 * counter is guarded by the class lock.
 */
public class AudioTrack {
    private static final int FRAME_BYTES = 4;
    private static final int RATE = 44100;

    // Controls.
    public static int minBufferSize = 8192;
    public static boolean throwInConstructor = false;
    /** Blocks in write like a device: a play head runs at 44,100 frames per second. */
    public static boolean pacing = false;
    /** pause and play allocate hard, so that a collection runs inside them. */
    public static boolean allocateHard = false;
    /** Bytes kept in the capture; later writes are counted only. */
    public static int captureLimit = 8 << 20;

    // Counters.
    public static int minBufferSizeCalls = 0;
    public static int[] minBufferSizeArguments = new int[3];
    public static int constructed = 0;
    public static int[] constructorArguments = new int[6];
    public static int plays = 0;
    public static int pauses = 0;
    public static int stops = 0;
    public static int releases = 0;
    public static int writes = 0;
    public static int lastWriteSize = 0;
    public static long writtenBytes = 0;
    public static boolean playing = false;

    private static ByteArrayOutputStream capture = new ByteArrayOutputStream();
    private static Object garbage;

    private final int bufferBytes;
    private long trackWritten = 0;
    private long headBytes = 0;
    private long headNanos = 0;
    private boolean trackPlaying = false;
    private boolean stopped = false;

    public static synchronized void reset() {
        minBufferSize = 8192;
        throwInConstructor = false;
        pacing = false;
        allocateHard = false;
        captureLimit = 8 << 20;
        minBufferSizeCalls = 0;
        constructed = 0;
        plays = 0;
        pauses = 0;
        stops = 0;
        releases = 0;
        writes = 0;
        lastWriteSize = 0;
        writtenBytes = 0;
        playing = false;
        capture = new ByteArrayOutputStream();
    }

    /** The bytes captured since the last call. */
    public static synchronized byte[] takeCapture() {
        byte[] bytes = capture.toByteArray();
        capture = new ByteArrayOutputStream();
        return bytes;
    }

    public static synchronized int getMinBufferSize(int rate, int channels, int encoding) {
        minBufferSizeCalls++;
        minBufferSizeArguments = new int[] {rate, channels, encoding};
        return minBufferSize;
    }

    public AudioTrack(int streamType, int rate, int channels, int encoding, int bufferBytes,
                      int mode) {
        synchronized (AudioTrack.class) {
            if (throwInConstructor) {
                throw new IllegalArgumentException("told to fail");
            }
            constructed++;
            constructorArguments = new int[] {streamType, rate, channels, encoding, bufferBytes,
                                              mode};
        }
        this.bufferBytes = bufferBytes;
    }

    private static void allocate() {
        for (int i = 0; i < 16; i++) {
            garbage = new byte[1 << 20];
        }
    }

    // The bytes the play head has passed; it never runs ahead of what was written.
    private long head(long now) {
        if (trackPlaying) {
            headBytes += (now - headNanos) * RATE / 1000000000L * FRAME_BYTES;
            if (headBytes > trackWritten) {
                headBytes = trackWritten;
            }
        }
        headNanos = now;
        return headBytes;
    }

    public void play() {
        synchronized (AudioTrack.class) {
            if (allocateHard) {
                allocate();
            }
            plays++;
            playing = true;
        }
        synchronized (this) {
            head(System.nanoTime());
            trackPlaying = true;
            notifyAll();
        }
    }

    public void pause() {
        synchronized (AudioTrack.class) {
            if (allocateHard) {
                allocate();
            }
            pauses++;
            playing = false;
        }
        synchronized (this) {
            head(System.nanoTime());
            trackPlaying = false;
        }
    }

    public void stop() {
        synchronized (AudioTrack.class) {
            stops++;
            playing = false;
        }
        synchronized (this) {
            stopped = true;
            trackPlaying = false;
            notifyAll();
        }
    }

    public void release() {
        synchronized (AudioTrack.class) {
            releases++;
        }
    }

    public int write(byte[] data, int offset, int size) {
        boolean pace;
        synchronized (AudioTrack.class) {
            writes++;
            lastWriteSize = size;
            writtenBytes += size;
            int room = captureLimit - capture.size();
            if (room > 0) {
                capture.write(data, offset, Math.min(room, size));
            }
            pace = pacing;
        }
        synchronized (this) {
            trackWritten += size;
            while (pace && !stopped && trackWritten - head(System.nanoTime()) > bufferBytes) {
                try {
                    wait(1);
                } catch (InterruptedException e) {
                    return size;
                }
            }
        }
        return size;
    }
}
