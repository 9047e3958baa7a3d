/*
 * Turns the command line into a RenderOptions and builds the --help text, both from one table of
 * options. parseRenderOptions walks the arguments from left to right, finds each name in the table
 * and calls that entry's apply function, which checks the value and stores it. A ParseState
 * travels along to note which options were given, because a default value looks the same as an
 * explicit one afterwards. When the arguments are used up, checkCombination tests the options
 * against each other and turns loop bars into song positions. The first problem ends the parse
 * with a message; whatever was stored before it stays in the options.
 */
#include "RenderOptions.h"

#include "PresetDocument.h"
#include "core/ExactlyEqual.h"
#include "core/PatternBank.h"
#include "core/ProductConstants.h"

#include <cmath>

namespace korvalith::render
{
namespace
{
    // Spaces around the number are dropped first. Both readWholeNumber and applyNumber go through
    // here, so they accept the same spellings.
    bool readNumber (const juce::String& text, double& value)
    {
        return host::parseNumber (text.trim(), value);
    }

    // Accepts any spelling of a number whose value is whole and leaves value untouched on failure.
    bool readWholeNumber (const juce::String& text, int& value)
    {
        double number = 0.0;

        // The limit of 1.0e9 keeps the cast below within the range of an int, which ends a little
        // above 2.1e9. Comparing with the floor turns down fractions such as 2.5.
        if (! readNumber (text, number) || ! korvalith::exactlyEqual (number, std::floor (number)) || std::abs (number) > 1.0e9)
            return false;

        value = (int) number;
        return true;
    }

    /** Reads "A:B" into two whole numbers. */
    bool readRange (const juce::String& text, int& first, int& last)
    {
        // A missing colon gives -1 and a leading one gives 0, so the test for more than 0 asks for
        // at least one character before it. When only the second half is bad, first has already
        // been overwritten.
        const auto colon = text.indexOfChar (':');
        return colon > 0
            && readWholeNumber (text.substring (0, colon), first)
            && readWholeNumber (text.substring (colon + 1), last);
    }

