#pragma once

#include <juce_core/juce_core.h>

namespace korvalith
{
/** The text of a number from an untrusted document, safe for the framework's number reader.

    The framework reads "1e3011111111" by adding up the exponent's digits in an int, which
    overflows (undefined behaviour) long before the value is known to be infinite. An exponent
    of more than six digits decides the value whatever follows, so such a number is given as
    the value it stands for ("inf", "-inf", "0" or "-0"); any other text is returned as it is,
    so every number the reader takes without overflowing reads exactly as before.
*/
juce::String withReadableExponent (const juce::String& numberText);

/** The number an untrusted document's text stands for, read as the framework reads numbers
    (leading space, a sign, "nan", "inf", the longest number at the start, 0 for none).
*/
double readDocumentNumber (const juce::String& numberText);
} // namespace korvalith
