# Helpers that turn the source tree into targets, so that adding a file needs no CMake edit.

set(PROJECT_SUBSYSTEM_LIBRARIES "" CACHE INTERNAL "static libraries linked into libmirethalon")

# project_add_library(NAME <name> DIRS <dir>... [RECURSE] [LIBS <lib>...] [PUBLIC_INCLUDES <dir>...]
#                     [IN_MIRETHALON])
# A static library from every .cpp/.c of the given folders (relative to the calling folder).
# A folder with no sources yet makes no library; linking a project library that does not exist is
# an error, so that no subsystem or test silently drops out of the build.
function(project_add_library)
    cmake_parse_arguments(ARG "RECURSE;IN_MIRETHALON" "NAME" "DIRS;LIBS;PUBLIC_INCLUDES" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        if(ARG_RECURSE)
            file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
        else()
            file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
        endif()
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    project_require_targets(${ARG_NAME} ${ARG_LIBS})
    add_library(${ARG_NAME} STATIC ${sources})
    target_compile_options(${ARG_NAME} PRIVATE ${PROJECT_LIBRARY_FLAGS})
    target_include_directories(${ARG_NAME} PUBLIC ${ARG_PUBLIC_INCLUDES})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
    if(ARG_IN_MIRETHALON)
        set(PROJECT_SUBSYSTEM_LIBRARIES ${PROJECT_SUBSYSTEM_LIBRARIES} ${ARG_NAME}
            CACHE INTERNAL "static libraries linked into libmirethalon")
    endif()
endfunction()

# Links static libraries whole, so that nothing the shared library must carry is dropped. Their
# objects go in directly: the libraries also depend on each other, and CMake refuses a library that
# is both linked whole and reached as a plain dependency. Linking the libraries themselves after the
# objects brings their outside dependencies (zlib, ...) without pulling any member twice.
function(project_link_whole target)
    set(existing "")
    foreach(lib IN LISTS ARGN)
        if(TARGET ${lib})
            list(APPEND existing ${lib})
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
        endif()
    endforeach()
    target_link_libraries(${target} PRIVATE ${existing})
endfunction()

# Stops the configuration when one of the project's own libraries that `user` links is missing
# (imported targets, named with "::", are found by their packages).
function(project_require_targets user)
    foreach(lib IN LISTS ARGN)
        if(NOT lib MATCHES "::" AND NOT TARGET ${lib})
            message(FATAL_ERROR "${user} links ${lib}, which is not built")
        endif()
    endforeach()
endfunction()
