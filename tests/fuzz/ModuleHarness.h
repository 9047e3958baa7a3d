#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvalith::fuzz
{
/** Runs one input through the built VST3 module as a host loads a state, the framework's
    wrapper included: IComponent::setState, then IEditController::setComponentState. Then it
    checks what the instance holds: every parameter the controller reports finite and within
    0..1, a state saved now giving a second instance the same parameter values, and that
    state's document passing the checks of runStateInput (pattern lengths 1..32, finite gates
    and parameters in range, the same values again after a save). Returns an empty string when all holds, else what failed.
*/
std::string runModuleInput (const std::uint8_t* data, std::size_t size);

/** Seeds for the module's inputs: the state of a fresh instance, the same with its trailer's size
    field set to each wrong size worth trying, and the given documents carrying a real trailer.
    Each entry is a file name and its content. (The corpus also holds three states whose private
    data claims 2^31 - 1 properties, value bytes or children, written by hand.)
*/
/** Releases the instances and unloads the module the way a host does (its factory released,
    ModuleExit, dlclose), so that none of the module's threads runs on while the process exits.
    The module is loaded again by the next input. A program using this harness that ends by
    returning from main calls it first; at exit() it runs by itself.
*/
void unloadModule();

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> makeModuleSeeds (
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& documents);
} // namespace korvalith::fuzz
