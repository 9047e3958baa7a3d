/*
 * Turns document text into numbers, first replacing those whose exponent has too many digits. The
 * scan steps over sign, mantissa and exponent without converting anything, and text with a short
 * exponent or none is passed on unchanged.
 */
#include "NumberText.h"

namespace korvalith
{
namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // More exponent digits than this (leading zeros aside) make the value infinite or zero.
    constexpr int kLongestReadableExponent = 6;
} // namespace

juce::String withReadableExponent (const juce::String& numberText)
{
    auto text = numberText.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*text == '-' || *text == '+')
        negative = (text.getAndAdvance() == '-');

    bool nonZeroMantissa = false, decimalPoint = false;

    for (;; ++text)
    {
        if (isDigit (*text))
            nonZeroMantissa = nonZeroMantissa || *text != '0';
        else if (*text == '.' && ! decimalPoint)
            decimalPoint = true;
        else
            break;
    }

    if (*text != 'e' && *text != 'E')
        return numberText;

    ++text;
    bool negativeExponent = false;

    if (*text == '-' || *text == '+')
        negativeExponent = (text.getAndAdvance() == '-');

    int significantDigits = 0;

    // Leading zeros are not counted: 1e0000000005 has one significant digit and is returned as it
    // is, while 1e1000000 has seven and becomes inf.
    for (; isDigit (*text); ++text)
        if (significantDigits > 0 || *text != '0')
            ++significantDigits;

    if (significantDigits <= kLongestReadableExponent)
        return numberText;

    // A zero mantissa stays zero whatever the exponent, so 0e9999999 gives 0, not inf.
    if (nonZeroMantissa && ! negativeExponent)
        return negative ? "-inf" : "inf";

    return negative ? "-0" : "0";
}

double readDocumentNumber (const juce::String& numberText)
{
    return withReadableExponent (numberText).getDoubleValue();
}
} // namespace korvalith
