// tervix-render run as a user runs it: its errors (each leaves nothing written and exits with
// its code) and a complete render with a plot.

#include "HostTestSupport.h"
#include "WaveFiles.h"

#include <gtest/gtest.h>

namespace
{
struct ToolResult
{
    // Stays -1 when the tool could not be started, which matches none of the codes the tests
    // expect.
    int exitCode = -1;
    juce::String output;
};

ToolResult runRenderTool (const juce::StringArray& arguments)
{
    // The command is passed as a list, not as one string, so a path with spaces stays a single
    // argument.
    juce::StringArray command { TERVIX_RENDER_TOOL };
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolResult result;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // The output is read to its end before the wait: a tool that fills the pipe while nobody reads
    // would stall and not exit. The 60 seconds count from the end of the output.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// GoogleTest builds a new fixture per test, so a test starts with its own folder and the same
// prepared files, whatever the test before it wrote.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile picks an unused name without creating anything; the folder exists from
        // the next line on.
        folder = juce::File::createTempFile ("render-tool");
        ASSERT_TRUE (folder.createDirectory());
        output = folder.getChildFile ("out.wav");
        plot = folder.getChildFile ("out.png");

        // The name says WAV and the content is text, so the error has to come from reading the
        // file, not from its extension.
        notAudio = folder.getChildFile ("notes.wav");
        notAudio.replaceWithText ("this is not audio");

        // Well-formed XML with the expected root element but another product, which separates the
        // product check from the XML check that Broken.kv fails.
        foreignPreset = folder.getChildFile ("Other.kv");
        foreignPreset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvalith product=\"Other\" version=\"1.0\"/>\n");

        notXmlPreset = folder.getChildFile ("Broken.kv");
        notXmlPreset.replaceWithText ("Tervix v3 preset, pattern 1: x.x.x.x.");

        // The value attribute appears twice in one element, which XML forbids. The error table
        // expects "the plug-in refused the preset" for it and not "not an XML file", so the tool's
        // own check has to let it through to the plug-in.
        folder.getChildFile ("Repeated.kv").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\n"
                                                             "<Parameters><PARAM id=\"GateTime\" value=\"50\" value=\"60\"/></Parameters></Korvalith>\n");

        // An empty folder with the bundle extension: it exists, so it gets past the "no plug-in
        // bundle at" error and has to fail as a module.
        fakeBundle = folder.getChildFile ("Fake.vst3");
        fakeBundle.createDirectory();

        // 4410 samples at 44100 Hz are 0.1 s. The error table relies on the file being mono and
        // not at 48000 Hz, and the plot test on its length.
        juce::AudioBuffer<float> mono (1, 4410);
        korvalith::host::generateTestSignal (korvalith::host::TestSignal::sine, 44100.0, mono);
        monoInput = folder.getChildFile ("mono.wav");
        juce::String error;
        ASSERT_TRUE (korvalith::host::writeWaveFile (monoInput, mono, 44100.0, korvalith::host::SampleFormat::pcm16, error)) << error;
    }

    // GoogleTest calls this even when an ASSERT in SetUp failed, so a half-prepared folder is
    // removed too.
    void TearDown() override { folder.deleteRecursively(); }

    /** Renders with the built bundle and reads the written file back; with a constant 1.0 as
        the input the result is the plug-in's gain.
    */
    juce::AudioBuffer<float> renderGain (const juce::StringArray& arguments) const
    {
        // EXPECT is used because ASSERT needs a function that returns void. After a failed render
        // the caller therefore goes on with whatever was read, and tests that index far into the
        // buffer first ASSERT its length.
        const auto result = runRenderTool (withBundle (arguments));
        EXPECT_EQ (result.exitCode, 0) << result.output;

        juce::AudioBuffer<float> gain;
        double sampleRate = 0.0;
        juce::String error;
        EXPECT_TRUE (korvalith::host::readAudioFile (output, gain, sampleRate, error)) << error;
        return gain;
    }

    // Takes the list by value, so the caller's copy keeps its order; the bundle option ends up in
    // front of the other arguments.
    juce::StringArray withBundle (juce::StringArray arguments) const
    {
        arguments.insert (0, "--bundle");
        arguments.insert (1, testsupport::vst3BundlePath());
        return arguments;
    }

    // output and plot are just paths after SetUp; the files appear when a test or the tool writes
    // them.
    juce::File folder, output, plot, notAudio, foreignPreset, notXmlPreset, fakeBundle, monoInput;
};

