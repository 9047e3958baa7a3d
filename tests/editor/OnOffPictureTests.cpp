#include "EditorTestSupport.h"
#include "core/FakePlayHead.h"
#include "support/FrameworkVersion.h"

#include <cmath>
#include <cstdlib>

#ifndef TERVIX_EDITOR_FIXTURES
#error "the test program needs the folder of its fixtures"
#endif

namespace
{
using namespace tervix_test;

//==============================================================================
/** An example of on and off steps in every row, with the playhead, the current pattern and the
    ticks in play: what every pattern looked like before steps had levels.
*/
void showOnOffExample (WindowedEditor& window)
{
    const char* const rows[] = {
        "10111011101110111011101110111011",
        "10011010100110101001101010011010",
        "11110000111100001111000011110000",
        "10101010101010101010101010101010",
        "11011011011011011011011011011011",
        "10001000100010001000100010001000",
        "11111111000000001111111100000000",
        "00000000000000000000000000000001",
    };
    const float lengths[] = { 32, 16, 24, 12, 30, 8, 32, 1 };

    for (int p = 0; p < korvalith::kNumPatterns; ++p)
    {
        window.setLength (p, lengths[p]);

        for (int s = 0; s < korvalith::kNumSteps; ++s)
            window.setGate (p, s, rows[p][s] == '1' ? 1.0f : 0.0f);
    }

    window.setParameter (korvalith::kParameter_PatternNumber, 3.0f);
    window.setParameter (korvalith::kParameter_SequencerRateD, 12.0f);
    window.processor->currentStep = 5;
}

/** The part of the window the canvas draws on (its rows, from the markers above the first to the
    dot below the last, from the selectors to the length numbers), as an image.
*/
juce::Image canvasPartOfWindow (WindowedEditor& window)
{
    const auto width = window.editor->getWidth();
    const auto pixels = window.settledPixels();

    if (pixels.empty())
        return {};

    const auto area = (juce::Rectangle<float> (16.0f, 58.0f + 2.0f, 804.0f, 296.0f) * window.scale()).toNearestInt();
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (0xff000000u | pixels[(size_t) (area.getY() + y) * (size_t) width + (size_t) (area.getX() + x)]));

    return image;
}

/** A picture's pixels as 0xAARRGGBB values, row after row. */
std::vector<std::uint32_t> pixelsOf (const juce::Image& image)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve ((std::size_t) image.getWidth() * (std::size_t) image.getHeight());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back (image.getPixelAt (x, y).getARGB());

    return pixels;
}

/** Compares a picture with the fixture of that name for the framework version in use, or writes
    it to the folder TERVIX_WRITE_EDITOR_FIXTURES names when that is set.
*/
void expectLikeFixture (const juce::Image& image, const juce::String& baseName)
{
    // The framework versions differ in the edges they blend, so each has a picture of its own.
    const auto name = baseName + "-juce-" + testsupport::framework::facts().name + ".png";

    if (const auto* folder = std::getenv ("TERVIX_WRITE_EDITOR_FIXTURES"))
    {
        auto file = juce::File (folder).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    const auto fixture = juce::ImageFileFormat::loadFrom (juce::File (TERVIX_EDITOR_FIXTURES).getChildFile (name));
    ASSERT_TRUE (fixture.isValid()) << name;
    ASSERT_EQ (fixture.getBounds(), image.getBounds());

    EXPECT_EQ (describePixelDifference (pixelsOf (image), pixelsOf (fixture), image.getWidth()), "") << "the picture " << name;
}

/** Plays a pass and a bit of the example's current pattern (24 steps of a twelfth at 120 BPM,
    8000 samples each) through the processor: a hit on every step, louder on every third, that
    decays within the step.
*/
void playHits (KorvalithTemplateAudioProcessor& processor)
{
    constexpr int block = 500, stepSamples = 8000, steps = 24 + 5;
    enginetests::FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < steps * stepSamples; start += block)
    {
        playHead.setSongSample (start, 120.0, 48000.0, true);
        juce::AudioBuffer<float> buffer (2, block);

        for (int i = 0; i < block; ++i)
        {
            const auto n = start + i;
            const auto loud = (n / stepSamples) % 3 == 0 ? 0.9f : 0.5f;
            const auto value = loud * std::exp (-(float) (n % stepSamples) / 1500.0f);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        processor.processBlock (buffer, midi);
    }

    processor.setPlayHead (nullptr);
}

/** The canvas part of the window after the example's current pattern played the hits, with the
    playhead then on step 5 (as in the example).
*/
juce::Image canvasAfterHits (WindowedEditor& window)
{
    showOnOffExample (window);
    playHits (*window.processor);
    window.processor->currentStep = 5;
    window.ui().timerCallback();
    return canvasPartOfWindow (window);
}

class OnOffPictureTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { TERVIX_SKIP_WITHOUT_DISPLAY(); }
};

// The fixtures were captured, with each framework version, from the editor as it was before steps
// had levels (commit 0386b11), by this test with TERVIX_WRITE_EDITOR_FIXTURES set to a folder:
// the test then writes its pictures there instead of comparing.
TEST_P (OnOffPictureTest, APatternOfOnAndOffStepsLooksAsItAlwaysDid)
{
    TemporaryHome home;
    home.storeScaleText (GetParam());
    WindowedEditor window;
    showOnOffExample (window);
    window.ui().timerCallback();
    const auto image = canvasPartOfWindow (window);
    ASSERT_TRUE (image.isValid()) << "the window can be read back";

    expectLikeFixture (image, juce::String ("on-off-patterns-") + GetParam());
}

// With the audio view hidden, audio playing (and measured, for another view) changes nothing.
TEST_P (OnOffPictureTest, WithTheAudioViewHiddenPlayingAudioChangesNoPixel)
{
    TemporaryHome home;
    home.storeTexts ({ { "EditorScale", GetParam() }, { korvalith::kAudioViewPreference, "0" } });
    WindowedEditor window;
    ASSERT_FALSE (window.ui().getAudioView().isShown());
    window.processor->sliceLevels.addViewer();
    const auto image = canvasAfterHits (window);
    window.processor->sliceLevels.removeViewer();
    ASSERT_TRUE (image.isValid()) << "the window can be read back";
    expectLikeFixture (image, juce::String ("on-off-patterns-") + GetParam());
}

// Shown (as it is by default), it draws the input and the output over the playing row's steps.
// The fixtures were looked at: the hits in the output colour on the open steps, in the input
// colour where the gate cut them.
TEST_P (OnOffPictureTest, TheAudioViewDrawsTheHitsOverThePlayingRow)
{
    TemporaryHome home;
    home.storeScaleText (GetParam());
    WindowedEditor window;
    ASSERT_TRUE (window.ui().getAudioView().isShown());
    const auto image = canvasAfterHits (window);
    ASSERT_TRUE (image.isValid()) << "the window can be read back";
    expectLikeFixture (image, juce::String ("audio-view-") + GetParam());
}

INSTANTIATE_TEST_SUITE_P (Scales, OnOffPictureTest, ::testing::Values ("1.0", "2.0"));
} // namespace
