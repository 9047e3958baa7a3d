/*
 * Hosts one instance of a VST3 plug-in for offline processing, from loading the bundle to setting
 * parameters, moving state in and out and running blocks. HostedPlugin::load() hands out an object
 * only after the bus layout was accepted and the plug-in was prepared, so the other methods use
 * the instance without checking it. Parameters are found by the hashed VST3 ID, not by the
 * plug-in's own identifier. The component's state is read from and written to the XML that the
 * framework's hosting stores, so both directions pass through getHostState() and setHostState().
 */
#include "HostedPlugin.h"

#include "core/ExactlyEqual.h"

#include "core/ProductConstants.h"

namespace korvalith::host
{
namespace
{
    // Both names follow the XML layout of the framework's VST3 hosting: one root element with a
    // child for each stored state. With another child name, getComponentState() would find nothing
    // and return an empty block.
    constexpr const char* componentStateTag = "IComponent";
    constexpr const char* hostStateTag = "VST3PluginState";

    juce::AudioChannelSet getInputSet (ChannelLayout layout)
    {
        return layout == ChannelLayout::stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    }

    // Only the mono layout has a mono output, so mono-stereo pairs this stereo set with the mono
    // set from getInputSet(). The channel counts below must agree with these sets, because the
    // renderer copies by them.
    juce::AudioChannelSet getOutputSet (ChannelLayout layout)
    {
        return layout == ChannelLayout::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    // Ignores case but not surrounding white space, so the caller trims first. On false,
    // `normalised` keeps its old value.
    bool parseSwitch (const juce::String& text, float& normalised)
    {
        const auto lower = text.toLowerCase();

        if (lower == "on" || lower == "true" || lower == "yes" || lower == "1")
        {
            normalised = 1.0f;
            return true;
        }

        if (lower == "off" || lower == "false" || lower == "no" || lower == "0")
        {
            normalised = 0.0f;
            return true;
        }

        return false;
    }

    // Both tests are needed: a parameter that the host sees as continuous is handled as a number,
    // whatever its step count.
    bool isSwitch (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.isDiscrete() && parameter.getNumSteps() == 2;
    }
} // namespace

//==============================================================================
int getNumInputChannels (ChannelLayout layout) noexcept
{
    return layout == ChannelLayout::stereo ? 2 : 1;
}

int getNumOutputChannels (ChannelLayout layout) noexcept
{
    return layout == ChannelLayout::mono ? 1 : 2;
}

juce::String getLayoutName (ChannelLayout layout)
{
    switch (layout)
    {
        case ChannelLayout::mono:
            return "mono";
        case ChannelLayout::monoToStereo:
            return "mono-stereo";
        case ChannelLayout::stereo:
            return "stereo";
    }

    // Reached only by a value outside the enumeration.
    return {};
}

bool parseLayoutName (const juce::String& text, ChannelLayout& layout)
{
    // Comparing with getLayoutName() keeps reading and writing of names in step. The match is
    // exact, so "Mono" is refused, and `layout` is untouched on failure.
    for (auto candidate : { ChannelLayout::mono, ChannelLayout::monoToStereo, ChannelLayout::stereo })
    {
        if (text == getLayoutName (candidate))
        {
            layout = candidate;
            return true;
        }
    }

    return false;
}

juce::String getHostedParameterID (const juce::String& parameterID)
{
    // The framework's VST3 wrapper derives each parameter's VST3 ID from the hash of its
    // identifier and, by default, keeps it positive for hosts that dislike negative IDs.
    auto hash = static_cast<juce::uint32> (parameterID.hashCode());
    // Clears the top bit only: a hash of -1 (0xffffffff) becomes 0x7fffffff and is written as
    // "2147483647".
    hash &= 0x7fffffffu;
    return juce::String (hash);
}

juce::StringArray getPluginParameterIDs()
{
    return { kParameter_PatternNumber, kParameter_SequencerRateN, kParameter_SequencerRateD, kParameter_SequencerSwing, kParameter_GateTime, kParameter_GateTie, kParameter_GateLag, kParameter_GateIntensity };
}

bool parseNumber (const juce::String& text, double& value)
{
    if (text.isEmpty())
        return false;

    auto start = text.getCharPointer();
    auto position = start;
    // Moves `position` past the characters it read. `value` is overwritten even when the text is
    // then refused.
    value = juce::CharacterFunctions::readDoubleValue (position);

    // The text must be used up to its end, so "50x" fails at the "x"; the last test turns away
    // infinities and NaN.
    return position != start && position.isEmpty() && std::isfinite (value);
}

double getLeadingNumber (const juce::String& text)
{
    auto position = text.trimStart().getCharPointer();
    return juce::CharacterFunctions::readDoubleValue (position);
}

//==============================================================================
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle,
                                                  double sampleRate,
                                                  int maximumBlockSize,
                                                  ChannelLayout layout,
                                                  juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = bundle.getFullPathName() + " is not a VST3 plug-in bundle that can be loaded";
        return nullptr;
    }

