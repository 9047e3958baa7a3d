#pragma once

#include <juce_core/juce_core.h>

namespace korvalith
{
/** The plug-in's identity, shared by every source file. */
inline const juce::String kManufacturer { "Korvalith" };
inline const juce::String kProductName { "Tervix v3" };
inline const juce::String kProductVersion { "3.1.2" };

/** Wildcard of preset files, used by the file choosers and the preset list. */
inline const juce::String kPresetExtension { "*.kv" };

/** Root of the preset folders; "~" is expanded whenever the path becomes a juce::File. */
inline const juce::String kProductPresetPath { "~/.local/share/" + kManufacturer + "/" + kProductName + "/Presets" };
inline const juce::String kDefaultPresetPath { kProductPresetPath + "/Factory/Default.kv" };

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