    juce::File toFile (const juce::String& path)
    {
        // An absolute path comes back as it is; a relative one is resolved against the folder the
        // tool was started in.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** What parsing keeps besides the options themselves, for the checks across options. */
    struct ParseState
    {
        RenderOptions& options;
        // Each flag means that the option itself appeared, not that its value differs from the
        // default. checkCombination relies on them to spot contradictions and to pick a start
        // position.
        bool hasTransport = false, hasLoop = false, hasStart = false, hasSignal = false, hasBars = false;
        // Bars count from 1 and both ends belong to the loop. They are kept as bars until
        // checkCombination converts them.
        int loopFirstBar = 1, loopLastBar = 1;
    };

    /** Applies an option's value. Returns false with what a good value is when the value is
        bad; flags are applied with an empty value.
    */
    using Apply = bool (*) (ParseState&, const juce::String& value, juce::String& goodValue);

    /** One option of the command line: its name, its argument (nullptr for a flag), its help
        (nullptr to leave it out of the usage text; a '\n' starts a line under it) and how it
        is applied. A section starts a heading in the usage text.
    */
    struct OptionSpec
    {
        // nullptr keeps the option under the heading of the entries before it.
        const char* section;
        const char* name;
        const char* argument;
        const char* help;
        // Called once for each occurrence, so a repeated option overwrites its earlier value or,
        // for --set and --pattern, adds another entry.
        Apply apply;
    };

    // Shared by the options that name a file or bundle; whether the path exists is not checked
    // here.
    bool applyPath (juce::File& destination, const juce::String& value, juce::String& goodValue)
    {
        // An empty value, as in "--out=", would otherwise be resolved against the working
        // directory and pass for a path that was given. Later checks take a default juce::File to
        // mean that the option is absent.
        if (value.isEmpty())
        {
            goodValue = "a path is needed";
            return false;
        }

        destination = toFile (value);
        return true;
    }

    /** Reads a number within [lowest, highest] into destination. */
    bool applyNumber (double& destination, const juce::String& value, double lowest, double highest, const char* goodValue, juce::String& message)
    {
        // The number is written to destination before its range is tested, so a value out of range
        // is left there. That does no harm as long as the caller gives up on false. A NaN fails
        // both comparisons and is refused.
        if (readNumber (value, destination) && destination >= lowest && destination <= highest)
            return true;

        message = goodValue;
        return false;
    }

    // Splits N:STEPS, checks both halves and queues the steps as text; applySettings hands them to
    // the plug-in's state later.
    bool applyPattern (ParseState& state, const juce::String& value, juce::String& goodValue)
    {
        const auto colon = value.indexOfChar (':');
        int pattern = 0;

        // The colon is tested first, so substring never sees a negative position. The number is
        // still 1-based here.
        if (colon <= 0 || ! readWholeNumber (value.substring (0, colon), pattern) || pattern < 1 || pattern > kNumPatterns)
        {
            goodValue = "use N:STEPS with a pattern number N from 1 to " + juce::String (kNumPatterns) + ", e.g. 1:x.x.xx.x";
            return false;
        }

        // The parsed gates are thrown away. This call is there to report bad steps while the
        // command line is read, before a plug-in is involved, and it fills in goodValue itself.
        juce::Array<double> gates;

        if (! host::parsePatternSteps (value.substring (colon + 1), gates, goodValue))
            return false;

        // The stored index counts from 0: "1:x.x" becomes pattern 0 with the steps "x.x".
        state.options.patterns.add ({ pattern - 1, value.substring (colon + 1) });
        return true;
    }

    bool applyTransport (ParseState& state, const juce::String& value, juce::String& goodValue)
    {
        auto& mode = state.options.transport.mode;

        if (value == "playing")
            mode = host::TransportMode::playing;
        else if (value == "stopped")
            mode = host::TransportMode::stopped;
        else if (value == "loop")
            mode = host::TransportMode::looping;
        else
        {
            goodValue = "use playing, stopped or loop";
            return false;
        }

        // Set only for a valid mode, so checkCombination can tell "--transport playing", which
        // contradicts --loop, from the default, which --loop may replace.
        state.hasTransport = true;
        return true;
    }

    // clang-format off
    const OptionSpec optionTable[] = {
        { nullptr, "--help", nullptr, nullptr,
          [] (ParseState& s, const juce::String&, juce::String&) { return s.options.showHelp = true; } },
        { nullptr, "-h", nullptr, nullptr,
          [] (ParseState& s, const juce::String&, juce::String&) { return s.options.showHelp = true; } },

        { "Plug-in and settings", "--bundle", "PATH",
          "the plug-in bundle (default: the one built beside this tool,\notherwise ~/.vst3/Tervix v3.vst3,\nelse /usr/lib/vst3/Tervix v3.vst3)",
          [] (ParseState& s, const juce::String& v, juce::String& m) { return applyPath (s.options.bundle, v, m); } },
        { nullptr, "--preset", "FILE.kv", "apply a preset first",
          [] (ParseState& s, const juce::String& v, juce::String& m) { return applyPath (s.options.preset, v, m); } },
        { nullptr, "--pattern", "N:STEPS",
          "set pattern N (1-8), one step after another: x open (100 %),\n. closed, a digit 2-9 for 20-90 %, [N] for N % (0-100),\ne.g. 1:x.x.xx.x or 1:x4x.[15]x8. (the pattern's length is the\nnumber of steps)",
          applyPattern },
        { nullptr, "--set", "ID=VALUE",
          "set a parameter in its own units, e.g. GateTime=50, GateLag=8,\nGateTie=on (repeatable; applied after the preset)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              // Splits at the first '=', so the value may contain more of them. The name must have
              // at least one character in front of it.
              const auto equals = v.indexOfChar ('=');
              // The hint is written before the outcome is known; parseRenderOptions reads it only
              // when false is returned. Other entries of the table do the same.
              m = "use ID=VALUE, e.g. " + kParameter_GateTime + "=50";

              if (equals <= 0)
                  return false;

              s.options.parameters.add ({ v.substring (0, equals).trim(), v.substring (equals + 1).trim() });
              return true;
          } },
        { nullptr, "--bypass", nullptr, "render with the plug-in bypassed",
          [] (ParseState& s, const juce::String&, juce::String&) { return s.options.bypass = true; } },
        { nullptr, "--list-parameters", nullptr, "print the plug-in's parameters and exit",
          [] (ParseState& s, const juce::String&, juce::String&) { return s.options.listParameters = true; } },

        { "Input and output", "--input", "FILE", "audio to process (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo)",
          [] (ParseState& s, const juce::String& v, juce::String& m) { return applyPath (s.options.input, v, m); } },
        { nullptr, "--signal", "NAME", "built-in input when there is no file: chord (default), noise, sine, dc",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              m = "use one of " + host::getSignalNames().joinIntoString (", ");
              // The assignment doubles as the result: a known name sets hasSignal and reports
              // success in one step.
              return s.hasSignal = host::parseSignalName (v, s.options.signal);
          } },
        { nullptr, "--bars", "N", "length of a built-in signal in bars (default 4)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              s.hasBars = true;
              // The bounds are inclusive, so the lowest is the smallest double above 0, which
              // makes 0 itself fail. --seconds uses the same trick, where a stored 0 stands for
              // "not given".
              return applyNumber (s.options.bars, v, std::nextafter (0.0, 1.0), 10000.0, "a number of bars above 0 is needed", m);
          } },
        { nullptr, "--seconds", "S", "length of the render in seconds (cuts or pads the input)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          { return applyNumber (s.options.seconds, v, std::nextafter (0.0, 1.0), 36000.0, "a length in seconds above 0 is needed", m); } },
        { nullptr, "--out", "FILE.wav", "the rendered audio (required)",
          [] (ParseState& s, const juce::String& v, juce::String& m) { return applyPath (s.options.output, v, m); } },
        { nullptr, "--format", "F", "float32 (default), pcm24 or pcm16",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              m = "use float32, pcm24 or pcm16";
              return host::parseSampleFormatName (v, s.options.format);
          } },
        { nullptr, "--plot", "FILE.png", "also draw the input, the plug-in's gain and the output over time",
          [] (ParseState& s, const juce::String& v, juce::String& m) { return applyPath (s.options.plot, v, m); } },

