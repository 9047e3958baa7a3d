# The framework's modules, compiled once per build folder.
#
# The code of every framework module the project uses is compiled here, into two static
# libraries that the plug-ins (Tervix and the test fixtures), the tests and the tools link:
#   TervixFramework             juce_core, juce_events, juce_data_structures, juce_graphics,
#                               juce_gui_basics, juce_gui_extra and juce_audio_basics;
#   TervixFrameworkProcessors   juce_audio_processors as a plug-in uses it (it links
#                               TervixFramework).
# The hosts (tools/host-lib) compile juce_audio_processors once more, with the framework's VST3
# hosting, which changes the module's declarations and which no plug-in should carry, together
# with juce_audio_formats (tervix_compile_framework_modules). The plug-in client module
# (juce_audio_plugin_client, patched: see FrameworkPatches.cmake) stays with each plug-in, as it
# is compiled with that plug-in's own definitions.
#
# The modules' interface targets (juce::juce_gui_basics, say) keep their headers, definitions and
# system libraries but no longer hand out their sources: a target that links one compiles none of
# the framework's code and links the library above that holds it.
#
# These libraries are compiled as the plug-in's shared code is (position-independent, symbols
# hidden), so that a plug-in module exports none of the framework's symbols, with the settings
# below; every target that links them is built with the same settings.

set(tervix_framework_base_modules
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_audio_basics)
set(tervix_framework_modules ${tervix_framework_base_modules} juce_audio_processors juce_audio_formats)

set_property(GLOBAL PROPERTY TERVIX_FRAMEWORK_MODULES ${tervix_framework_modules})
foreach(module IN LISTS tervix_framework_modules)
    if(NOT TARGET ${module})
        message(FATAL_ERROR "The framework has no module ${module}")
    endif()
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    if(NOT module_sources)
        message(FATAL_ERROR "The framework module ${module} has no sources")
    endif()
    set_property(GLOBAL PROPERTY TERVIX_FRAMEWORK_SOURCES_${module} "${module_sources}")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
endforeach()

# Compiles the code of the named framework modules into the target, which gets their headers,
# definitions and libraries from their interface targets.
function(tervix_compile_framework_modules target)
    foreach(module IN LISTS ARGN)
        get_property(module_sources GLOBAL PROPERTY TERVIX_FRAMEWORK_SOURCES_${module})
        if(NOT module_sources)
            message(FATAL_ERROR "${module} is not a framework module of this build (FrameworkModules.cmake)")
        endif()
        target_sources(${target} PRIVATE ${module_sources})
        target_link_libraries(${target} PRIVATE juce::${module})
    endforeach()
endfunction()

add_library(TervixFramework STATIC)
tervix_compile_framework_modules(TervixFramework ${tervix_framework_base_modules})
target_compile_definitions(TervixFramework
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_DISPLAY_SPLASH_SCREEN=0)

# Debian's framework reads images through the system's libpng and libjpeg.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(TervixFramework PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

add_library(TervixFrameworkProcessors STATIC)
tervix_compile_framework_modules(TervixFrameworkProcessors juce_audio_processors)
target_link_libraries(TervixFrameworkProcessors PUBLIC TervixFramework)

foreach(library TervixFramework TervixFrameworkProcessors)
    target_link_libraries(${library} PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    set_target_properties(${library} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endforeach()
