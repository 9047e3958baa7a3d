#include "SliceLevels.h"

#include <algorithm>
#include <cmath>

namespace korvalith
{
SliceLevels::Level SliceLevels::getLevel (int index) const noexcept
{
    if (index < 0 || index >= kNumSlices)
        return {};

    // The audio thread stores its peaks as they are; a peak of samples that were not all finite
    // reads as silence.
    const auto readable = [] (float peak) noexcept
    { return std::isfinite (peak) && peak > 0.0f ? peak : 0.0f; };
    const auto i = (std::size_t) index;
    return { readable (inputs[i].load (std::memory_order_relaxed)), readable (outputs[i].load (std::memory_order_relaxed)) };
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
