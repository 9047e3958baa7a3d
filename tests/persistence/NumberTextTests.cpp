#include "persistence/NumberText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace korvalith;

TEST (NumberText, OnlyExponentsTooLongToReadAreReplacedByTheirValue)
{
    const struct
    {
        const char* text;
        const char* safe;
    } cases[] = {
        // Numbers the framework reads without overflowing stay as they are.
        { "0.75", "0.75" },
        { " -1.5e300", " -1.5e300" },
        { "2E-000000000000000000000007", "2E-000000000000000000000007" },
        { "9e999999", "9e999999" },
        { "nan", "nan" },
        { "abc", "abc" },
        // Exponents of more than six digits decide the value.
        { "1e3011111111", "inf" },
        { "1e3011111111x", "inf" },
        { "  -.5E+1234567", "-inf" },
        { "+3.e9999999999999999999", "inf" },
        { "4e-1234567", "0" },
        { "-4e-1234567", "-0" },
        { "0.000e1234567", "0" },
        { "-0e1234567", "-0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (withReadableExponent (c.text), juce::String (c.safe));
    }

    EXPECT_EQ (readDocumentNumber ("1e3011111111"), std::numeric_limits<double>::infinity());
    EXPECT_EQ (readDocumentNumber ("-5e-99999999999"), 0.0);
    EXPECT_EQ (readDocumentNumber (" 0.25e1"), 2.5);
}
