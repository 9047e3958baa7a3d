#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvalith::fuzz
{
/** Runs one input as the private data of a state through the built VST3 module: a real state of
    the module whose trailer carries the input, loaded as a host loads a state. Then it checks
    that the document was applied and the private data taken only when it is exactly what the
    wrapper writes (the bypass flag changes only then): the state saved now must be the loaded
    document with the wrapper's own private data for the bypass the instance should have.
    Returns an empty string when that holds, else what failed.
*/
std::string runPrivateDataInput (const std::uint8_t* data, std::size_t size);

/** Seeds for the private-data inputs: the wrapper's own private data, and each hostile shape the
    wrapper tests load (PrivateData.h). Each entry is a file name and its content.
*/
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> makePrivateDataSeeds();

/** Releases the instance and unloads the module, as a host does before it exits. */
void releasePrivateDataHarness();
} // namespace korvalith::fuzz
