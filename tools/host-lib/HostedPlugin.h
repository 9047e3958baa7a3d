#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace korvalith::host
{
/** The bus layouts a host can ask of the plug-in. */
enum class ChannelLayout
{
    mono,
    monoToStereo,
    stereo
};

/** Input and output channel counts of a layout. */
int getNumInputChannels (ChannelLayout layout) noexcept;
int getNumOutputChannels (ChannelLayout layout) noexcept;

/** "mono", "mono-stereo", "stereo". */
juce::String getLayoutName (ChannelLayout layout);

/** Reads a layout name; false for an unknown one. */
bool parseLayoutName (const juce::String& text, ChannelLayout& layout);

//==============================================================================
/** A play head that reports whatever position the renderer last gave it. */
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (hasPosition)
            return position;

        return {};
    }

    /** When false, the host reports no position at all. */
    bool hasPosition = true;
    PositionInfo position;
};

//==============================================================================
/** One instance of a VST3 plug-in loaded from its bundle through the framework's VST3 hosting,
    set up for offline processing with a fixed bus layout. Message thread only, except
    process(), which may run on any one thread at a time.
*/
class HostedPlugin
{
public:
    /** Loads the first plug-in class of a bundle and prepares it. Returns nullptr with a
        message in `error` when the bundle is missing, is not a VST3 module or refuses the layout.
    */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle,
                                               double sampleRate,
                                               int maximumBlockSize,
                                               ChannelLayout layout,
                                               juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    ChannelLayout getLayout() const noexcept { return layout; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    /** The hosted parameter for one of the plug-in's own parameter identifiers (for example
        "GateTime"), found through the VST3 parameter ID the plug-in derives from it; nullptr
        when the plug-in has no such parameter.
    */
    juce::AudioProcessorParameter* findParameter (const juce::String& parameterID) const;

    /** Sets a parameter from a value in the parameter's own units ("50" or "50 %" for 50 % gate
        time, "on"/"off" or "1"/"0" for a switch), as a host's text field would. Returns false with a
        message for an unknown identifier, text that is not a value, a fraction for a whole-number
        parameter, or a value outside the parameter's range. The change reaches the plug-in with
        the next processed block.
    */
    bool setParameterFromText (const juce::String& parameterID, const juce::String& text, juce::String& error);

    /** Sets a parameter's normalised value; it reaches the plug-in with the next block. */
    bool setNormalisedValue (const juce::String& parameterID, float normalised);

    /** Switches the host-side bypass parameter the framework offers. */
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;

    /** The processor component's state as the VST3 interface hands it to the host
        (the plug-in's document followed by the framework's private data); empty when the
        component gives none.
    */
    juce::MemoryBlock getComponentState();

    /** Gives the processor component a state, as a host does when it opens a project, and
        lets the controller read it too.
    */
    void setComponentState (const juce::MemoryBlock& componentState);

    /** Everything a host built on the framework stores for the instance in its project: the
        component's and the controller's states.
    */
    juce::MemoryBlock getHostState();
    void setHostState (const juce::MemoryBlock& hostState);

    /** Processes one block in place; the buffer holds max (inputs, outputs) channels and at most
        the maximum block size. The play head reports `position` during the call.
    */
    void process (juce::AudioBuffer<float>& buffer, const FixedPlayHead& position);

private:
    HostedPlugin() = default;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    FixedPlayHead playHead;
    juce::MidiBuffer midi;
    ChannelLayout layout = ChannelLayout::stereo;
    double sampleRate = 48000.0;
    int maximumBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};

//==============================================================================
/** The VST3 parameter ID (as the hosted parameter reports it) that a plug-in built with the
    framework gives to one of its parameter identifiers.
*/
juce::String getHostedParameterID (const juce::String& parameterID);

/** The identifiers of the plug-in's eight parameters, in host order. */
juce::StringArray getPluginParameterIDs();

/** Reads a whole text as a finite decimal number, independently of the locale; false for
    anything else (white space included).
*/
bool parseNumber (const juce::String& text, double& value);

/** The leading number of a parameter text ("50.0 %" gives 50). */
double getLeadingNumber (const juce::String& text);
} // namespace korvalith::host
