package com.torvanel.android.QVRN.TarvoKEDR.ZQM;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

import com.torvanel.android.QVRN.TarvoKEDR.ZQM.TrvUtils.Device;

/**
 * Calls every native method of the host classes once, with zero, false or null arguments, so that
 * each is bound to the loaded library: the init methods first in the host's start-up order, the
 * renderer's done last. The answer names each native that found no function, one a line.
 */
public final class NativeBindings {
    private NativeBindings() {}

    /** Loads the game library for the host classes' loader. */
    public static void load(String path) {
        System.load(path);
    }

    public static String callEach() throws IllegalAccessException {
        List<String> unbound = new ArrayList<>();
        Class<?>[] classes = {Device.class, Game.class, TrvMediaPlayer.class, MediaPlaylist.class,
                GameRenderer.class, GameGLSurfaceView.class};
        for (Class<?> host : classes) {
            Method[] methods = host.getDeclaredMethods();
            Arrays.sort(methods, Comparator.comparing(NativeBindings::order));
            for (Method method : methods) {
                if (Modifier.isNative(method.getModifiers())) {
                    call(method, unbound);
                }
            }
        }
        return String.join("\n", unbound);
    }

    private static String order(Method method) {
        String name = method.getName();
        if (name.equals("nativeInit")) {
            return "0";
        }
        return name.equals("nativeDone") ? "2" : "1" + name;
    }

    private static void call(Method method, List<String> unbound) throws IllegalAccessException {
        Class<?>[] types = method.getParameterTypes();
        Object[] arguments = new Object[types.length];
        for (int i = 0; i < types.length; ++i) {
            arguments[i] = zero(types[i]);
        }
        try {
            method.invoke(null, arguments);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof UnsatisfiedLinkError) {
                unbound.add(method.getDeclaringClass().getName() + "." + method.getName());
            } else {
                throw new IllegalStateException(method.getName() + " threw", e.getCause());
            }
        }
    }

    private static Object zero(Class<?> type) {
        if (type == int.class) {
            return 0;
        }
        if (type == float.class) {
            return 0.0f;
        }
        if (type == boolean.class) {
            return false;
        }
        return null;
    }
}
