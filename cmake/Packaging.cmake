# What an installation holds, as install() rules, and the Debian package made from them.
#
# The install tree is laid out for the prefix /usr (the Debian package's, and the system-wide
# layout of the portable archive): the plug-in's bundles where every host searches, the factory
# presets where hosts and the preset strip find them, the render tool and the documents. Nothing
# here writes outside the build folder until `cmake --install` or `cpack` is run.
#
#     cpack --config build/CPackConfig.cmake -B build/packages     (tools/package/make-packages.sh)
#
# gives tervix-v3_<version>_amd64.deb, its dependencies computed by dpkg-shlibdeps from the
# binaries, its version the project's.


set(TERVIX_PACKAGE_NAME "tervix-v3")
set(TERVIX_PACKAGE_DOC_DIR "share/doc/${TERVIX_PACKAGE_NAME}")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(tervix_package_sources "${PROJECT_SOURCE_DIR}/tools/package")
set(tervix_package_build "${PROJECT_BINARY_DIR}/package")

# The bundles, exactly as built and tested.
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tervix_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "lib/vst3" USE_SOURCE_PERMISSIONS COMPONENT tervix)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tervix_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION "lib/lv2" USE_SOURCE_PERMISSIONS COMPONENT tervix)
if(TARGET Tervix_CLAP)
    install(FILES "$<TARGET_FILE:Tervix_CLAP>" DESTINATION "lib/clap"
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE COMPONENT tervix)
endif()

# The factory presets, written by the project's preset writer into the build folder: the .kv bank,
# the VST3 presets and the LV2 preset bundle. Their states name the bank's files in the user's
# factory folder ("~" kept), which the plug-in finds in the system's folder when the user has
# none of their own, so the same files serve a package and a per-user installation.
if(TARGET tervix-factory-presets)
    set(tervix_preset_stamp "${tervix_package_build}/presets.stamp")
    add_custom_command(OUTPUT "${tervix_preset_stamp}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${tervix_package_build}/presets"
        COMMAND tervix-factory-presets
                --vst3 "${tervix_package_build}/presets/vst3"
                --lv2 "${tervix_package_build}/presets/lv2/Tervix v3 Factory.lv2"
                --named-folder "~/.local/share/Korvalith/Tervix v3/Presets/Factory"
                "${tervix_package_build}/presets/Factory" > "${tervix_package_build}/presets.txt"
        COMMAND "${CMAKE_COMMAND}" -E touch "${tervix_preset_stamp}"
        DEPENDS tervix-factory-presets
        COMMENT "Writing the factory presets for installation"
        VERBATIM)
    add_custom_target(tervix_install_presets ALL DEPENDS "${tervix_preset_stamp}")

    install(DIRECTORY "${tervix_package_build}/presets/Factory"
        DESTINATION "share/Korvalith/Tervix v3/Presets" COMPONENT tervix)
    install(DIRECTORY "${tervix_package_build}/presets/vst3/"
        DESTINATION "share/vst3/presets/Korvalith/Tervix v3" COMPONENT tervix)
    install(DIRECTORY "${tervix_package_build}/presets/lv2/"
        DESTINATION "lib/lv2" COMPONENT tervix)
endif()

if(TARGET tervix-render)
    install(TARGETS tervix-render RUNTIME DESTINATION "bin" COMPONENT tervix)
endif()

# Documents, compressed as Debian wants them (gzip -9n: no name, no time stamp).
find_program(TERVIX_GZIP gzip)
configure_file("${tervix_package_sources}/changelog.in" "${tervix_package_build}/docs/changelog" @ONLY)
configure_file("${tervix_package_sources}/tervix-render.1" "${tervix_package_build}/docs/tervix-render.1" COPYONLY)
if(TERVIX_GZIP)
    set(tervix_compressed_docs
        "${tervix_package_build}/docs/changelog.gz" "${tervix_package_build}/docs/tervix-render.1.gz")
    add_custom_command(OUTPUT ${tervix_compressed_docs}
        COMMAND "${TERVIX_GZIP}" -9nkf "${tervix_package_build}/docs/changelog" "${tervix_package_build}/docs/tervix-render.1"
        DEPENDS "${tervix_package_build}/docs/changelog" "${tervix_package_build}/docs/tervix-render.1"
        COMMENT "Compressing the package's documents"
        VERBATIM)
    add_custom_target(tervix_install_docs ALL DEPENDS ${tervix_compressed_docs})
    install(FILES "${tervix_package_build}/docs/changelog.gz" DESTINATION "${TERVIX_PACKAGE_DOC_DIR}" COMPONENT tervix)
    if(TARGET tervix-render)
        install(FILES "${tervix_package_build}/docs/tervix-render.1.gz" DESTINATION "share/man/man1" COMPONENT tervix)
    endif()
endif()
install(FILES "${tervix_package_sources}/copyright" DESTINATION "${TERVIX_PACKAGE_DOC_DIR}" COMPONENT tervix)
install(FILES "${tervix_package_sources}/lintian-overrides"
    DESTINATION "share/lintian/overrides" RENAME "${TERVIX_PACKAGE_NAME}" COMPONENT tervix)

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${TERVIX_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Korvalith")
set(CPACK_PACKAGE_CONTACT "Korvalith <packages@korvalith.example>")
if(TARGET Tervix_CLAP)
    set(tervix_package_editions "VST3, LV2 and CLAP")
    set(tervix_package_contents "This package holds the VST3 edition in /usr/lib/vst3, the LV2 edition in
/usr/lib/lv2 and the CLAP edition in /usr/lib/clap, their factory presets for
the hosts' preset lists, the factory preset bank for the plug-in's own preset
strip, and the command-line render tool tervix-render.")
else()
    set(tervix_package_editions "VST3 and LV2")
    set(tervix_package_contents "This package holds the VST3 edition in /usr/lib/vst3 and the LV2 edition in
/usr/lib/lv2, their factory presets for the hosts' preset lists, the factory
preset bank for the plug-in's own preset strip, and the command-line render
tool tervix-render.")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tempo-synchronised gate sequencer (${tervix_package_editions} plug-in)")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.korvalith.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# tools/package/make-packages.sh runs CPack uncompressed and packs the result again with dpkg-deb
# (xz, and without the ldconfig scripts CPack adds).
# Strips what install(TARGETS) installs (the render tool); the bundles' modules stay as tested.
set(CPACK_STRIP_FILES TRUE)
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tervix v3 cuts audio in and out step by step, in time with the host's tempo,
following one of eight patterns of up to 32 steps, with swing, gate time, tie,
lag and intensity, a scalable editor and .kv presets.
.
${tervix_package_contents}")
# Only the component of these rules: nothing a fetched framework or a test program installs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};tervix;/")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")
include(CPack)