struct ErrorCase
{
    const char* what;
    juce::StringArray arguments; // "{out}", "{dir}" and "{bundle}" are filled in
    // In the table below 3 goes with a bundle, input or preset that cannot be used, and 2 with an
    // argument or a combination of arguments that the tool rejects.
    int exitCode;
    // A part of the expected output, not the whole line, so paths in the message do not matter.
    const char* message;
};
} // namespace

TEST_F (RenderTool, ErrorsExitWithTheirCodeAndWriteNothing)
{
    // Both cases with too many steps hold 33. In the one with levels, [50] counts as a single step
    // and the 32 characters after it make up the rest, so counting characters instead of steps
    // would give another number than the message expects.
    const ErrorCase cases[] = {
        { "missing bundle", { "--bundle", "{dir}/Missing.vst3", "--out", "{out}" }, 3, "no plug-in bundle at" },
        { "folder that is no VST3 module", { "--bundle", "{dir}/Fake.vst3", "--out", "{out}" }, 3, "is not a VST3 plug-in bundle" },
        { "missing input", { "--bundle", "{bundle}", "--input", "{dir}/missing.wav", "--out", "{out}" }, 3, "cannot read the input" },
        { "input that is not audio", { "--bundle", "{bundle}", "--input", "{dir}/notes.wav", "--out", "{out}" }, 3, "not an audio file" },
        { "unknown parameter", { "--bundle", "{bundle}", "--set", "GateSpeed=3", "--out", "{out}" }, 2, "unknown parameter \"GateSpeed\"" },
        { "value that is no number", { "--bundle", "{bundle}", "--set", "GateTime=half", "--out", "{out}" }, 2, "not a number" },
        { "value out of range", { "--bundle", "{bundle}", "--set", "SequencerSwing=10", "--out", "{out}" }, 2, "outside 20.0 % to 80.0 %" },
        { "fraction for a whole-number parameter", { "--bundle", "{bundle}", "--set", "PatternNumber=1.5", "--out", "{out}" }, 2, "whole numbers" },
        { "bad switch value", { "--bundle", "{bundle}", "--set", "GateTie=sometimes", "--out", "{out}" }, 2, "use on or off" },
        { "setting without a value", { "--bundle", "{bundle}", "--set", "GateTime", "--out", "{out}" }, 2, "use ID=VALUE" },
        { "pattern number out of range", { "--bundle", "{bundle}", "--pattern", "9:x.x.", "--out", "{out}" }, 2, "from 1 to 8" },
        { "bad step character", { "--bundle", "{bundle}", "--pattern", "1:x?x.", "--out", "{out}" }, 2, "bad step \"?\"" },
        { "too many steps", { "--bundle", "{bundle}", "--pattern", "1:x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x", "--out", "{out}" }, 2, "1 to 32 steps" },
        { "too many steps with levels", { "--bundle", "{bundle}", "--pattern", "1:[50]x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", "--out", "{out}" }, 2, "1 to 32 steps, not 33" },
        { "level above 100 %", { "--bundle", "{bundle}", "--pattern", "1:x[101]x.", "--out", "{out}" }, 2, "bad step \"[101]\"" },
        { "level that is not a whole number", { "--bundle", "{bundle}", "--pattern", "1:x[4.5]x.", "--out", "{out}" }, 2, "bad step \"[4.5]\"" },
        { "empty level", { "--bundle", "{bundle}", "--pattern", "1:x[]x.", "--out", "{out}" }, 2, "bad step \"[]\"" },
        { "level left open", { "--bundle", "{bundle}", "--pattern", "1:x.[40", "--out", "{out}" }, 2, "bad step \"[40\"" },
        { "preset of another product", { "--bundle", "{bundle}", "--preset", "{dir}/Other.kv", "--out", "{out}" }, 3, "is not a Tervix v3 preset" },
        { "preset that is not XML", { "--bundle", "{bundle}", "--preset", "{dir}/Broken.kv", "--out", "{out}" }, 3, "not an XML file" },
        { "missing preset", { "--bundle", "{bundle}", "--preset", "{dir}/None.kv", "--out", "{out}" }, 3, "no such file" },
        { "preset the plug-in refuses", { "--bundle", "{bundle}", "--preset", "{dir}/Repeated.kv", "--out", "{out}" }, 3, "the plug-in refused the preset" },
        { "unknown option", { "--bundle", "{bundle}", "--volume", "11", "--out", "{out}" }, 2, "unknown option \"--volume\"" },
        { "no output", { "--bundle", "{bundle}" }, 2, "no output file" },
        { "output folder missing", { "--bundle", "{bundle}", "--out", "{dir}/no/such/folder/out.wav" }, 2, "its folder does not exist" },
        { "option without its value", { "--bundle", "{bundle}", "--out", "{out}", "--tempo" }, 2, "--tempo needs a value" },
        { "tempo out of range", { "--bundle", "{bundle}", "--tempo", "0", "--out", "{out}" }, 2, "from 1 to 999 BPM" },
        { "block size zero", { "--bundle", "{bundle}", "--block-size", "0", "--out", "{out}" }, 2, "from 1 to 65536" },
        { "reversed loop", { "--bundle", "{bundle}", "--loop", "3:1", "--out", "{out}" }, 2, "A <= B" },
        { "loop transport without a range", { "--bundle", "{bundle}", "--transport", "loop", "--out", "{out}" }, 2, "needs the loop range" },
        { "start after the loop", { "--bundle", "{bundle}", "--loop", "1:2", "--start-bar", "5", "--out", "{out}" }, 2, "after the end of the loop" },
        { "sample rate other than the input's", { "--bundle", "{bundle}", "--input", "{dir}/mono.wav", "--sample-rate", "48000", "--out", "{out}" }, 2, "does not resample" },
        { "stereo layout for a mono input", { "--bundle", "{bundle}", "--input", "{dir}/mono.wav", "--layout", "stereo", "--out", "{out}" }, 2, "takes 2 input channel(s)" },
        { "unknown signal", { "--bundle", "{bundle}", "--signal", "pink", "--out", "{out}" }, 2, "use one of chord, noise, sine, dc" },
        { "signal with an input file", { "--bundle", "{bundle}", "--input", "{dir}/mono.wav", "--signal", "noise", "--out", "{out}" }, 2, "cannot go with --input" },
        { "same file for audio and plot", { "--bundle", "{bundle}", "--out", "{out}", "--plot", "{out}" }, 2, "must be different files" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The plot option goes in front so that a case can end in a bare "--tempo" and still lack
        // its value. The case that names the audio file as the plot passes --plot a second time,
        // and gets its error when the later one counts.
        juce::StringArray arguments { "--plot", plot.getFullPathName() };

        // The loop variable is a copy, and the placeholders are filled in here because the
        // folder's name differs from run to run.
        for (auto argument : c.arguments)
            arguments.add (argument.replace ("{out}", output.getFullPathName())
                               .replace ("{dir}", folder.getFullPathName())
                               .replace ("{bundle}", testsupport::vst3BundlePath()));

        // A file that is already there stays as it was.
        output.replaceWithText ("earlier render");
        const auto result = runRenderTool (arguments);

        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains ("tervix-render: error: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // Compares the content, not just the existence, so a tool that truncated or replaced the
        // file before finding the error would be caught.
        EXPECT_EQ (output.loadFileAsString(), "earlier render");
        EXPECT_FALSE (plot.exists());
        // The six are notes.wav, Other.kv, Broken.kv, Repeated.kv, mono.wav and out.wav; Fake.vst3
        // is a folder and is not counted. A file added to SetUp changes this number.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 6) << "a temporary file was left behind";
    }
}

TEST_F (RenderTool, RendersAFileWithItsPlot)
{
    // 333 does not divide 4410: 13 blocks cover 4329 samples and 81 remain, so the length check
    // below also covers a shorter last block. "2 ms" tries a value with its unit.
    const auto result = runRenderTool (withBundle ({ "--input", monoInput.getFullPathName(), "--layout", "mono-stereo", "--set", "GateTime=50", "--set", "GateLag=2 ms", "--tempo", "100", "--block-size", "333", "--progress", "--out", output.getFullPathName(), "--plot", plot.getFullPathName() }));
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("100 % rendered")) << result.output;

    juce::AudioBuffer<float> rendered;
    double sampleRate = 0.0;
    juce::String error;
    ASSERT_TRUE (korvalith::host::readAudioFile (output, rendered, sampleRate, error)) << error;
    // No sample rate is given on the command line, so this one has to come from the input file.
    EXPECT_EQ (sampleRate, 44100.0);
    EXPECT_EQ (rendered.getNumChannels(), 2);
    EXPECT_EQ (rendered.getNumSamples(), 4410);

    auto image = juce::ImageFileFormat::loadFrom (plot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
}

TEST_F (RenderTool, HelpAndParameterList)
{
    // No bundle is passed: the help has to work without a plug-in.
    const auto help = runRenderTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("Usage: tervix-render --out FILE.wav"));
    EXPECT_TRUE (help.output.contains ("a digit 2-9 for 20-90 %, [N] for N %")) << help.output;

    const auto list = runRenderTool (withBundle ({ "--list-parameters" }));
    EXPECT_EQ (list.exitCode, 0) << list.output;
    // The run of spaces is part of the comparison, so a change to the column widths breaks this
    // line.
    EXPECT_TRUE (list.output.contains ("GateLag             Gate Lag        1.0 ms to 200 ms, default 5.0 ms")) << list.output;
    // trim drops blank space at both ends before the lines are counted. A parameter added to the
    // list changes the 8.
    EXPECT_EQ (juce::StringArray::fromLines (list.output.trim()).size(), 8);
}

TEST_F (RenderTool, PresetPatternsAndSettingsReachThePlugin)
{
    // A hand-written preset: pattern 2 with its first step open, played at half gate time.
    auto preset = folder.getChildFile ("Half.kv");
    juce::XmlElement root ("Korvalith");
    root.setAttribute ("product", "Tervix v3");
    root.setAttribute ("version", "3.1.2");
    auto* parameters = root.createNewChildElement ("Parameters");

    // PatternNumber counts from 1 while the Pattern ids below count from 0, so 2.0 selects the
    // pattern written with p == 1.
    for (const auto& [id, value] : { std::pair<const char*, double> { "PatternNumber", 2.0 }, { "GateTime", 50.0 }, { "GateLag", 1.0 } })
    {
        auto* param = parameters->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    auto* sequencer = root.createNewChildElement ("Sequencer");

    for (int p = 0; p < 8; ++p)
    {
        auto* pattern = sequencer->createNewChildElement ("Pattern");
        pattern->setAttribute ("id", p);
        // Four steps of 6000 samples fill the 24000 samples rendered below, so the pattern plays
        // exactly once.
        pattern->setAttribute ("length", 4.0);

        // 32 steps are written although the length is 4; those past the length are closed.
        for (int s = 0; s < 32; ++s)
        {
            auto* step = pattern->createNewChildElement ("STEP");
            step->setAttribute ("id", s);
            // The other seven patterns stay closed, so playing the wrong one gives 0 where the
            // test expects 1.
            step->setAttribute ("gate", p == 1 && s == 0 ? 1.0 : 0.0);
        }
    }

    ASSERT_TRUE (root.writeTo (preset));

    // At 120 BPM and 48 kHz a sixteenth is 6000 samples; with the signal at a constant 1.0 the
    // output is the gain.
    auto render = [&] (juce::StringArray extra)
    {
        // 0.5 s gives 24000 samples at 48 kHz. No rate is passed, so the length check also holds
        // the tool to 48 kHz for a generated signal.
        juce::StringArray arguments { "--signal", "dc", "--layout", "mono", "--seconds", "0.5", "--quiet", "--preset", preset.getFullPathName(), "--out", output.getFullPathName() };
        arguments.addArray (extra);
        return renderGain (arguments);
    };

    const auto fromPreset = render ({});
    ASSERT_EQ (fromPreset.getNumSamples(), 24000);
    // Half of 6000 is 3000, so step 0 closes there. Samples 2500 and 5000 lie 500 and 2000 away
    // from that edge, well clear of the 1 ms lag, which is 48 samples.
    EXPECT_NEAR (fromPreset.getSample (0, 2500), 1.0f, 1.0e-4f);  // open in the first half of step 0
    EXPECT_NEAR (fromPreset.getSample (0, 5000), 0.0f, 1.0e-4f);  // closed in its second half
    EXPECT_NEAR (fromPreset.getSample (0, 20000), 0.0f, 1.0e-4f); // step 3 closed

    // A pattern and a setting given on the command line come on top of the preset.
    const auto withOverrides = render ({ "--pattern", "2:...x", "--set", "GateTime=100" });
    ASSERT_EQ (withOverrides.getNumSamples(), 24000);
    // The preset opens step 0 and the command line closes it, so a 0 here shows that the pattern
    // was replaced and not merged with the preset's.
    EXPECT_NEAR (withOverrides.getSample (0, 2500), 0.0f, 1.0e-4f);
    EXPECT_NEAR (withOverrides.getSample (0, 20000), 1.0f, 1.0e-4f);
    // Step 3 runs from 18000 to 23999. At the preset's gate time of 50 % it would close at 21000,
    // so a 1 this late shows that the setting of 100 % took effect.
    EXPECT_NEAR (withOverrides.getSample (0, 23900), 1.0f, 1.0e-4f);

    // Bypassed, the gain is 1 everywhere.
    const auto bypassed = render ({ "--bypass" });
    // The range is compared without a tolerance and from sample 0, so bypass must not fade in or
    // leave a rounding error.
    EXPECT_EQ (bypassed.findMinMax (0, 0, bypassed.getNumSamples()), juce::Range<float> (1.0f, 1.0f));
}

TEST_F (RenderTool, StepLevelsScaleTheGain)
{
    // At 120 BPM and 48 kHz a sixteenth is 6000 samples; with the signal at a constant 1.0 the
    // output is the gain. Each sample is read in the middle of a step or of its first half.
    auto render = [&] (const char* pattern, juce::StringArray extra)
    {
        juce::StringArray arguments { "--signal", "dc", "--layout", "mono", "--seconds", "0.5", "--quiet", "--pattern", pattern, "--set", "GateLag=1", "--out", output.getFullPathName() };
        arguments.addArray (extra);
        return renderGain (arguments);
    };

    // A digit is tens of percent, [N] N %, x 100 %; four steps, so the pattern starts again at 24000.
    const auto levels = render ("1:x4[15].", { "--set", "GateTime=100" });
    // The steps start at 0, 6000, 12000 and 18000, and the reads at 3000, 9000, 15000 and 21000
    // are their middles. A gate time of 100 % keeps a step open past its middle.
    ASSERT_EQ (levels.getNumSamples(), 24000);
    EXPECT_NEAR (levels.getSample (0, 3000), 1.0f, 1.0e-4f);
    EXPECT_NEAR (levels.getSample (0, 9000), 0.4f, 1.0e-4f) << "40 % of a full step's gain";
    EXPECT_NEAR (levels.getSample (0, 15000), 0.15f, 1.0e-4f);
    EXPECT_NEAR (levels.getSample (0, 21000), 0.0f, 1.0e-4f);

    // Intensity works on the step's gain: at 50 % a step at 40 % gives 1 - 0.5 x 0.6.
    const auto halfIntensity = render ("1:x4[15].", { "--set", "GateTime=100", "--set", "GateIntensity=50" });
    EXPECT_NEAR (halfIntensity.getSample (0, 9000), 0.7f, 1.0e-4f);
    // The closed step gives 1 - 0.5 x 1, so half intensity leaves half the signal where full
    // intensity leaves none.
    EXPECT_NEAR (halfIntensity.getSample (0, 21000), 0.5f, 1.0e-4f);

    // Tie treats a step as open when its level is not 0, however low: step 0 joins the step at
    // 5 % and stays open for its whole length; that step closes after the gate time.
    const auto tied = render ("1:x[5]..", { "--set", "GateTime=25", "--set", "GateTie=on" });
    // At 25 % a step closes after 1500 samples, so 4500 is still open because of the tie alone.
    // The second step is open from 6000 to 7500 and is read at 6750; 10500 lies after its close.
    EXPECT_NEAR (tied.getSample (0, 4500), 1.0f, 1.0e-4f);
    EXPECT_NEAR (tied.getSample (0, 6750), 0.05f, 1.0e-4f);
    EXPECT_NEAR (tied.getSample (0, 10500), 0.0f, 1.0e-4f);
    const auto untied = render ("1:x[5]..", { "--set", "GateTime=25" });
    // The same read without the tie gives 0, which shows that the 1 above comes from the tie and
    // not from the gate time.
    EXPECT_NEAR (untied.getSample (0, 4500), 0.0f, 1.0e-4f);
}

TEST_F (RenderTool, StartPositionAndLoopFollowTheSong)
{
    // One open sixteenth per bar at 120 BPM, 48 kHz: a beat is 24000 samples, a bar 96000.
    auto render = [&] (juce::StringArray extra)
    {
        // The 16 steps fill one bar. Two of the renders below append another pattern 1, and their
        // result depends on the later one replacing this one.
        juce::StringArray arguments { "--signal", "dc", "--layout", "mono", "--quiet", "--pattern", "1:x...............", "--set", "GateLag=1", "--out", output.getFullPathName() };
        arguments.addArray (extra);
        return renderGain (arguments);
    };

    // 4 s are two bars. The comparison below reads up to sample 167999 of this render, so it has
    // to be at least a beat longer than the one that starts on the second beat.
    const auto fromStart = render ({ "--seconds", "4" });
    const auto fromSecondBeat = render ({ "--seconds", "3", "--start-ppq", "1" });

    // Five steps do not fit a bar: only a clock that follows the jump back plays every pass alike.
    const auto looped = render ({ "--seconds", "6", "--start-bar", "2", "--loop", "2:2", "--pattern", "1:x...." });
    // The same render without the loop, as a counterexample. Five steps are 30000 samples and a
    // bar is 96000, or three patterns and 6000 samples, so the open step falls one sixteenth
    // earlier in the following bar.
    const auto playedOn = render ({ "--seconds", "6", "--start-bar", "2", "--pattern", "1:x...." });
    ASSERT_EQ (fromStart.getNumSamples(), 192000);
    ASSERT_EQ (fromSecondBeat.getNumSamples(), 144000);
    // Three bars of 96000: with a loop of one bar, three passes.
    ASSERT_EQ (looped.getNumSamples(), 288000);
    ASSERT_EQ (playedOn.getNumSamples(), 288000);

    // Starting on the second beat plays what the start plays one beat later; each pass of the
    // loop plays the bar again. The first millisecond of a render is the lag's.
    float shifted = 0.0f, passes = 0.0f, unlooped = 0.0f;

    // The largest difference over the range is kept, so one deviating sample is enough to fail.
    // The first 960 samples, 20 ms, are left out.
    for (int i = 960; i < 144000; ++i)
        shifted = juce::jmax (shifted, std::abs (fromSecondBeat.getSample (0, i) - fromStart.getSample (0, i + 24000)));

    for (int i = 960; i < 96000; ++i)
    {
        // Passes 1 and 2 are compared with pass 0. The highest index is 95999 + 192000 = 287999,
        // the last sample of the render.
        for (int pass = 1; pass < 3; ++pass)
            passes = juce::jmax (passes, std::abs (looped.getSample (0, i + pass * 96000) - looped.getSample (0, i)));

        unlooped = juce::jmax (unlooped, std::abs (playedOn.getSample (0, i + 96000) - looped.getSample (0, i + 96000)));
    }

    EXPECT_LT (shifted, 1.0e-5f);
    EXPECT_LT (passes, 1.0e-5f);
    // The counterpart of the check above: playing on must differ from looping. Without it, a
    // pattern that happened to repeat with the bar would pass too.
    EXPECT_GT (unlooped, 0.5f);
    // The first pass has to reach both open and closed, because a constant output would also make
    // the passes equal.
    EXPECT_GT (looped.findMinMax (0, 0, 96000).getLength(), 0.99f);
}
