#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvalith::fuzz
{
/** Runs one input through the built CLAP module as a CLAP host loads a state (the state
    extension's load, read from a stream in pieces), the wrapper included. Then it checks what
    the instance holds: every parameter finite and within 0..1, a state saved now giving a
    second instance the same parameter values, and that state passing the document checks of
    runStateInput. Returns an empty string when all holds, else what failed.
*/
std::string runClapStateInput (const std::uint8_t* data, std::size_t size);

/** Unloads the module the inputs ran through (before a replay program exits). */
void releaseClapHarness();
} // namespace korvalith::fuzz
