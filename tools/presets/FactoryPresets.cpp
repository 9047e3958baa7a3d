#include "FactoryPresets.h"

namespace korvalith::factory
{
namespace
{
    FactoryPreset preset (const char* name,
                          int numerator,
                          int denominator,
                          float gateTime,
                          float lagMs,
                          std::vector<PatternSteps> patterns)
    {
        FactoryPreset p;
        p.name = name;
        p.rateNumerator = numerator;
        p.rateDenominator = denominator;
        p.gateTime = gateTime;
        p.lagMs = lagMs;
        p.patterns = std::move (patterns);
        return p;
    }

    FactoryPreset withSwing (FactoryPreset p, float swing)
    {
        p.swing = swing;
        return p;
    }

    FactoryPreset withTie (FactoryPreset p)
    {
        p.tie = true;
        return p;
    }

    FactoryPreset withIntensity (FactoryPreset p, float intensity)
    {
        p.intensity = intensity;
        return p;
    }

    std::vector<FactoryPreset> makeFactoryPresets()
    {
        FactoryPreset defaults;
        defaults.name = "Default";

        return {
            defaults,

            // Sixteenth-note grids: the classic chop, its offbeat mirror, a swung one and a
            // syncopated trance gate. Pattern 1 is the main groove; the others are variations to
            // switch to with the Pattern parameter.
            preset ("Straight 16ths", 1, 16, 50.0f, 3.0f, { "xxxxxxxxxxxxxxxx", "x.x.x.x.x.x.x.x.", "xxx.xxx.xxx.xxx.", "x...x...x...x..." }),
            preset ("Offbeat 16ths", 1, 16, 70.0f, 2.0f, { ".x.x.x.x.x.x.x.x", "..x...x...x...x.", ".xx..xx..xx..xx.", ".x.x.x.x.x.x.xxx" }),
            withSwing (preset ("Swung 16ths", 1, 16, 55.0f, 3.0f, { "xxxxxxxxxxxxxxxx", "x.xxx.xxx.xxx.xx", "xx.xxx.xxx.xxx.x" }),
                       66.0f),
            preset ("Trance Gate 16ths", 1, 16, 75.0f, 2.0f, { "x.xxx.xxx.x.xx.x", "xx.xx.x.xx.xx.x.", "x.x.xx.xx.x.xx.x", "xxxxxxxxxxxxxxxx" }),

            // Eighth notes: a pumping offbeat and a half-time chop that leaves room for the snare.
            preset ("Offbeat 8ths Pump", 1, 8, 85.0f, 25.0f, { ".x.x.x.x", ".xxx.xxx", "..x...x." }),
            preset ("Half-Time Chop", 1, 8, 65.0f, 6.0f, { "x..xx...x..x.x..", "x...x...x.xx....", "x..x..x.x..x..x." }),

            // Triplet and dotted rates.
            preset ("Triplet 8ths", 1, 12, 60.0f, 3.0f, { "xxxxxxxxxxxx", "x.xx.xx.xx.x", "xx.xx.xx.xx.", "x..x..x..x.." }),
            preset ("Triplet 16ths Flutter", 1, 24, 45.0f, 2.0f, { "xxxxxxxxxxxxxxxxxxxxxxxx", "xxx...xxx...xxx...xxx...", "x.xx.xx.xx.xx.xx.xx.xx.x" }),
            preset ("Dotted 8ths", 3, 16, 55.0f, 4.0f, { "xxxxxxxxxxxxxxxx", "x.xx.xx.xx.xx.xx" }),
            preset ("Dotted Quarter Drift", 3, 8, 70.0f, 30.0f, { "xxxxxxxx", "x.x.x.x." }),

            // Tied steps with a long lag: open steps that follow each other merge into one long
            // swell, and the lag rounds every edge.
            withTie (preset ("Tied 8th Swells", 1, 8, 100.0f, 180.0f, { "xxx.xxx.xx.xxxx.", "xxxxxxx.xxxxxxx.", "xx.xx.xx.xx.xxx." })),
            withTie (preset ("Slow Breathing Swells", 1, 4, 90.0f, 200.0f, { "xx.xx.x.", "xxx.", "x.x." })),

            // Light intensity: the gate only dips, like a soft sidechain pump.
            withIntensity (preset ("Subtle Quarter Pump", 1, 4, 70.0f, 60.0f, { "xxxx" }), 35.0f),
            withIntensity (preset ("Gentle 8th Pulse", 1, 8, 50.0f, 40.0f, { "xxxxxxxx", "x.xxx.xx" }), 25.0f),

            // Odd lengths that run against the bar and come round again only after several bars.
            preset ("Five Against Four", 1, 16, 60.0f, 3.0f, { "x.xx.", "xx.x.", "x...x" }),
            preset ("Seven Step Shift", 1, 16, 55.0f, 3.0f, { "x..x.x.", "xx.x.x.", "x.xx.xx" }),
            preset ("Tresillo 3-3-2", 1, 16, 60.0f, 3.0f, { "x..x..x.", "x..x..x...x.x...", "x..x..x...x..x.." }),

            // Very short steps for stutters and builds.
            preset ("32nd Stutter", 1, 32, 50.0f, 1.0f, { "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxx....xxxx....xxxx....xxxxxxxx", "x.x.x.x.x.x.x.x.xxxxxxxxxxxxxxxx" }),
            preset ("Quarter Note Chop", 1, 4, 50.0f, 8.0f, { "xxxx", "x.x.", "xxx." }),

            // Steps at levels: accents on the beats, a bar that fades in, ghost steps between the
            // hits (a digit is tens of percent, [N] N %).
            preset ("Accented 16ths", 1, 16, 60.0f, 3.0f, { "x444x444x444x444", "x3x3x3x3x3x3x3x3", "x4.4x4.4x44.x4.4" }),
            preset ("Fade-In Bar", 1, 16, 100.0f, 5.0f, { "[6][13][19][25][31][38][44][50][56][63][69][75][81][88][94]x", "[13][25][38][50][63][75][88]x", "x[94][88][81][75][69][63][56][50][44][38][31][25][19][13][6]" }),
            preset ("Ghost Steps", 1, 16, 50.0f, 2.0f, { "x.2.x22.x.2.x2.2", "x2.2x.22x2.2x.2x", "x.[15].x.[15]2x.[15].x[15]2." }),
        };
    }
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const auto presets = makeFactoryPresets();
    return presets;
}
} // namespace korvalith::factory
