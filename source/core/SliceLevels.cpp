#include "SliceLevels.h"

#include <algorithm>
#include <cmath>

namespace korvalith
{
SliceLevels::Level SliceLevels::getLevel (int index) const noexcept
{
    if (index < 0 || index >= kNumSlices)
        return {};

    const auto i = (std::size_t) index;
    return { inputs[i].load (std::memory_order_relaxed), outputs[i].load (std::memory_order_relaxed) };
}

void SliceLevels::clearFrom (int firstStep) noexcept
{
    for (auto i = (std::size_t) sliceIndex (std::max (firstStep, 0), 0); i < (std::size_t) kNumSlices; ++i)
    {
        inputs[i].store (0.0f, std::memory_order_relaxed);
        outputs[i].store (0.0f, std::memory_order_relaxed);
    }
}

void SliceLevels::setPattern (int newPattern, int newLength) noexcept
{
    pattern.store (newPattern, std::memory_order_relaxed);
    length.store (newLength, std::memory_order_relaxed);
}
} // namespace korvalith
