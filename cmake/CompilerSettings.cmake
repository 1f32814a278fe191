# Flags shared by every target of the project.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

add_compile_options(-Wall -Wextra -Wpointer-arith
    "$<$<COMPILE_LANGUAGE:C>:-Wpointer-to-int-cast;-Wint-to-pointer-cast>")
# In C++ a pointer never fits a smaller integer without an error; these catch the quieter casts.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wint-to-pointer-cast>")
# Keep assertions alive in optimised builds: they guard programming errors the tests rely on.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")

# Debug information is most of every program's size; compressed, every build tree fits a small
# disk (CI builds five of them).
add_link_options(LINKER:--compress-debug-sections=zlib)
# lld links the many test programs several times faster than the system linker. Cross builds
# keep the system linker: the porting layer's fixtures stand for libraries of its toolchain.
find_program(PROJECT_LLD ld.lld)
if(PROJECT_LLD AND NOT CMAKE_CROSSCOMPILING)
    add_link_options(-fuse-ld=lld)
endif()

# Library code neither throws nor asks for run-time type information.
set(PROJECT_LIBRARY_FLAGS -fno-exceptions -fno-rtti)
# Tests may throw (GoogleTest does) but must not need type information for engine classes,
# which the libraries are built without. They compile at -O1 with line tables only: test code is
# where the build spends most of its time, and its speed never matters.
set(PROJECT_TEST_FLAGS -fno-rtti -O1 -g1)

if(SANITIZE)
    set(PROJECT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    # Reports need line tables only; full debug information would add a third to the tree.
    add_compile_options(${PROJECT_SANITIZER_FLAGS} -g1)
    # Instrumented test code compiles a third faster unoptimised; the libraries keep their -O2.
    set(PROJECT_TEST_FLAGS -fno-rtti -O0 -g1)
    add_link_options(${PROJECT_SANITIZER_FLAGS})
endif()

if(THREAD_SANITIZE)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "FUZZ=ON needs clang (CC=clang CXX=clang++)")
    endif()
    # Every library is instrumented for coverage; only the fuzz targets link the fuzzer driver.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
