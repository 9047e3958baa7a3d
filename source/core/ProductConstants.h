#pragma once

#include <juce_core/juce_core.h>

#ifndef TERVIX_VERSION_STRING
#error "TERVIX_VERSION_STRING is given by the build: link TervixShared or TervixHostShared"
#endif

namespace korvalith
{
/** The plug-in's identity, shared by every source file. */
inline const juce::String kManufacturer { "Korvalith" };
inline const juce::String kProductName { "Tervix v3" };
/** The version is the project's, from CMake (TERVIX_VERSION_STRING). */
inline const juce::String kProductVersion { TERVIX_VERSION_STRING };

/** Wildcard of preset files, used by the file choosers and the preset list. */
inline const juce::String kPresetExtension { "*.kv" };

/** Root of the preset folders; "~" is expanded whenever the path becomes a juce::File. */
inline const juce::String kProductPresetPath { "~/.local/share/" + kManufacturer + "/" + kProductName + "/Presets" };
inline const juce::String kDefaultPresetPath { kProductPresetPath + "/Factory/Default.kv" };

/** Root of the preset folders of a system-wide installation (the Debian package's), read only:
    its "Factory" folder stands in for the user's own when the user has none.
*/
inline const juce::String kSystemPresetPath { "/usr/share/" + kManufacturer + "/" + kProductName + "/Presets" };

/** Type of the parameter tree: the processor's parameter state, and its copy inside state
    documents and preset files.
*/
inline const juce::Identifier kParameterTreeType { "Parameters" };

/** Host parameter identifiers. */
inline const juce::String kParameter_PatternNumber { "PatternNumber" };
inline const juce::String kParameter_SequencerRateN { "SequencerRateNum" };
inline const juce::String kParameter_SequencerRateD { "SequencerRateDenom" };
inline const juce::String kParameter_SequencerSwing { "SequencerSwing" };
inline const juce::String kParameter_GateTime { "GateTime" };
inline const juce::String kParameter_GateTie { "GateTie" };
inline const juce::String kParameter_GateLag { "GateLag" };
inline const juce::String kParameter_GateIntensity { "GateIntensity" };
} // namespace korvalith