    juce::String instanceError;
    // The layout is requested only after creation, since it is the instance that accepts or
    // refuses it. On each early return below, the local pointer destroys the instance.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, maximumBlockSize, instanceError);

    if (instance == nullptr)
    {
        error = "cannot create the plug-in from " + bundle.getFullPathName()
            + (instanceError.isNotEmpty() ? ": " + instanceError : juce::String());
        return nullptr;
    }

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (getInputSet (layout));
    buses.outputBuses.add (getOutputSet (layout));

    if (! instance->setBusesLayout (buses))
    {
        error = "the plug-in does not accept the " + getLayoutName (layout) + " layout";
        return nullptr;
    }

    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin());
    hosted->instance = std::move (instance);
    hosted->layout = layout;
    hosted->sampleRate = sampleRate;
    hosted->maximumBlockSize = maximumBlockSize;

    // The instance keeps a plain pointer to a member of the heap object, which stays valid when
    // the returned unique_ptr is moved.
    hosted->instance->setPlayHead (&hosted->playHead);
    // Set before prepareToPlay() so that the plug-in is already prepared for offline processing.
    hosted->instance->setNonRealtime (true);
    hosted->instance->prepareToPlay (sampleRate, maximumBlockSize);
    return hosted;
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
    {
        instance->releaseResources();
        // `playHead` is declared after `instance` and so is destroyed before it; without this the
        // instance would briefly hold a dangling pointer.
        instance->setPlayHead (nullptr);
    }
}

//==============================================================================
juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& parameterID) const
{
    // An empty identifier would still hash to some ID, so it is refused before the search.
    if (parameterID.isEmpty())
        return nullptr;

    const auto hostedID = getHostedParameterID (parameterID);

    for (auto* parameter : instance->getParameters())
        if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withID->getParameterID() == hostedID)
                return parameter;

    return nullptr;
}

