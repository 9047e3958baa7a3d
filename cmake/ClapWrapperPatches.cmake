# The CLAP wrapper, built from a patched copy.
#
# A few faults of clap-juce-extensions sit between the host and the plug-in's own code, so
# nothing in the plug-in can avoid them. The fixes are kept as patch files in
# framework-patches/clap-juce-extensions-<commit>/ (each says why it exists), for the pinned
# commit. At configure time the wrapper's tree, wherever it was found, is copied into the build
# folder, the patches are applied to the copy in the order of their names, and the copy is what
# the build compiles; the wrapper's own files are never changed. A patch that does not apply
# stops the configure step.

set(TERVIX_SKIP_CLAP_WRAPPER_PATCHES "" CACHE STRING
    "CLAP wrapper patches to leave out (file names, e.g. 01-parameter-echo-flag-atomic.patch), to see the tests that need them fail")

# Sets `result` to the patched copy of the wrapper tree in `source`.
function(tervix_patch_clap_wrapper source result)
    set(patch_folder "${TERVIX_FRAMEWORK_PATCHES_ROOT}/clap-juce-extensions-${TERVIX_CLAP_JUCE_EXTENSIONS_COMMIT}")
    tervix_list_patches("${patch_folder}" TERVIX_SKIP_CLAP_WRAPPER_PATCHES "CLAP wrapper patch" patches)

    # Staged afresh on every configure; only files whose content differs from the copy the build
    # compiles are replaced (with a fresh date), so a re-configure that changes nothing rebuilds
    # nothing and one that leaves a patch out rebuilds what it touched.
    set(copy_root "${CMAKE_BINARY_DIR}/patched-clap-wrapper")
    set(staging "${copy_root}/staging")
    set(copy "${copy_root}/clap-juce-extensions")
    file(REMOVE_RECURSE "${staging}")
    file(MAKE_DIRECTORY "${staging}")
    file(GLOB entries LIST_DIRECTORIES TRUE "${source}/*")
    list(FILTER entries EXCLUDE REGEX "/\\.git$")
    file(COPY ${entries} DESTINATION "${staging}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE)

    foreach(patch IN LISTS patches)
        get_filename_component(patch_name "${patch}" NAME)
        execute_process(
            COMMAND "${TERVIX_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- --strip=1 --input=${patch}
            WORKING_DIRECTORY "${staging}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE "${staging}")
            message(FATAL_ERROR
                "The CLAP wrapper patch ${patch_name} no longer applies to ${source}: the wrapper differs "
                "from commit ${TERVIX_CLAP_JUCE_EXTENSIONS_COMMIT}, which the patch was made for. Build with that "
                "commit, or port the patches to the new one in a folder of its own.\n${patch_output}")
        endif()
        message(STATUS "CLAP wrapper patch applied: ${patch_name}")
    endforeach()

    file(GLOB_RECURSE staged_files RELATIVE "${staging}" "${staging}/*")
    file(GLOB_RECURSE copied_files RELATIVE "${copy}" "${copy}/*")
    set(replaced 0)
    foreach(file_name IN LISTS staged_files)
        set(different TRUE)
        if(EXISTS "${copy}/${file_name}")
            file(SHA256 "${staging}/${file_name}" staged_hash)
            file(SHA256 "${copy}/${file_name}" copied_hash)
            if(staged_hash STREQUAL copied_hash)
                set(different FALSE)
            endif()
        endif()
        if(different)
            get_filename_component(target_folder "${copy}/${file_name}" DIRECTORY)
            file(MAKE_DIRECTORY "${target_folder}")
            file(REMOVE "${copy}/${file_name}")
            file(COPY_FILE "${staging}/${file_name}" "${copy}/${file_name}")
            file(TOUCH "${copy}/${file_name}")
            math(EXPR replaced "${replaced} + 1")
        endif()
    endforeach()
    foreach(file_name IN LISTS copied_files)
        if(NOT file_name IN_LIST staged_files)
            file(REMOVE "${copy}/${file_name}")
            math(EXPR replaced "${replaced} + 1")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${staging}")
    file(WRITE "${copy_root}/patch-set.txt" "${patch_folder}")
    list(LENGTH patches applied_count)
    message(STATUS "CLAP wrapper patches: ${applied_count} applied in ${copy}, ${replaced} files of the copy replaced")
    set(${result} "${copy}" PARENT_SCOPE)
endfunction()
