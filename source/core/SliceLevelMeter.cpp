#include "SliceLevelMeter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalith
{
namespace
{
    /** The highest magnitude of the samples start..end of one or two channels (b may be null);
        samples that are not numbers are passed over.
    */
    float peakOf (const float* a, const float* b, int start, int end) noexcept
    {
        auto peak = 0.0f;
        auto i = start;

#if defined(__SSE2__)
        // Sixteen samples of a channel at a time, into four peaks that do not wait for each
        // other; maxps returns its second operand when the first is not a number, so such samples
        // leave the peak as it was.
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 peaks[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

        const auto peaksOf = [&] (const float* samples, int from, int to) noexcept
        {
            auto k = from;

            for (; k + 16 <= to; k += 16)
                for (int j = 0; j < 4; ++j)
                    peaks[j] = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + k + 4 * j), magnitude), peaks[j]);

            for (; k + 4 <= to; k += 4)
                peaks[0] = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + k), magnitude), peaks[0]);

            return k;
        };

        const auto done = peaksOf (a, start, end);

        if (b != nullptr)
            peaksOf (b, start, end);

        i = done;
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_max_ps (_mm_max_ps (peaks[0], peaks[1]), _mm_max_ps (peaks[2], peaks[3])));
        peak = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif

        for (; i < end; ++i)
        {
            for (const auto value : { std::abs (a[i]), b != nullptr ? std::abs (b[i]) : 0.0f })
                if (value > peak)
                    peak = value;
        }

        return peak;
    }
} // namespace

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
        input = {};
        output = {};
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

template <bool isInput>
void SliceLevelMeter::measure (Peak& peak, const PiecePosition& position, const float* left, const float* right) noexcept
{
    if (left == nullptr)
        return;

    if (right == left) // a mono input, feeding both outputs
        right = nullptr;

    forEachSlice (position, [&] (int index, int from, int to) noexcept
                  { store<isInput> (peak, index, peakOf (left, right, from, to)); });
}

void SliceLevelMeter::measureInput (const PiecePosition& position, const float* left, const float* right) noexcept
{
    measure<true> (input, position, left, right);
}

void SliceLevelMeter::measureOutput (const PiecePosition& position, const float* left, const float* right) noexcept
{
    measure<false> (output, position, left, right);
}
} // namespace korvalith
