package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

import java.util.ArrayList;
import java.util.List;

/**
 * What the host stand-ins were asked, in order, each line "thread: method(arguments)". With
 * throwing set, every recorded call then throws, as a broken host would.
 */
public final class Recorder {
    private static final List<String> calls = new ArrayList<>();
    public static volatile boolean throwing;

    private Recorder() {}

    static synchronized void record(String call) {
        calls.add(Thread.currentThread().getName() + ": " + call);
        if (throwing) {
            throw new IllegalStateException("host stand-in throws in " + call);
        }
    }

    /** The calls since the last take, one a line. */
    public static synchronized String take() {
        String joined = String.join("\n", calls);
        calls.clear();
        return joined;
    }
}
