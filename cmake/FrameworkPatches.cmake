# The framework's plug-in wrappers, built from a patched copy.
#
# A few faults of the framework's VST3 and LV2 wrappers sit before or around the plug-in's own
# code, so nothing in the plug-in can avoid them. The fixes are kept as patch files in
# framework-patches/juce-<version>/ (each says why it exists). At configure time the module
# that holds the wrappers (juce_audio_plugin_client) is copied from the framework that was found
# into the build folder, the patches are applied to the copy, and the wrapper targets compile
# the copy. The framework's own files are never changed. A patch that does not apply stops the
# configure step.
#
# The patch set used is the one for the newest version not newer than the framework found.

set(TERVIX_SKIP_FRAMEWORK_PATCHES "" CACHE STRING
    "Framework patches to leave out (file names, e.g. 01-vst3-private-data-trailer.patch), to see the tests that need them fail")

set(TERVIX_FRAMEWORK_PATCHES_ROOT "${CMAKE_CURRENT_LIST_DIR}/../framework-patches")
get_filename_component(TERVIX_FRAMEWORK_PATCHES_ROOT "${TERVIX_FRAMEWORK_PATCHES_ROOT}" ABSOLUTE)

function(tervix_patch_framework)
    get_target_property(original_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(patched_module "juce_audio_plugin_client")

    # The framework's version, from its own header.
    file(STRINGS "${original_modules}/juce_core/system/juce_StandardHeader.h" version_lines
         REGEX "#define[ \t]+JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+[0-9]+")
    foreach(line IN LISTS version_lines)
        if(line MATCHES "JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+([0-9]+)")
            set(juce_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    set(framework_version "${juce_MAJOR_VERSION}.${juce_MINOR_VERSION}.${juce_BUILDNUMBER}")

    file(GLOB patch_sets LIST_DIRECTORIES TRUE "${TERVIX_FRAMEWORK_PATCHES_ROOT}/juce-*")
    set(chosen_version "")
    foreach(set_folder IN LISTS patch_sets)
        get_filename_component(set_name "${set_folder}" NAME)
        string(REGEX REPLACE "^juce-" "" set_version "${set_name}")
        if(set_version VERSION_LESS_EQUAL framework_version
           AND (chosen_version STREQUAL "" OR set_version VERSION_GREATER chosen_version))
            set(chosen_version "${set_version}")
        endif()
    endforeach()
    if(chosen_version STREQUAL "")
        message(FATAL_ERROR
            "JUCE ${framework_version}: there is no set of framework patches for this version or an "
            "older one in ${TERVIX_FRAMEWORK_PATCHES_ROOT}.")
    endif()
    set(patch_folder "${TERVIX_FRAMEWORK_PATCHES_ROOT}/juce-${chosen_version}")
    file(GLOB patches "${patch_folder}/*.patch")
    list(SORT patches)
    foreach(skipped IN LISTS TERVIX_SKIP_FRAMEWORK_PATCHES)
        list(FILTER patches EXCLUDE REGEX "/${skipped}$")
        message(WARNING "Framework patch left out: ${skipped}")
    endforeach()

    find_program(TERVIX_PATCH_PROGRAM patch)
    if(NOT TERVIX_PATCH_PROGRAM)
        message(FATAL_ERROR "The framework patches need the 'patch' program (Debian package patch).")
    endif()

    # The copy is made again only when the framework or a patch changed, so that a
    # reconfiguration does not rebuild the wrappers.
    set(copy_root "${CMAKE_BINARY_DIR}/patched-framework")
    set(copy_modules "${copy_root}/modules")
    set(stamp_text "${original_modules} ${framework_version}")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" patch_hash)
        string(APPEND stamp_text "\n${patch} ${patch_hash}")
    endforeach()
    set(stamp_file "${copy_root}/applied.txt")
    set(stamp_before "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" stamp_before)
    endif()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    if(NOT stamp_before STREQUAL stamp_text OR NOT EXISTS "${copy_modules}/${patched_module}")
        file(REMOVE_RECURSE "${copy_root}")
        file(MAKE_DIRECTORY "${copy_modules}")
        file(COPY "${original_modules}/${patched_module}" DESTINATION "${copy_modules}")

        foreach(patch IN LISTS patches)
            get_filename_component(patch_name "${patch}" NAME)
            execute_process(
                COMMAND "${TERVIX_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                        --reject-file=- --strip=1 --input=${patch}
                WORKING_DIRECTORY "${copy_modules}"
                RESULT_VARIABLE patch_result
                OUTPUT_VARIABLE patch_output
                ERROR_VARIABLE patch_output)
            if(NOT patch_result EQUAL 0)
                file(REMOVE_RECURSE "${copy_root}")
                if(chosen_version VERSION_EQUAL framework_version)
                    string(CONCAT advice "The framework's files differ from those the patch was made from: update "
                               "the patch in framework-patches/juce-${chosen_version}/.")
                else()
                    string(CONCAT advice "The patch was made for JUCE ${chosen_version}: port it to this version in a "
                               "new folder framework-patches/juce-${framework_version}/, or build with "
                               "JUCE ${chosen_version}.")
                endif()
                message(FATAL_ERROR
                    "The framework patch ${patch_name} no longer applies to JUCE ${framework_version} "
                    "(${original_modules}/${patched_module}). ${advice}\n${patch_output}")
            endif()
            message(STATUS "Framework patch applied: ${patch_name}")
        endforeach()

        file(WRITE "${stamp_file}" "${stamp_text}")
    else()
        message(STATUS "Framework patches for JUCE ${chosen_version} already applied in ${copy_root}")
    endif()

    # The wrapper targets compile the copy...
    foreach(kind IN ITEMS VST VST3 LV2 AU AUv3 AAX Standalone Unity utils)
        set(target "juce_audio_plugin_client_${kind}")
        if(NOT TARGET "${target}")
            continue()
        endif()
        get_target_property(sources "${target}" INTERFACE_SOURCES)
        if(sources)
            string(REPLACE "${original_modules}/${patched_module}/" "${copy_modules}/${patched_module}/"
                   sources "${sources}")
            set_property(TARGET "${target}" PROPERTY INTERFACE_SOURCES "${sources}")
        endif()
        target_include_directories("${target}" BEFORE INTERFACE "${copy_modules}")
    endforeach()

    # ...and every include of a file of the patched module finds the copy first.
    get_property(module_names GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS module_names)
        if(TARGET "${module}")
            target_include_directories("${module}" BEFORE INTERFACE "${copy_modules}")
        endif()
    endforeach()
    set_property(TARGET juce_audio_plugin_client PROPERTY INTERFACE_JUCE_MODULE_PATH "${copy_modules}")

    set(TERVIX_FRAMEWORK_PATCHES "${patches}" PARENT_SCOPE)
    set(TERVIX_FRAMEWORK_PATCHED_MODULES "${copy_modules}" PARENT_SCOPE)
    set(TERVIX_FRAMEWORK_ORIGINAL_MODULES "${original_modules}" PARENT_SCOPE)
endfunction()

tervix_patch_framework()
