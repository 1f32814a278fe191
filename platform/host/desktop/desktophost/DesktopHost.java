package desktophost;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

import javax.imageio.ImageIO;

import com.torvanel.android.QVRN.TarvoKEDR.ZQM.Game;
import com.torvanel.android.QVRN.TarvoKEDR.ZQM.GameGLSurfaceView;
import com.torvanel.android.QVRN.TarvoKEDR.ZQM.GameRenderer;
import com.torvanel.android.QVRN.TarvoKEDR.ZQM.MediaPlaylist;
import com.torvanel.android.QVRN.TarvoKEDR.ZQM.TrvMediaPlayer;
import com.torvanel.android.QVRN.TarvoKEDR.ZQM.TrvUtils.Device;

/**
 * Runs the game as the phone's host does: the library is loaded and the host classes hand
 * themselves to it on the main thread; a thread named "GLThread" owns the GL context and calls
 * the renderer (init, resize, frames, with the touches and keys queued for it run before each
 * frame); pause and resume come from the main thread while the GL thread waits, and between them
 * the context is lost and made anew, as when the app goes to the background.
 *
 *     java -Xcheck:jni -cp ... desktophost.DesktopHost <libmirethalon.so> <GL helper .so> <folder>
 *
 * Saves chosen frames as PNG files in the folder and prints each path. Exits non-zero when the
 * GL context cannot be made or a saved frame does not show what it should: the game's clear
 * colour in the corners before the pause and after the reload (the game may draw a scene in
 * between), the start-up background during it.
 */
public final class DesktopHost {
    static final int WIDTH = 800;
    static final int HEIGHT = 480;
    /** The stand-in game's clear colour, RGB. */
    static final int CLEAR_COLOUR = 0x87CEEB;
    /** Host touch actions. */
    static final int DOWN = 1;
    static final int MOVE = 2;
    static final int UP = 0;
    static final int KEY_BACK = 4;
    /** Frames into the reload that the saved frame shows: half of the stand-in's 64 textures. */
    static final int SAVED_RELOAD_FRAME = 32;
    /** More than enough frames for the stand-in's textures to reload one a frame. */
    static final int MOST_RELOAD_FRAMES = 200;

    private final ExecutorService glThread =
            Executors.newSingleThreadExecutor(task -> new Thread(task, "GLThread"));
    private final List<Runnable> queued = new ArrayList<>();
    private final File folder;
    private int frame;

