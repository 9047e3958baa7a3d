# The CLAP edition: the plug-in target wrapped by the CLAP community's clap-juce-extensions, built
# as Tervix_CLAP ("Tervix v3.clap").
#
# Where the wrapper comes from, first match:
#   1. FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS: an unpacked copy (with its clap-libs filled in);
#   2. TERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE: an archive of such a copy, unpacked into the build
#      folder (by default the offline archive beside the repository, ../shared/clap/);
#   3. the pinned commit, fetched from its public repository with its submodules;
#   4. none of them: the configure step says that the CLAP edition is left out and builds
#      everything else.
# It is never copied into the source tree; the build compiles a patched copy in the build folder
# (cmake/ClapWrapperPatches.cmake).
#
# Hosts store the CLAP ID in their sessions: it never changes once released.

include("${CMAKE_CURRENT_LIST_DIR}/ClapWrapperPatches.cmake")

option(TERVIX_BUILD_CLAP "Build the CLAP edition when clap-juce-extensions can be found or fetched" ON)

set(TERVIX_CLAP_ID "example.korvalith.tervix-v3")
set(TERVIX_CLAP_JUCE_EXTENSIONS_REPOSITORY "https://github.com/free-audio/clap-juce-extensions.git")
set(TERVIX_CLAP_JUCE_EXTENSIONS_COMMIT "51a9359")
get_filename_component(tervix_offline_sources "${PROJECT_SOURCE_DIR}/../shared/clap" ABSOLUTE)
set(TERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE
    "${tervix_offline_sources}/clap-juce-extensions-${TERVIX_CLAP_JUCE_EXTENSIONS_COMMIT}.tar.xz"
    CACHE FILEPATH "Archive of clap-juce-extensions (with its clap-libs) used when no copy is given")
set(TERVIX_CLAP_INFO_ARCHIVE "${tervix_offline_sources}/clap-info-04c932f.tar.xz"
    CACHE FILEPATH "Archive of clap-info, built to inspect the CLAP module in the test suite")

function(tervix_find_clap_juce_extensions result)
    set(${result} "" PARENT_SCOPE)

    if(FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS)
        if(EXISTS "${FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS}/clap-libs/clap/include/clap/clap.h")
            set(${result} "${FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS}" PARENT_SCOPE)
        else()
            message(WARNING "FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS (${FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS}) "
                            "holds no clap-juce-extensions with its clap-libs")
        endif()
        return()
    endif()

    if(EXISTS "${TERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE}")
        set(unpacked "${CMAKE_BINARY_DIR}/clap-juce-extensions-source")
        if(NOT EXISTS "${unpacked}/clap-juce-extensions/CMakeLists.txt")
            file(REMOVE_RECURSE "${unpacked}")
            file(ARCHIVE_EXTRACT INPUT "${TERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE}" DESTINATION "${unpacked}")
        endif()
        if(EXISTS "${unpacked}/clap-juce-extensions/clap-libs/clap/include/clap/clap.h")
            set(${result} "${unpacked}/clap-juce-extensions" PARENT_SCOPE)
            message(STATUS "CLAP edition: clap-juce-extensions from ${TERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE}")
        endif()
        return()
    endif()

    if(FETCHCONTENT_FULLY_DISCONNECTED)
        return()
    endif()

    # Fetching fails the whole configure step when the repository cannot be reached, so it is
    # asked first.
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        return()
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" ls-remote --heads "${TERVIX_CLAP_JUCE_EXTENSIONS_REPOSITORY}"
                    RESULT_VARIABLE reachable OUTPUT_QUIET ERROR_QUIET TIMEOUT 30)
    if(NOT reachable EQUAL 0)
        return()
    endif()

    include(FetchContent)
    FetchContent_Declare(clap_juce_extensions
        GIT_REPOSITORY "${TERVIX_CLAP_JUCE_EXTENSIONS_REPOSITORY}"
        GIT_TAG "${TERVIX_CLAP_JUCE_EXTENSIONS_COMMIT}"
        GIT_SUBMODULES_RECURSE TRUE)
    FetchContent_GetProperties(clap_juce_extensions)
    if(NOT clap_juce_extensions_POPULATED)
        FetchContent_Populate(clap_juce_extensions)
    endif()
    set(${result} "${clap_juce_extensions_SOURCE_DIR}" PARENT_SCOPE)
endfunction()

if(TERVIX_BUILD_CLAP)
    tervix_find_clap_juce_extensions(tervix_clap_juce_extensions)
    if(tervix_clap_juce_extensions STREQUAL "")
        message(STATUS "CLAP edition left out: clap-juce-extensions was neither given "
                       "(FETCHCONTENT_SOURCE_DIR_CLAP_JUCE_EXTENSIONS, TERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE) nor "
                       "reachable at ${TERVIX_CLAP_JUCE_EXTENSIONS_REPOSITORY}; everything else is built.")
    else()
        tervix_patch_clap_wrapper("${tervix_clap_juce_extensions}" tervix_clap_juce_extensions)
        set(CLAP_JUCE_EXTENSIONS_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
        add_subdirectory("${tervix_clap_juce_extensions}" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)

        # The wrapper's target name comes from the plug-in's; the module is "Tervix v3.clap".
        # Parameter changes apply at the start of the block they arrive in, as the framework's
        # VST3 wrapper applies them.
        clap_juce_extensions_plugin(TARGET Tervix
            CLAP_ID "${TERVIX_CLAP_ID}"
            # A rhythmic cut of the level in time with the song: amplitude modulation.
            CLAP_FEATURES audio-effect tremolo stereo
            # Pattern, rate numerator and denominator and tie are stepped and shown with their
            # own ranges (1-8, 1-16, 1-32, 0-1); the continuous parameters stay 0 to 1
            # (framework-patches/clap-juce-extensions-*/03).
            CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE
            CLAP_MANUAL_URL "https://www.korvalith.example"
            CLAP_SUPPORT_URL "https://www.korvalith.example")

        # The processor answers the wrapper's questions beyond the framework's interface
        # (clap_juce_audio_processor_capabilities) in every edition's build of the shared code.
        target_compile_definitions(Tervix PUBLIC TERVIX_CLAP_EXTENSIONS=1)

        # The wrapper's own code and the CLAP helpers are not ours: their warnings are not shown
        # as if they were.
        foreach(target clap_juce_extensions Tervix_CLAP)
            target_compile_options(${target} PRIVATE -w)
        endforeach()
        set_target_properties(Tervix_CLAP PROPERTIES EXCLUDE_FROM_ALL FALSE)

        # The wrapper includes the framework's Linux event-loop header, which has no include
        # guard, and with JUCE 7.0.12 the patched message thread (framework-patches, 04) includes
        # it too. The wrapper's translation unit reaches it through a guarded forwarder made
        # here, so that it is read once.
        set(tervix_event_loop_header "${TERVIX_FRAMEWORK_ORIGINAL_MODULES}/juce_events/native/juce_EventLoopInternal_linux.h")
        if(EXISTS "${tervix_event_loop_header}")
            set(tervix_forwarders "${CMAKE_BINARY_DIR}/clap-wrapper-includes")
            file(WRITE "${tervix_forwarders}/juce_events/native/juce_EventLoopInternal_linux.h"
                 "#pragma once\n#include \"${tervix_event_loop_header}\"\n")
            target_include_directories(Tervix_CLAP BEFORE PRIVATE "${tervix_forwarders}")
        endif()

        set(TERVIX_CLAP_HEADERS "${tervix_clap_juce_extensions}/clap-libs/clap/include")
    endif()
endif()
