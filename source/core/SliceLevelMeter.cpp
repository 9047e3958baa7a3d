#include "SliceLevelMeter.h"

#include <algorithm>

namespace korvalith
{
bool SliceLevelMeter::beginPiece (int newPattern, int newLength) noexcept
{
    if (levels == nullptr || ! levels->isShown())
    {
        measuring = false;
        return false;
    }

    if (! measuring || clearPending || newPattern != pattern)
    {
        levels->clearFrom (0);
        measuredSlice = -1;
        slicePeaks = {};
    }
    else if (newLength < length)
    {
        levels->clearFrom (newLength);
    }

    if (! measuring || clearPending || newPattern != pattern || newLength != length)
        levels->setPattern (newPattern, newLength);

    measuring = true;
    clearPending = false;
    pattern = newPattern;
    length = newLength;
    return true;
}

int SliceLevelMeter::endOfSlice (const float* fractions, int start, int end, int slice) const noexcept
{
    if (slice >= kLastSlice)
        return end;

    const auto boundary = sliceEnd (slice);

    // Within a run of one step the fractions rise, except in a one-step pattern, where the step
    // comes round again within the run: there every sample is looked at.
    if (length > 1)
    {
        if (fractions[end - 1] < boundary)
            return end;

        return (int) (std::lower_bound (fractions + start, fractions + end, boundary) - fractions);
    }

    auto i = start + 1;

    while (i < end && sliceOf (fractions[i]) == slice)
        ++i;

    return i;
}
} // namespace korvalith
