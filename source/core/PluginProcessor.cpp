/*
 * Connects the host to the gate sequencer engine and keeps the parameters, pattern bank, presets
 * and undo history that the engine and editor share. The constructor adds the parameters, then
 * caches pointers to their atomic values, which each audio block reads afresh and passes to the
 * engine with the host transport and the live pattern bank. Saving, loading and undo go through
 * the preset manager, which works on the same parameters and bank. Edits are announced to the host
 * afterwards, with extra value reports and gesture handling for LV2.
 */
#include "PluginProcessor.h"

#include "ParameterSet.h"
#include "editor/PluginEditor.h"
#include "persistence/StateDocument.h"

// Members are built in the order the class declares them, so presetManager exists before history
// captures this. engine and restoringEdit are built after history, so its callbacks must not run
// until construction is over.
KorvalithTemplateAudioProcessor::KorvalithTemplateAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr),
    presetManager (parameters),
    preferenceManager (korvalith::kManufacturer, korvalith::kProductName),
    history ({ [this]
               { return korvalith::takeEditSnapshot (presetManager); },
               [this] (const korvalith::EditSnapshot& snapshot, korvalith::EditScope scope)
               { restoreEdit (snapshot, scope); },
               [this] (korvalith::EditScope scope)
               { tellHostOfEdit (scope); } })
{
    // Must come before the lookups and the listener loop below: getRawParameterValue gives null
    // for an identifier not yet added, and getParameters() would have nothing to visit.
    korvalith::addPluginParameters (parameters);
    // The bank is a fixed-size member array, so this pointer to its first element stays valid as
    // long as the processor lives.
    presetManager.bank = &patternBank[0];
    korvalith::fillWithStartValues (patternBank);
    engine.setSliceLevels (&sliceLevels);

    // These atomics belong to the value tree state. Caching them spares the audio thread a lookup
    // by string on every block; readParameters dereferences them unchecked, so every identifier
    // here has to match an added parameter.
    raw.patternNumber = parameters.getRawParameterValue (korvalith::kParameter_PatternNumber);
    raw.rateNumerator = parameters.getRawParameterValue (korvalith::kParameter_SequencerRateN);
    raw.rateDenominator = parameters.getRawParameterValue (korvalith::kParameter_SequencerRateD);
    raw.swing = parameters.getRawParameterValue (korvalith::kParameter_SequencerSwing);
    raw.gateTime = parameters.getRawParameterValue (korvalith::kParameter_GateTime);
    raw.gateTie = parameters.getRawParameterValue (korvalith::kParameter_GateTie);
    raw.gateLag = parameters.getRawParameterValue (korvalith::kParameter_GateLag);
    raw.gateIntensity = parameters.getRawParameterValue (korvalith::kParameter_GateIntensity);

    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

KorvalithTemplateAudioProcessor::~KorvalithTemplateAudioProcessor()
{
    // The base class owns the parameters and outlives this class's members, so the listener has to
    // go before this object stops being a valid one.
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

//==============================================================================
const juce::String KorvalithTemplateAudioProcessor::getName() const
{
    return korvalith::kProductName;
}

void KorvalithTemplateAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    engine.prepare (sampleRate, maximumBlockSize);

    // The LV2 wrapper prepares its instance while instantiating it, once it listens to the
    // parameters: the host learns every value from the start.
    reportParameterValuesToLv2Host();
}

void KorvalithTemplateAudioProcessor::releaseResources()
{
}

void KorvalithTemplateAudioProcessor::reset()
{
    engine.requestReset();
}

korvalith::EngineParameters KorvalithTemplateAudioProcessor::readParameters() const noexcept
{
    // The eight loads are separate, so automation arriving between two of them can give a mix of
    // old and new values. The values are in the parameters' own units: swing arrives as a
    // percentage such as 50, not as a 0..1 position.
    korvalith::EngineParameters values;
    values.patternNumber = raw.patternNumber->load();
    values.rateNumerator = raw.rateNumerator->load();
    values.rateDenominator = raw.rateDenominator->load();
    values.swing = raw.swing->load();
    values.gateTime = raw.gateTime->load();
    values.gateTie = raw.gateTie->load();
    values.gateLag = raw.gateLag->load();
    values.gateIntensity = raw.gateIntensity->load();
    return values;
}

korvalith::TransportSnapshot KorvalithTemplateAudioProcessor::readTransport() const
{
    korvalith::TransportSnapshot transport;

    // The play head may be null, and its position and each field in it are optional. A has flag is
    // set only together with its value, so the engine can tell a missing tempo from a real one.
    // JUCE allows this query only during processBlock.
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto ppq = position->getPpqPosition())
            {
                transport.hasPpq = true;
                transport.ppq = *ppq;
            }

            if (const auto bpm = position->getBpm())
            {
                transport.hasBpm = true;
                transport.bpm = *bpm;
            }

            if (const auto time = position->getTimeInSamples())
            {
                transport.hasTimeInSamples = true;
                transport.timeInSamples = *time;
            }

            transport.isPlaying = position->getIsPlaying();
        }
    }

    return transport;
}

void KorvalithTemplateAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto transport = readTransport();
    // Relaxed order is enough, since no other data is published through this flag.
    transportPlaying.store (transport.isPlaying, std::memory_order_relaxed);

    // The bank's atomics cannot be copied as an array, so the engine is given the live bank, and
    // an edit may change single elements while the block runs.
    engine.process (buffer,
                    getTotalNumInputChannels(),
                    getTotalNumOutputChannels(),
                    transport,
                    readParameters(),
                    patternBank,
                    hostTempo,
                    currentStep);
}

//==============================================================================
bool KorvalithTemplateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Stereo to mono is refused, as is a disabled bus on either side. With mono to stereo the
    // engine is told of one input and two outputs.
    return (input == mono && output == mono)
        || (input == mono && output == stereo)
        || (input == stereo && output == stereo);
}

bool KorvalithTemplateAudioProcessor::acceptsMidi() const { return false; }
bool KorvalithTemplateAudioProcessor::producesMidi() const { return false; }
bool KorvalithTemplateAudioProcessor::isMidiEffect() const { return false; }
double KorvalithTemplateAudioProcessor::getTailLengthSeconds() const { return 300.0; }

bool KorvalithTemplateAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* KorvalithTemplateAudioProcessor::createEditor()
{
    return new KorvalithTemplateAudioProcessorEditor (*this);
}

//==============================================================================
int KorvalithTemplateAudioProcessor::getNumPrograms() { return 1; }
int KorvalithTemplateAudioProcessor::getCurrentProgram() { return 0; }

void KorvalithTemplateAudioProcessor::setCurrentProgram (int)
{
    // The one program changes nothing, but an LV2 host that loads it expects the values.
    reportParameterValuesToLv2Host();
}

const juce::String KorvalithTemplateAudioProcessor::getProgramName (int index)
{
    // The VST3 wrapper exposes a one-program list, and hosts and validators expect that
    // program to carry a name.
    return index == 0 ? juce::String ("Default") : juce::String();
}

void KorvalithTemplateAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void KorvalithTemplateAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    korvalith::writeStateDocument (presetManager, destData);
}

void KorvalithTemplateAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host call: the host is never told of this change as an edit, only shown the values.
    lastStateWasRead = korvalith::readStateDocument (data, sizeInBytes, presetManager, history);
    // Also runs after a failed read, when it sends the values the instance has kept.
    reportParameterValuesToLv2Host();
}

//==============================================================================
void KorvalithTemplateAudioProcessor::restoreEdit (const korvalith::EditSnapshot& snapshot, korvalith::EditScope scope)
{
    // Stays true until this function returns, even on an early exit, so gestures ended by the
    // restore are skipped in parameterGestureChanged.
    const juce::ScopedValueSetter<bool> restoring (restoringEdit, true);
    korvalith::restoreEditSnapshot (presetManager, snapshot, scope);
}

void KorvalithTemplateAudioProcessor::tellHostOfEdit (korvalith::EditScope scope)
{
    // An edit of patterns alone leaves the parameter values as they were, so only the state change
    // is announced.
    if (scope == korvalith::EditScope::patternsAndParameters)
        reportParameterValuesToLv2Host();

    // The VST3 wrapper turns this into the component handler's setDirty, the LV2 wrapper into
    // a state-changed message.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void KorvalithTemplateAudioProcessor::reportParameterValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    // Sends the current normalised value without changing it. This object is a listener too, but
    // its parameterValueChanged is empty, so the call cannot loop back.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void KorvalithTemplateAudioProcessor::parameterValueChanged (int, float) {}

// The thread test comes before restoringEdit, so that plain bool is read on the message thread
// only.
void KorvalithTemplateAudioProcessor::parameterGestureChanged (int, bool gestureIsStarting)
{
    // LV2 hosts may keep a session clean after a parameter change made on the plug-in's side,
    // so the end of an editor gesture also counts as an edit of the state there. The host's own
    // changes open no gestures; gestures end on the message thread.
    if (gestureIsStarting || wrapperType != wrapperType_LV2 || ! juce::MessageManager::existsAndIsCurrentThread() || restoringEdit)
        return;

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvalithTemplateAudioProcessor();
}
