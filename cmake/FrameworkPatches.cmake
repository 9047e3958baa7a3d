# The framework's plug-in wrappers, built from a patched copy.
#
# A few faults of the framework's VST3 and LV2 wrappers (and one of its Linux windows) sit before
# or around the plug-in's own code, so nothing in the plug-in can avoid them. The fixes are kept as patch files in
# framework-patches/juce-<version>/ (each says why it exists). At configure time the module
# that holds the wrappers (juce_audio_plugin_client) is copied from the framework that was found
# into the build folder, the patches are applied to the copy, and the wrapper targets compile
# the copy. A patch that changes a file of juce_gui_basics has that module copied whole as well,
# and the framework library (FrameworkModules.cmake) compiles the copy. The framework's own files
# are never changed. A patch that does not apply stops the configure step.
#
# The patch set used is the one for the newest version not newer than the framework found.

set(TERVIX_SKIP_FRAMEWORK_PATCHES "" CACHE STRING
    "Framework patches to leave out (file names, e.g. 01-vst3-private-data-trailer.patch), to see the tests that need them fail")

set(TERVIX_FRAMEWORK_PATCHES_ROOT "${CMAKE_CURRENT_LIST_DIR}/../framework-patches")
get_filename_component(TERVIX_FRAMEWORK_PATCHES_ROOT "${TERVIX_FRAMEWORK_PATCHES_ROOT}" ABSOLUTE)

# Sets `result` to the patch files of `folder`, in the order of their names, less those the
# cache variable named `skip_variable` lists (each must name one of them). Every patch file in
# the folder is applied: a new patch needs no list to be edited, and a re-configure sees one
# added or removed. Also finds the 'patch' program.
function(tervix_list_patches folder skip_variable kind result)
    file(GLOB patches CONFIGURE_DEPENDS "${folder}/*.patch")
    list(SORT patches)
    set(patch_names "")
    foreach(patch IN LISTS patches)
        get_filename_component(patch_name "${patch}" NAME)
        list(APPEND patch_names "${patch_name}")
    endforeach()
    foreach(skipped IN LISTS ${skip_variable})
        if(NOT skipped IN_LIST patch_names)
            string(REPLACE ";" ", " known "${patch_names}")
            message(FATAL_ERROR
                "${skip_variable} names ${skipped}, which is no patch of ${folder}/ (there are: ${known}).")
        endif()
        list(FILTER patches EXCLUDE REGEX "/${skipped}$")
        message(WARNING "${kind} left out: ${skipped}")
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    find_program(TERVIX_PATCH_PROGRAM patch)
    if(NOT TERVIX_PATCH_PROGRAM)
        message(FATAL_ERROR "The patches of the framework and the CLAP wrapper need the 'patch' program (Debian package patch).")
    endif()
    set(${result} "${patches}" PARENT_SCOPE)
