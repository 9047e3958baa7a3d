#include "RenderOptions.h"

#include "core/ExactlyEqual.h"

#include "PresetDocument.h"

namespace korvalith::render
{
namespace
{
    bool readNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        auto start = trimmed.getCharPointer();
        auto position = start;
        value = juce::CharacterFunctions::readDoubleValue (position);
        return position != start && position.isEmpty() && std::isfinite (value);
    }

    bool readWholeNumber (const juce::String& text, int& value)
    {
        double number = 0.0;

        if (! readNumber (text, number) || ! korvalith::exactlyEqual (number, std::floor (number)) || std::abs (number) > 1.0e9)
            return false;

        value = (int) number;
        return true;
    }

    /** Reads "A:B" into two whole numbers. */
    bool readRange (const juce::String& text, int& first, int& last)
    {
        const auto colon = text.indexOfChar (':');
        return colon > 0
            && readWholeNumber (text.substring (0, colon), first)
            && readWholeNumber (text.substring (colon + 1), last);
    }

    juce::File toFile (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
} // namespace

juce::String getUsageText()
{
    return "Usage: tervix-render --out FILE.wav [options]\n"
           "\n"
           "Renders audio through the Tervix v3 VST3 plug-in, loaded from its bundle as a DAW loads it.\n"
           "\n"
           "Plug-in and settings:\n"
           "  --bundle PATH          the plug-in bundle (default: the one built beside this tool,\n"
           "                         otherwise ~/.vst3/Tervix v3.vst3)\n"
           "  --preset FILE.kv       apply a preset first\n"
           "  --pattern N:STEPS      set pattern N (1-8): one character per step, x open, . closed,\n"
           "                         e.g. 1:x.x.xx.x (the pattern's length is the number of steps)\n"
           "  --set ID=VALUE         set a parameter in its own units, e.g. GateTime=50, GateLag=8,\n"
           "                         GateTie=on (repeatable; applied after the preset)\n"
           "  --bypass               render with the plug-in bypassed\n"
           "  --list-parameters      print the plug-in's parameters and exit\n"
           "\n"
           "Input and output:\n"
           "  --input FILE           audio to process (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo)\n"
           "  --signal NAME          built-in input when there is no file: chord (default), noise, sine, dc\n"
           "  --bars N               length of a built-in signal in bars (default 4)\n"
           "  --seconds S            length of the render in seconds (cuts or pads the input)\n"
           "  --out FILE.wav         the rendered audio (required)\n"
           "  --format F             float32 (default), pcm24 or pcm16\n"
           "  --plot FILE.png        also draw the input, the plug-in's gain and the output over time\n"
           "\n"
           "Host:\n"
           "  --tempo BPM            host tempo (default 120)\n"
           "  --start-bar N          song position at the start, in bars from 1 (default 1)\n"
           "  --start-ppq Q          song position at the start, in quarter notes (may be negative)\n"
           "  --transport MODE       playing (default), stopped or loop\n"
           "  --loop A:B             loop bars A to B (both included); implies --transport loop\n"
           "  --sample-rate HZ       sample rate (default: the input's, otherwise 48000)\n"
           "  --block-size N         samples per processed block, 1 to 65536 (default 512)\n"
           "  --layout L             mono, mono-stereo or stereo (default: from the input;\n"
           "                         stereo for a built-in signal)\n"
           "  --quiet                no progress or summary\n"
           "  --progress             show progress even on short renders\n"
           "\n"
           "Exit status: 0 done; 1 rendering or writing failed; 2 bad command line, unknown parameter\n"
           "or bad value; 3 missing or unusable bundle, input or preset. Nothing is written on failure.\n";
}

bool parseRenderOptions (const juce::StringArray& arguments, RenderOptions& options, juce::String& error)
{
    bool hasTransport = false, hasLoop = false, hasStart = false, hasSignal = false, hasBars = false;
    int loopFirstBar = 1, loopLastBar = 1;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto option = arguments[i];
        juce::String value;
        bool hasInlineValue = false;

        if (option.startsWith ("--") && option.containsChar ('='))
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        auto takeValue = [&] (juce::String& destination)
        {
            if (hasInlineValue)
            {
                destination = value;
                return true;
            }

            if (i + 1 >= arguments.size())
            {
                error = option + " needs a value";
                return false;
            }

            destination = arguments[++i];
            return true;
        };

        auto badValue = [&] (const juce::String& what)
        {
            error = "bad value \"" + value + "\" for " + option + ": " + what;
            return false;
        };

        auto isFlag = [&]
        {
            if (hasInlineValue)
            {
                error = option + " takes no value";
                return false;
            }

            return true;
        };

        if (option == "--help" || option == "-h")
        {
            if (! isFlag())
                return false;
            options.showHelp = true;
        }
        else if (option == "--list-parameters")
        {
            if (! isFlag())
                return false;
            options.listParameters = true;
        }
        else if (option == "--quiet")
        {
            if (! isFlag())
                return false;
            options.quiet = true;
        }
        else if (option == "--progress")
        {
            if (! isFlag())
                return false;
            options.forceProgress = true;
        }
        else if (option == "--bypass")
        {
            if (! isFlag())
                return false;
            options.bypass = true;
        }
        else if (option == "--bundle" || option == "--input" || option == "--out" || option == "--plot" || option == "--preset")
        {
            if (! takeValue (value))
                return false;
            if (value.isEmpty())
                return badValue ("a path is needed");

            auto file = toFile (value);

            if (option == "--bundle")
                options.bundle = file;
            else if (option == "--input")
                options.input = file;
            else if (option == "--out")
                options.output = file;
            else if (option == "--plot")
                options.plot = file;
            else
                options.preset = file;
        }
        else if (option == "--signal")
        {
            if (! takeValue (value))
                return false;
            if (! host::parseSignalName (value, options.signal))
                return badValue ("use one of " + host::getSignalNames().joinIntoString (", "));
            hasSignal = true;
        }
        else if (option == "--bars")
        {
            if (! takeValue (value))
                return false;
            if (! readNumber (value, options.bars) || options.bars <= 0.0 || options.bars > 10000.0)
                return badValue ("a number of bars above 0 is needed");
            hasBars = true;
        }
        else if (option == "--seconds")
        {
            if (! takeValue (value))
                return false;
            if (! readNumber (value, options.seconds) || options.seconds <= 0.0 || options.seconds > 36000.0)
                return badValue ("a length in seconds above 0 is needed");
        }
        else if (option == "--set")
        {
            if (! takeValue (value))
                return false;
            const auto equals = value.indexOfChar ('=');

            if (equals <= 0)
                return badValue ("use ID=VALUE, e.g. GateTime=50");

            options.parameters.add ({ value.substring (0, equals).trim(), value.substring (equals + 1).trim() });
        }
        else if (option == "--pattern")
        {
            if (! takeValue (value))
                return false;
            const auto colon = value.indexOfChar (':');
            int pattern = 0;

            if (colon <= 0 || ! readWholeNumber (value.substring (0, colon), pattern) || pattern < 1 || pattern > 8)
                return badValue ("use N:STEPS with a pattern number N from 1 to 8, e.g. 1:x.x.xx.x");

            juce::Array<double> gates;
            juce::String patternError;

            if (! host::parsePatternSteps (value.substring (colon + 1), gates, patternError))
                return badValue (patternError);

            options.patterns.add ({ pattern - 1, value.substring (colon + 1) });
        }
        else if (option == "--tempo")
        {
            if (! takeValue (value))
                return false;
            if (! readNumber (value, options.transport.bpm) || options.transport.bpm < 1.0 || options.transport.bpm > 999.0)
                return badValue ("a tempo from 1 to 999 BPM is needed");
        }
        else if (option == "--start-bar")
        {
            if (! takeValue (value))
                return false;
            double bar = 0.0;
            if (! readNumber (value, bar) || bar < 1.0 || bar > 100000.0)
                return badValue ("a bar from 1 on is needed");
            options.transport.startPpq = (bar - 1.0) * options.transport.beatsPerBar;
            hasStart = true;
        }
        else if (option == "--start-ppq")
        {
            if (! takeValue (value))
                return false;
            if (! readNumber (value, options.transport.startPpq) || std::abs (options.transport.startPpq) > 400000.0)
                return badValue ("a position in quarter notes is needed");
            hasStart = true;
        }
        else if (option == "--transport")
        {
            if (! takeValue (value))
                return false;
            if (value == "playing")
                options.transport.mode = host::TransportMode::playing;
            else if (value == "stopped")
                options.transport.mode = host::TransportMode::stopped;
            else if (value == "loop")
                options.transport.mode = host::TransportMode::looping;
            else
                return badValue ("use playing, stopped or loop");
            hasTransport = true;
        }
        else if (option == "--loop")
        {
            if (! takeValue (value))
                return false;
            if (! readRange (value, loopFirstBar, loopLastBar) || loopFirstBar < 1 || loopLastBar < loopFirstBar
                || loopLastBar > 100000)
                return badValue ("use A:B with bars A <= B counted from 1, e.g. 1:2");
            hasLoop = true;
        }
        else if (option == "--sample-rate")
        {
            if (! takeValue (value))
                return false;
            if (! readNumber (value, options.sampleRate) || options.sampleRate < 8000.0 || options.sampleRate > 384000.0)
                return badValue ("a sample rate from 8000 to 384000 Hz is needed");
        }
        else if (option == "--block-size")
        {
            if (! takeValue (value))
                return false;
            if (! readWholeNumber (value, options.blockSize) || options.blockSize < 1 || options.blockSize > 65536)
                return badValue ("a whole number from 1 to 65536 is needed");
        }
        else if (option == "--layout")
        {
            if (! takeValue (value))
                return false;
            if (! host::parseLayoutName (value, options.layout))
                return badValue ("use mono, mono-stereo or stereo");
            options.hasLayout = true;
        }
        else if (option == "--format")
        {
            if (! takeValue (value))
                return false;
            if (! host::parseSampleFormatName (value, options.format))
                return badValue ("use float32, pcm24 or pcm16");
        }
        else
        {
            error = "unknown option \"" + arguments[i] + "\" (see --help)";
            return false;
        }
    }