// The value is set only after every check has passed, so a refused text leaves the parameter as it
// was. Messages quote the text as given, while parsing uses the trimmed copy.
bool HostedPlugin::setParameterFromText (const juce::String& parameterID, const juce::String& text, juce::String& error)
{
    auto* parameter = findParameter (parameterID);

    if (parameter == nullptr)
    {
        error = "unknown parameter \"" + parameterID + "\" (the parameters are "
            + getPluginParameterIDs().joinIntoString (", ") + ")";
        return false;
    }

    const auto trimmed = text.trim();
    const auto name = parameter->getName (64);

    if (isSwitch (*parameter))
    {
        float normalised = 0.0f;

        if (! parseSwitch (trimmed, normalised))
        {
            error = "bad value \"" + text + "\" for " + parameterID + " (" + name + "): use on or off";
            return false;
        }

        parameter->setValue (normalised);
        return true;
    }

    // The value may carry the unit the parameter shows, as in "75 %" or "8ms".
    const auto lowestText = parameter->getText (0.0f, 64);
    const auto highestText = parameter->getText (1.0f, 64);
    auto number = trimmed;
    // Stripping the number from the lowest text leaves the unit: "0.0 %" gives "%". An input of
    // "75 %" then loses that one character and the space before it, leaving "75". An input without
    // the unit passes unchanged.
    const auto unit = lowestText.trimStart().trimCharactersAtStart ("+-0123456789.eE").trim();

    if (unit.isNotEmpty() && number.endsWith (unit))
        number = number.dropLastCharacters (unit.length()).trimEnd();

    double value = 0.0;

    if (! parseNumber (number, value))
    {
        error = "bad value \"" + text + "\" for " + parameterID + " (" + name + "): not a number";
        return false;
    }

    // The framework reports integer parameters to VST3 hosts as continuous ones; their texts
    // show them: plain whole numbers without a unit.
    const auto takesWholeNumbers = parameter->isDiscrete()
        || (unit.isEmpty() && ! lowestText.containsChar ('.') && ! highestText.containsChar ('.'));

    // 2.0 equals its floor and passes, while 2.5 has the floor 2 and is refused.
    if (takesWholeNumbers && ! korvalith::exactlyEqual (value, std::floor (value)))
    {
        error = "bad value \"" + text + "\" for " + parameterID + " (" + name + "): takes whole numbers only";
        return false;
    }

    const auto lowest = getLeadingNumber (lowestText);
    const auto highest = getLeadingNumber (highestText);

    // The limits come from the displayed texts, so the comparison is in the parameter's own units
    // and both ends are allowed: with "0.0 %" and "100.0 %", 100 passes and 100.5 does not.
    if (value < lowest || value > highest)
    {
        error = "bad value \"" + text + "\" for " + parameterID + " (" + name + "): outside "
            + lowestText + " to " + highestText;
        return false;
    }

    // The parameter converts the number itself, which respects whatever scaling it has between
    // text and normalised value. The limit keeps the result within 0 to 1.
    parameter->setValue (juce::jlimit (0.0f, 1.0f, parameter->getValueForText (number)));
    return true;
}

bool HostedPlugin::setNormalisedValue (const juce::String& parameterID, float normalised)
{
    if (auto* parameter = findParameter (parameterID))
    {
        // Out-of-range values are clamped, not refused: 1.5 is set as 1. False means only that the
        // identifier is unknown.
        parameter->setValue (juce::jlimit (0.0f, 1.0f, normalised));
        return true;
    }

    return false;
}

void HostedPlugin::setBypassed (bool shouldBeBypassed)
{
    // Without a bypass parameter this does nothing, and isBypassed() goes on returning false.
    if (auto* bypass = instance->getBypassParameter())
        bypass->setValue (shouldBeBypassed ? 1.0f : 0.0f);
}

bool HostedPlugin::isBypassed() const
{
    if (auto* bypass = instance->getBypassParameter())
        return bypass->getValue() >= 0.5f;

    return false;
}

//==============================================================================
juce::MemoryBlock HostedPlugin::getComponentState()
{
    const auto hostState = getHostState();

    // State that is not the expected XML, has no component child or does not decode ends in the
    // empty block below.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* component = xml->getChildByName (componentStateTag))
        {
            juce::MemoryBlock state;

            if (state.fromBase64Encoding (component->getAllSubText()))
                return state;
        }
    }

    return {};
}

void HostedPlugin::setComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement hostState (hostStateTag);
    // MemoryBlock's base64 is the framework's own form, not the standard one, so it must be paired
    // with fromBase64Encoding(). Only the component's element is written; no separate controller
    // state goes along.
    hostState.createNewChildElement (componentStateTag)->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    setHostState (wrapped);
}

juce::MemoryBlock HostedPlugin::getHostState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

void HostedPlugin::setHostState (const juce::MemoryBlock& hostState)
{
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
}

//==============================================================================
void HostedPlugin::process (juce::AudioBuffer<float>& buffer, const FixedPlayHead& position)
{
    // Checked in debug builds only, so the caller has to keep to the prepared block size.
    jassert (buffer.getNumSamples() <= maximumBlockSize);

    // The values are copied into the play head the instance already points to, so the caller's
    // object need not outlive the call.
    playHead.hasPosition = position.hasPosition;
    playHead.position = position.position;
    // The plug-in may leave its own MIDI output in this buffer, which would otherwise be fed back
    // as input to the next block.
    midi.clear();
    instance->processBlock (buffer, midi);
}
} // namespace korvalith::host
