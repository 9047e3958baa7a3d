#pragma once

namespace korvalith
{
/** True when two numbers are the same value. For the comparisons that mean exactly that (a switch
    that is off, a target reached, a value that has not changed, a whole number), written so that
    the float-equality warning keeps guarding the comparisons that should have a tolerance.
    NaN equals nothing, as with ==.
*/
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
constexpr bool exactlyEqual (float a, float b) noexcept
{
    return a == b;
}
constexpr bool exactlyEqual (double a, double b) noexcept { return a == b; }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
} // namespace korvalith