    if (options.showHelp || options.listParameters)
        return true;

    if (options.output == juce::File())
    {
        error = "no output file: give --out FILE.wav";
        return false;
    }

    if (options.input != juce::File() && (hasSignal || hasBars))
    {
        error = "--signal and --bars are for the built-in signal; they cannot go with --input";
        return false;
    }

    if (options.plot != juce::File() && options.output == options.plot)
    {
        error = "the output and the plot must be different files";
        return false;
    }

    if (hasLoop)
    {
        if (hasTransport && options.transport.mode != host::TransportMode::looping)
        {
            error = "--loop needs the loop transport, not --transport " + juce::String (options.transport.mode == host::TransportMode::stopped ? "stopped" : "playing");
            return false;
        }

        options.transport.mode = host::TransportMode::looping;
        options.transport.loopStartPpq = (double) ((loopFirstBar - 1) * options.transport.beatsPerBar);
        options.transport.loopEndPpq = (double) (loopLastBar * options.transport.beatsPerBar);

        if (! hasStart)
            options.transport.startPpq = options.transport.loopStartPpq;
    }
    else if (options.transport.mode == host::TransportMode::looping)
    {
        error = "--transport loop needs the loop range: give --loop A:B";
        return false;
    }

    if (options.transport.mode == host::TransportMode::looping && options.transport.startPpq >= options.transport.loopEndPpq)
    {
        error = "the start position lies after the end of the loop";
        return false;
    }

    return true;
}
} // namespace korvalith::render