        { "Host", "--tempo", "BPM", "host tempo (default 120)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          { return applyNumber (s.options.transport.bpm, v, 1.0, 999.0, "a tempo from 1 to 999 BPM is needed", m); } },
        { nullptr, "--start-bar", "N", "song position at the start, in bars from 1 (default 1)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              // Read into a local first, because startPpq holds a position and not a bar number.
              double bar = 0.0;

              if (! applyNumber (bar, v, 1.0, 100000.0, "a bar from 1 on is needed", m))
                  return false;

              // Bar 1 is position 0. With four beats to the bar, bar 3 gives 8 and bar 2.5 gives
              // 6, as fractions are allowed. --start-ppq writes the same field, so the later of
              // the two options wins.
              s.options.transport.startPpq = (bar - 1.0) * s.options.transport.beatsPerBar;
              return s.hasStart = true;
          } },
        { nullptr, "--start-ppq", "Q", "song position at the start, in quarter notes (may be negative)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              s.hasStart = true;
              return applyNumber (s.options.transport.startPpq, v, -400000.0, 400000.0, "a position in quarter notes is needed", m);
          } },
        { nullptr, "--transport", "MODE", "playing (default), stopped or loop", applyTransport },
        { nullptr, "--loop", "A:B", "loop bars A to B (both included); implies --transport loop",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              m = "use A:B with bars A <= B counted from 1, e.g. 1:2";
              s.hasLoop = true;
              // The range is read before it is compared, and && stops at a failed read, so the
              // bars are never judged on stale values. A loop of a single bar, such as 3:3, is
              // valid.
              return readRange (v, s.loopFirstBar, s.loopLastBar) && s.loopFirstBar >= 1 && s.loopLastBar >= s.loopFirstBar
                  && s.loopLastBar <= 100000;
          } },
        { nullptr, "--sample-rate", "HZ", "sample rate (default: the input's, otherwise 48000)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          { return applyNumber (s.options.sampleRate, v, 8000.0, 384000.0, "a sample rate from 8000 to 384000 Hz is needed", m); } },
        { nullptr, "--block-size", "N", "samples per processed block, 1 to 65536 (default 512)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              m = "a whole number from 1 to 65536 is needed";
              return readWholeNumber (v, s.options.blockSize) && s.options.blockSize >= 1 && s.options.blockSize <= 65536;
          } },
        { nullptr, "--layout", "L", "mono, mono-stereo or stereo (default: from the input;\nstereo for a built-in signal)",
          [] (ParseState& s, const juce::String& v, juce::String& m)
          {
              m = "use mono, mono-stereo or stereo";
              // hasLayout keeps readInputFile from replacing an explicit layout with one chosen
              // from the file's channels.
              return s.options.hasLayout = host::parseLayoutName (v, s.options.layout);
          } },
        { nullptr, "--quiet", nullptr, "no progress or summary",
          [] (ParseState& s, const juce::String&, juce::String&) { return s.options.quiet = true; } },
        { nullptr, "--progress", nullptr, "show progress even on short renders",
          [] (ParseState& s, const juce::String&, juce::String&) { return s.options.forceProgress = true; } },
    };
    // clang-format on

    const OptionSpec* findOption (const juce::String& name)
    {
        // Names must match exactly, including case; abbreviations are not recognised. The pointer
        // refers to the constant table and needs no release.
        for (const auto& option : optionTable)
            if (name == option.name)
                return &option;

        return nullptr;
    }

    /** The checks across options, once every option is read. */
    bool checkCombination (ParseState& state, juce::String& error)
    {
        // The error text must come in empty, because the chain below signals a problem by filling
        // it. Only the first contradiction is reported.
        auto& options = state.options;
        auto& transport = options.transport;

        // Neither of these renders anything, so "--help" on its own must not fail for want of
        // --out.
        if (options.showHelp || options.listParameters)
            return true;

        if (options.output == juce::File())
            error = "no output file: give --out FILE.wav";
        else if (options.input != juce::File() && (state.hasSignal || state.hasBars))
            error = "--signal and --bars are for the built-in signal; they cannot go with --input";
        else if (options.plot != juce::File() && options.output == options.plot)
            error = "the output and the plot must be different files";
        else if (state.hasLoop && state.hasTransport && transport.mode != host::TransportMode::looping)
            error = "--loop needs the loop transport, not --transport " + juce::String (transport.mode == host::TransportMode::stopped ? "stopped" : "playing");
        else if (! state.hasLoop && transport.mode == host::TransportMode::looping)
            error = "--transport loop needs the loop range: give --loop A:B";

        if (error.isNotEmpty())
            return false;

        // Reached only with no --transport or with "--transport loop", so setting the mode
        // overrides no other explicit choice.
        if (state.hasLoop)
        {
            transport.mode = host::TransportMode::looping;
            transport.loopStartPpq = (double) ((state.loopFirstBar - 1) * transport.beatsPerBar);
            // The end is where the bar after the last one begins, hence no subtraction. With four
            // beats to the bar, 1:2 runs from 0 to 8 and 3:3 from 8 to 12.
            transport.loopEndPpq = (double) (state.loopLastBar * transport.beatsPerBar);

            // Without an explicit start the render begins at the loop, not at the default
            // position.
            if (! state.hasStart)
                transport.startPpq = transport.loopStartPpq;

            // A start before the loop is allowed; one exactly at its end is refused, since the end
            // is exclusive.
            if (transport.startPpq >= transport.loopEndPpq)
            {
                error = "the start position lies after the end of the loop";
                return false;
            }
        }

        return true;
    }
} // namespace

