# Helpers that turn the source tree into targets, so that adding a file needs no CMake edit.

set(PROJECT_SUBSYSTEM_LIBRARIES "" CACHE INTERNAL "static libraries linked into libmirethalon")

# project_add_library(NAME <name> DIRS <dir>... [RECURSE] [LIBS <lib>...] [PUBLIC_INCLUDES <dir>...]
#                     [IN_MIRETHALON])
# A static library from every .cpp/.c of the given folders (relative to the calling folder).
# A library with no sources yet is skipped, and so is everything that links it.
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
    project_targets_exist(libraries_built ${ARG_LIBS})
    if(NOT sources)
        return()
    endif()
    if(NOT libraries_built)
        message(STATUS "${ARG_NAME}: skipped until the libraries it needs are built")
        return()
    endif()
    add_library(${ARG_NAME} STATIC ${sources})
    target_compile_options(${ARG_NAME} PRIVATE ${PROJECT_LIBRARY_FLAGS})
    target_include_directories(${ARG_NAME} PUBLIC ${ARG_PUBLIC_INCLUDES})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
    if(ARG_IN_MIRETHALON)
        set(PROJECT_SUBSYSTEM_LIBRARIES ${PROJECT_SUBSYSTEM_LIBRARIES} ${ARG_NAME}
            CACHE INTERNAL "static libraries linked into libmirethalon")
    endif()
endfunction()

# Links static libraries whole, so that nothing the shared library must carry is dropped.
function(project_link_whole target)
    set(existing "")
    foreach(lib IN LISTS ARGN)
        if(TARGET ${lib})
            list(APPEND existing ${lib})
        endif()
    endforeach()
    # Plain linker flags rather than the WHOLE_ARCHIVE link feature: CMake refuses a library that
    # is linked whole and also reached through another library's dependencies (the Android log
    # stand-in, which every subsystem links).
    set(archives "")
    foreach(lib IN LISTS existing)
        list(APPEND archives "$<TARGET_FILE:${lib}>")
    endforeach()
    target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
        ${existing})
endfunction()

# True in OUT when every named target exists.
function(project_targets_exist out)
    foreach(lib IN LISTS ARGN)
        if(NOT lib MATCHES "::" AND NOT TARGET ${lib})
            set(${out} FALSE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} TRUE PARENT_SCOPE)
endfunction()
