# The framework's headers, precompiled for the project's own code.
#
# Nearly every source file of the plug-in, the tests and the tools includes the framework's
# module headers, and reading them is most of the time it takes to compile. A target given to
# tervix_precompile_framework_headers reads them from a precompiled header instead:
#     tervix_precompile_framework_headers(<target> KIND plugin|tests|host-tests)
#   plugin       the plug-in's shared code, which makes its own (the framework's sources compiled
#                in it, which set up the headers in their own way, are left out);
#   tests        Google Test programs that link the shared code (TervixShared);
#   host-tests   Google Test programs that link the host library (TervixHostShared).
# The programs of a kind share one precompiled header, with Google Test's header too, made by a
# program of their kind that has only the tests' main (tervix_test_main): it is built with the
# options and definitions they all have. A compiler that finds a precompiled header unusable for
# a target says so, and tools/check-build-warnings.sh counts that as a warning of our own.

function(tervix_precompile_framework_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 pch "" "KIND" "")
    set(framework_header "$<$<COMPILE_LANGUAGE:CXX>:<juce_audio_processors/juce_audio_processors.h$<ANGLE-R>>")

    if(pch_KIND STREQUAL "plugin")
        target_precompile_headers(${target} PRIVATE "${framework_header}")

        set(framework_sources "")
        get_property(modules GLOBAL PROPERTY TERVIX_FRAMEWORK_MODULES)
        foreach(module IN LISTS modules)
            get_property(module_sources GLOBAL PROPERTY TERVIX_FRAMEWORK_SOURCES_${module})
            list(APPEND framework_sources ${module_sources})
        endforeach()
        file(GLOB client_sources "${TERVIX_FRAMEWORK_PATCHED_MODULES}/juce_audio_plugin_client/*.cpp")
        set_source_files_properties(${framework_sources} ${client_sources} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        return()
    endif()

    if(pch_KIND STREQUAL "tests")
        set(code TervixShared)
    elseif(pch_KIND STREQUAL "host-tests")
        set(code TervixHostShared)
    else()
        message(FATAL_ERROR "tervix_precompile_framework_headers(${target}): there is no kind ${pch_KIND}")
    endif()

    set(maker "tervix_precompiled_headers_${pch_KIND}")
    string(REPLACE "-" "_" maker "${maker}")
    if(NOT TARGET ${maker})
        add_executable(${maker})
        target_link_libraries(${maker} PRIVATE ${code} tervix_test_main)
        target_precompile_headers(${maker} PRIVATE "${framework_header}"
            "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
    endif()
    target_precompile_headers(${target} REUSE_FROM ${maker})
endfunction()
