#include "ClapStateHarness.h"

#include "ClapTestHost.h"
#include "FuzzHarness.h"

#include <cmath>
#include <vector>

namespace korvalith::fuzz
{
namespace
{
    /** The module and two instances, made once and kept for every input of a run. */
    struct ClapHarness
    {
        test::ClapModule module { TERVIX_CLAP_MODULE };
        test::ClapInstance instance { module };
        test::ClapInstance mirror { module };
    };

    // Kept in a plain pointer, never destroyed at exit: libFuzzer ends the process from inside
    // its own loop, and an instance destroyed by the exit handlers would outlive the module's
    // own static objects. A replay program releases it before it returns.
    ClapHarness*& harnessPointer()
    {
        static ClapHarness* instance = nullptr;
        return instance;
    }

    ClapHarness& harness()
    {
        auto*& instance = harnessPointer();

        if (instance == nullptr)
            instance = new ClapHarness();

        return *instance;
    }

    std::vector<double> valuesOf (const test::ClapInstance& instance)
    {
        std::vector<double> values;

        for (const auto& parameter : instance.getParameters())
        {
            double value = std::nan ("");
            instance.getParameterValue (parameter.id, value);
            values.push_back (value);
        }

        return values;
    }
} // namespace

std::string runClapStateInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();

    if (! h.instance.isValid() || ! h.mirror.isValid())
        return "the module did not load: " + h.module.getError();

    // In pieces of an odd size, as a host reading a project file might hand them over.
    h.instance.loadState (std::vector<std::uint8_t> (data, data + size), 1021);

    const auto values = valuesOf (h.instance);
    const auto parameters = h.instance.getParameters();

    if (values.size() != 8 || parameters.size() != 8)
        return "the instance reports " + std::to_string (values.size()) + " parameters";

    for (std::size_t i = 0; i < values.size(); ++i)
        if (! std::isfinite (values[i]) || values[i] < parameters[i].minimum || values[i] > parameters[i].maximum)
            return "parameter " + std::to_string (i) + " reads " + std::to_string (values[i]);

    std::vector<std::uint8_t> saved;

    if (! h.instance.saveState (saved))
        return "the state cannot be saved";

    if (! h.mirror.loadState (saved) || valuesOf (h.mirror) != values)
        return "the parameters do not survive a save";

    return runStateInput (saved.data(), saved.size());
}

void releaseClapHarness()
{
    delete harnessPointer();
    harnessPointer() = nullptr;
}
} // namespace korvalith::fuzz
