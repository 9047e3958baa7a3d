#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvalith::fuzz
{
/** Runs one input through the processor's setStateInformation, then checks what it left:
    every pattern length within 1..32, every gate and parameter finite and in range, and a
    document written afterwards restoring the same values in a second instance. Returns an
    empty string when all holds, else what failed.
*/
std::string runStateInput (const std::uint8_t* data, std::size_t size);

/** Runs one input as the content of a preset file through loadPreset, with the same checks. */
std::string runPresetInput (const std::uint8_t* data, std::size_t size);
} // namespace korvalith::fuzz