endfunction()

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

    # Modules compiled from a whole patched copy when a patch changes one of their files: their
    # code is one source file that includes the rest by relative paths.
    set(whole_copied_modules juce_gui_basics)
    set(copied_modules "")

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
    tervix_list_patches("${patch_folder}" TERVIX_SKIP_FRAMEWORK_PATCHES "Framework patch" patches)

    # The module is copied into a staging folder and patched there on every configure, from the
    # framework's files and the patches as they are now. Only the files whose content differs
    # from the copy the wrappers compile are then replaced, with a fresh date: a re-configure
    # that changes nothing rebuilds nothing, and one that leaves a patch out (or puts it back,
    # or finds other framework files) rebuilds exactly what changed. The copies are writable
    # whatever the framework tree's permissions are.
    set(copy_root "${CMAKE_BINARY_DIR}/patched-framework")
    set(copy_modules "${copy_root}/modules")
    set(staging_modules "${copy_root}/staging")
    file(REMOVE_RECURSE "${staging_modules}")
    file(MAKE_DIRECTORY "${staging_modules}")
    file(COPY "${original_modules}/${patched_module}" DESTINATION "${staging_modules}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE)

    # A patch may also change a file of another module that a wrapper includes (a header of
    # juce_audio_processors, say). Only the files a patch names are staged from there, and once
    # patched they go to an overlay folder that comes first on the include path of the plug-in's
    # wrapper targets alone (tervix_put_framework_overlay_first): the rest of the build keeps
    # the framework's own files.
    set(overlay_root "${copy_root}/overlay")
    set(overlay_files "")
    foreach(patch IN LISTS patches)
        get_filename_component(patch_name "${patch}" NAME)
        file(STRINGS "${patch}" patched_lines REGEX "^\\+\\+\\+ ")
        foreach(line IN LISTS patched_lines)
            if(NOT line MATCHES "^\\+\\+\\+ [^/\t ]+/([^\t ]+)")
                message(FATAL_ERROR "The framework patch ${patch_name} names a file in a form the build does not know: ${line}")
            endif()
            set(touched "${CMAKE_MATCH_1}")
            if(touched MATCHES "^${patched_module}/" OR touched IN_LIST overlay_files)
                continue()
            endif()
            string(REGEX REPLACE "/.*" "" touched_module "${touched}")
            if(touched_module IN_LIST whole_copied_modules)
                if(NOT touched_module IN_LIST copied_modules)
                    list(APPEND copied_modules "${touched_module}")
                    file(COPY "${original_modules}/${touched_module}" DESTINATION "${staging_modules}"
                         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
                         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
                endif()
                continue()
            endif()
            if(touched MATCHES "(^|/)\\.\\.(/|$)" OR NOT EXISTS "${original_modules}/${touched}"
               OR IS_DIRECTORY "${original_modules}/${touched}")
                message(FATAL_ERROR
                    "The framework patch ${patch_name} changes ${touched}, which is no file of the "
                    "framework's modules in ${original_modules}.")
            endif()
            list(APPEND overlay_files "${touched}")
            get_filename_component(staged_folder "${staging_modules}/${touched}" DIRECTORY)
            file(MAKE_DIRECTORY "${staged_folder}")
            file(COPY "${original_modules}/${touched}" DESTINATION "${staged_folder}"
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        endforeach()
    endforeach()

    foreach(patch IN LISTS patches)
        get_filename_component(patch_name "${patch}" NAME)
        execute_process(
            COMMAND "${TERVIX_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- --strip=1 --input=${patch}
            WORKING_DIRECTORY "${staging_modules}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE "${staging_modules}")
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
                "(${original_modules}). ${advice}\n${patch_output}")
        endif()
        message(STATUS "Framework patch applied: ${patch_name}")
    endforeach()

    file(GLOB_RECURSE staged_files RELATIVE "${staging_modules}" "${staging_modules}/*")
    file(GLOB_RECURSE copied_files RELATIVE "${copy_modules}" "${copy_modules}/*")
    file(GLOB_RECURSE overlaid_files RELATIVE "${overlay_root}" "${overlay_root}/*")
    set(replaced 0)
    foreach(file_name IN LISTS staged_files)
        if(file_name IN_LIST overlay_files)
            set(target_file "${overlay_root}/${file_name}")
        else()
            set(target_file "${copy_modules}/${file_name}")
        endif()
        set(different TRUE)
        if(EXISTS "${target_file}")
            file(SHA256 "${staging_modules}/${file_name}" staged_hash)
            file(SHA256 "${target_file}" copied_hash)
            if(staged_hash STREQUAL copied_hash)
                set(different FALSE)
            endif()
        endif()
        if(different)
            get_filename_component(target_folder "${target_file}" DIRECTORY)
            file(MAKE_DIRECTORY "${target_folder}")
            file(REMOVE "${target_file}")
            file(COPY_FILE "${staging_modules}/${file_name}" "${target_file}")
            file(TOUCH "${target_file}")
            math(EXPR replaced "${replaced} + 1")
        endif()
    endforeach()
    foreach(file_name IN LISTS copied_files)
        if(NOT file_name IN_LIST staged_files)
            file(REMOVE "${copy_modules}/${file_name}")
            math(EXPR replaced "${replaced} + 1")
        endif()
    endforeach()
    foreach(file_name IN LISTS overlaid_files)
        if(NOT file_name IN_LIST overlay_files)
            file(REMOVE "${overlay_root}/${file_name}")
            math(EXPR replaced "${replaced} + 1")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${staging_modules}")
    if(NOT overlay_files)
        file(REMOVE_RECURSE "${overlay_root}")
    endif()
    file(WRITE "${copy_root}/patch-set.txt" "${patch_folder}")
    list(LENGTH patches applied_count)
    message(STATUS "Framework patches for JUCE ${chosen_version}: ${applied_count} applied in ${copy_root}, "
                   "${replaced} files of the copy replaced")
    if(overlay_files)
        string(REPLACE ";" ", " overlay_list "${overlay_files}")
        message(STATUS "Framework files patched outside ${patched_module}, in ${overlay_root}: ${overlay_list}")
    endif()

    # The wrapper targets compile the copy...
    set(redirected_targets "")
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

        # A framework whose targets name their sources differently would compile its own files
        # unnoticed: every wrapper source must come from the copy.
        get_target_property(sources "${target}" INTERFACE_SOURCES)
        string(FIND "${sources}" "${original_modules}/${patched_module}/" original_at)
        string(FIND "${sources}" "${copy_modules}/${patched_module}/" copy_at)
        if(NOT original_at EQUAL -1 OR (sources AND copy_at EQUAL -1))
            message(FATAL_ERROR
                "The wrapper target ${target} still compiles the framework's own files, not the patched "
                "copy in ${copy_modules}: ${sources}")
        endif()
        if(sources)
            list(APPEND redirected_targets "${target}")
        endif()
    endforeach()
    if(NOT redirected_targets)
        message(FATAL_ERROR "No wrapper target of juce_audio_plugin_client was redirected to the patched copy.")
    endif()

    # ...and so does the framework library, for each module copied whole.
    foreach(module IN LISTS copied_modules)
        get_target_property(sources "${module}" INTERFACE_SOURCES)
        string(REPLACE "${original_modules}/${module}/" "${copy_modules}/${module}/" sources "${sources}")
        string(FIND "${sources}" "${copy_modules}/${module}/" copy_at)
        if(copy_at EQUAL -1)
            message(FATAL_ERROR "The framework module ${module} would not compile the patched copy in ${copy_modules}: ${sources}")
        endif()
        set_property(TARGET "${module}" PROPERTY INTERFACE_SOURCES "${sources}")
        set_property(TARGET "${module}" PROPERTY INTERFACE_JUCE_MODULE_PATH "${copy_modules}")
        message(STATUS "Framework module compiled from the patched copy: ${module}")
    endforeach()

    # ...and every include of a file of the patched modules finds the copy first.
    get_property(module_names GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS module_names)
        if(TARGET "${module}")
            target_include_directories("${module}" BEFORE INTERFACE "${copy_modules}")
        endif()
    endforeach()
    set_property(TARGET juce_audio_plugin_client PROPERTY INTERFACE_JUCE_MODULE_PATH "${copy_modules}")

    # ...and the overlay comes first for the plug-in's wrapper targets, once they all exist.
    if(overlay_files)
        set(wrapper_targets "${redirected_targets}")
        list(REMOVE_ITEM wrapper_targets juce_audio_plugin_client_utils)
        set_property(GLOBAL PROPERTY TERVIX_FRAMEWORK_OVERLAY "${overlay_root}")
        set_property(GLOBAL PROPERTY TERVIX_FRAMEWORK_WRAPPER_TARGETS "${wrapper_targets}")
        cmake_language(DEFER CALL tervix_put_framework_overlay_first)
    endif()

    set(TERVIX_FRAMEWORK_PATCHES "${patches}" PARENT_SCOPE)
    set(TERVIX_FRAMEWORK_PATCHED_MODULES "${copy_modules}" PARENT_SCOPE)
    set(TERVIX_FRAMEWORK_ORIGINAL_MODULES "${original_modules}" PARENT_SCOPE)
endfunction()

# Run at the end of the top-level folder: every target that links a wrapper (the plug-in's
# VST3 and LV2 modules) gets the overlay as the first of its own include folders, which come
# before those of every target it links. Checked: each such target finds the overlay first, and
# at least one exists.
function(tervix_put_framework_overlay_first)
    get_property(overlay_root GLOBAL PROPERTY TERVIX_FRAMEWORK_OVERLAY)
    get_property(wrapper_targets GLOBAL PROPERTY TERVIX_FRAMEWORK_WRAPPER_TARGETS)

    set(consumers "")
    set(folders "${CMAKE_CURRENT_SOURCE_DIR}")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(links "${target}" LINK_LIBRARIES)
            foreach(wrapper IN LISTS wrapper_targets)
                if(wrapper IN_LIST links OR "juce::${wrapper}" IN_LIST links)
                    list(APPEND consumers "${target}")
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    if(NOT consumers)
        message(FATAL_ERROR "No target links a wrapper of juce_audio_plugin_client, so none finds the patched "
                            "framework files in ${overlay_root}.")
    endif()

    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    foreach(target IN LISTS consumers)
        target_include_directories("${target}" BEFORE PRIVATE "${overlay_root}")

        # Include options in the compile flags come ahead of every include folder.
        get_target_property(options "${target}" COMPILE_OPTIONS)
        get_property(folder_options DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY COMPILE_OPTIONS)
        set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}} ${options} ${folder_options}")
        get_target_property(folders_used "${target}" INCLUDE_DIRECTORIES)
        list(GET folders_used 0 first_folder)
        if(NOT first_folder STREQUAL overlay_root OR flags MATCHES "(^|[ ;])-I")
            message(FATAL_ERROR
                "${target} compiles a framework wrapper but would not find the patched framework files "
                "in ${overlay_root} first: its include folders begin with ${first_folder}, its flags are ${flags}")
        endif()
    endforeach()
    string(REPLACE ";" ", " consumer_list "${consumers}")
    message(STATUS "Patched framework files found first by: ${consumer_list}")
endfunction()

tervix_patch_framework()
