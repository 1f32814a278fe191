# 32-bit ARM (hard float) with Debian's cross compiler. The target's libraries are installed
# multi-arch under /, beside the native ones; the test programs run through qemu-arm, whose
# loader prefix is / for the same reason (the cross package's own sysroot pairs its loader with
# a different libc and crashes in the first pthread_create).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-gcc)
set(CMAKE_CXX_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

# The target's .pc files only; the shared folder holds the architecture-free ones.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