    private DesktopHost(File folder) {
        this.folder = folder;
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 3) {
            System.err.println("usage: DesktopHost <libmirethalon.so> <GL helper .so> <folder>");
            System.exit(2);
        }
        System.load(new File(args[1]).getAbsolutePath());
        System.load(new File(args[0]).getAbsolutePath());
        int status = new DesktopHost(new File(args[2])).run();
        System.exit(status);
    }

    private int run() throws Exception {
        Device.nativeInit();
        Game.nativeInit();
        TrvMediaPlayer.nativeInit();
        MediaPlaylist.nativeInit();

        if (!onGlThread(() -> HeadlessGl.create(WIDTH, HEIGHT))) {
            System.err.println("DesktopHost: no GL ES 2.0 context");
            return 1;
        }
        startRenderer();
        queueTouch(DOWN, 400, 240, 0);
        queueTouch(MOVE, 420, 250, 0);
        queueTouch(UP, 420, 250, 0);
        queueKey(KEY_BACK);
        frames(10);
        boolean good = expectClearColour("before-pause");

        GameGLSurfaceView.nativePause();
        // Paused, a frame draws nothing.
        frames(1);
        if (!onGlThread(HeadlessGl::loseContext)) {
            System.err.println("DesktopHost: the GL context could not be made anew");
            return 1;
        }
        GameGLSurfaceView.nativeResume();
        startRenderer();

        // The first frames reload the textures under the start-up background; one half-way
        // through is saved, then the frames run until the game draws its clear colour again.
        frames(SAVED_RELOAD_FRAME);
        good &= expectBackground("reloading");
        int reloadFrames = 0;
        while (!isClearColour(rgb(readPixels(), 0, 0)) && reloadFrames < MOST_RELOAD_FRAMES) {
            frames(1);
            ++reloadFrames;
        }
        queueTouch(DOWN, 10, 10, 1);
        queueTouch(UP, 10, 10, 1);
        frames(5);
        good &= expectClearColour("after-reload");

        onGlThread(() -> {
            GameRenderer.nativeDone();
            HeadlessGl.destroy();
            return true;
        });
        glThread.shutdown();
        return good ? 0 : 1;
    }

    private void startRenderer() throws Exception {
        onGlThread(() -> {
            GameRenderer.nativeInit(0, WIDTH, HEIGHT);
            GameRenderer.nativeResize(WIDTH, HEIGHT);
            return true;
        });
    }

    private void queueTouch(int action, int x, int y, int pointer) {
        queued.add(() -> GameGLSurfaceView.nativeOnTouch(action, x, y, pointer));
    }

    private void queueKey(int key) {
        queued.add(() -> Game.nativeOnKeyDown(key));
        queued.add(() -> Game.nativeOnKeyUp(key));
    }

    /** Frames on the GL thread, the queued input run before the first. */
    private void frames(int count) throws Exception {
        List<Runnable> input = new ArrayList<>(queued);
        queued.clear();
        onGlThread(() -> {
            input.forEach(Runnable::run);
            for (int i = 0; i < count; ++i) {
                GameRenderer.nativeRender();
            }
            return true;
        });
        frame += count;
    }

    private interface GlTask {
        boolean run() throws Exception;
    }

    private boolean onGlThread(GlTask task) throws Exception {
        try {
            return glThread.submit(task::run).get();
        } catch (ExecutionException e) {
            throw new IllegalStateException("the GL thread failed", e.getCause());
        }
    }

    private byte[] readPixels() throws Exception {
        byte[][] pixels = new byte[1][];
        onGlThread(() -> (pixels[0] = HeadlessGl.readPixels()) != null);
        return pixels[0];
    }

    /** The frame on the GL surface as a PNG file named after the frame; its pixels. */
    private byte[] save(String name) throws Exception {
        byte[] rgba = readPixels();
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                image.setRGB(x, HEIGHT - 1 - y, rgb(rgba, x, y));
            }
        }
        File file = new File(folder, String.format("host-frame-%03d-%s.png", frame, name));
        if (!ImageIO.write(image, "png", file)) {
            throw new IOException("no PNG writer");
        }
        System.out.println(file.getAbsolutePath());
        return rgba;
    }

    /** RGB of a pixel, (0, 0) the bottom-left corner. */
    static int rgb(byte[] rgba, int x, int y) {
        int at = (y * WIDTH + x) * 4;
        return (rgba[at] & 0xFF) << 16 | (rgba[at + 1] & 0xFF) << 8 | (rgba[at + 2] & 0xFF);
    }

    static boolean isClearColour(int rgb) {
        return rgb == CLEAR_COLOUR;
    }

    private boolean expectClearColour(String name) throws Exception {
        byte[] rgba = save(name);
        for (int[] at :
                new int[][] {{0, 0}, {WIDTH - 1, 0}, {0, HEIGHT - 1}, {WIDTH - 1, HEIGHT - 1}}) {
            int found = rgb(rgba, at[0], at[1]);
            if (!isClearColour(found)) {
                System.err.printf("DesktopHost: frame %s shows %06x at %d, %d, not the clear colour%n",
                        name, found, at[0], at[1]);
                return false;
            }
        }
        return true;
    }

    /** The background covers the screen: no pixel of the clear colour, and not one colour. */
    private boolean expectBackground(String name) throws Exception {
        byte[] rgba = save(name);
        int first = rgb(rgba, 0, 0);
        boolean varied = false;
        for (int y = 0; y < HEIGHT; y += 8) {
            for (int x = 0; x < WIDTH; x += 8) {
                int found = rgb(rgba, x, y);
                if (isClearColour(found)) {
                    System.err.printf("DesktopHost: frame %s shows the clear colour at %d, %d%n",
                            name, x, y);
                    return false;
                }
                varied |= found != first;
            }
        }
        if (!varied) {
            System.err.printf("DesktopHost: frame %s is one colour%n", name);
        }
        return varied;
    }
}