juce::String getUsageText()
{
    // Width of the option column. Padding never cuts, so a synopsis of 25 characters or more would
    // run into its help text.
    constexpr int helpColumn = 25;
    juce::String text = "Usage: tervix-render --out FILE.wav [options]\n"
                        "\n"
                        "Renders audio through the Tervix v3 VST3 plug-in, loaded from its bundle as a DAW loads it.\n";

    for (const auto& option : optionTable)
    {
        // Skipped before the heading is written, so an entry that carries a section must also have
        // help or its heading is lost.
        if (option.help == nullptr)
            continue;

        if (option.section != nullptr)
            text << "\n"
                 << option.section << ":\n";

        const auto synopsis = "  " + juce::String (option.name) + (option.argument != nullptr ? " " + juce::String (option.argument) : juce::String());
        auto lines = juce::StringArray::fromLines (option.help);
        text << synopsis.paddedRight (' ', helpColumn) << lines[0] << "\n";

        // Further help lines get an empty option column, which keeps them aligned under the first.
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String().paddedRight (' ', helpColumn) << lines[i] << "\n";
    }

    return text
        + "\n"
          "Exit status: 0 done; 1 rendering or writing failed; 2 bad command line, unknown parameter\n"
          "or bad value; 3 missing or unusable bundle, input or preset. Nothing is written on failure.\n";
}

bool parseRenderOptions (const juce::StringArray& arguments, RenderOptions& options, juce::String& error)
{
    ParseState state { options };

    for (int i = 0; i < arguments.size(); ++i)
    {
        // "--name=value" gives the value inline; otherwise a value is the next argument.
        auto name = arguments[i];
        juce::String value;
        // Only names with two dashes can carry an inline value; "-h=1" is looked up whole and
        // reported as unknown.
        const auto hasInlineValue = name.startsWith ("--") && name.containsChar ('=');

        if (hasInlineValue)
        {
            // Cuts at the first '=' only, so "--set=GateTime=50" yields the name "--set" and the
            // value "GateTime=50".
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }

        const auto* option = findOption (name);

        // Plain arguments without a dash end up here too, as the tool takes no positional ones.
        if (option == nullptr)
        {
            error = "unknown option \"" + arguments[i] + "\" (see --help)";
            return false;
        }

        if (option->argument == nullptr && hasInlineValue)
        {
            error = name + " takes no value";
            return false;
        }

        if (option->argument != nullptr && ! hasInlineValue)
        {
            if (i + 1 >= arguments.size())
            {
                error = name + " needs a value";
                return false;
            }

            // The next argument is taken whatever it looks like, which lets "--start-ppq -4" work.
            // Advancing i keeps it from being read as an option.
            value = arguments[++i];
        }

        juce::String goodValue;

        if (! option->apply (state, value, goodValue))
        {
            error = "bad value \"" + value + "\" for " + name + ": " + goodValue;
            return false;
        }
    }

    // Runs only after the last argument, so the order of the options does not affect these checks.
    return checkCombination (state, error);
}
} // namespace korvalith::render
