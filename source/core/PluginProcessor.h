#pragma once

#include "GateSequencerEngine.h"
#include "PatternBank.h"
#include "ProductConstants.h"
#include "SliceLevels.h"
#include "persistence/EditHistory.h"
#include "persistence/PreferenceManager.h"
#include "persistence/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The CLAP edition's wrapper asks the processor what a CLAP host needs beyond the framework's
// interface (whether a state was read).
#if TERVIX_CLAP_EXTENSIONS
#include <clap-juce-extensions/clap-juce-extensions.h>
#endif

/** The Tervix v3 processor: parameters, pattern bank, presets, preferences and the gate
    sequencer that runs on the audio thread.
*/
class KorvalithTemplateAudioProcessor : public juce::AudioProcessor,
#if TERVIX_CLAP_EXTENSIONS
                                        public clap_juce_extensions::clap_juce_audio_processor_capabilities,
#endif
                                        private juce::AudioProcessorParameter::Listener
{
public:
    KorvalithTemplateAudioProcessor();
    ~KorvalithTemplateAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Whether the last setStateInformation could read its data (the instance is unchanged
        when it could not).
    */
    bool lastStateInformationWasRead() const noexcept
#if defined(CLAP_JUCE_EXTENSIONS_HAS_STATE_LOAD_RESULT)
        override
#endif
    {
        return lastStateWasRead;
    }

    //==============================================================================
    /** Tempo used by the last audio block, in beats per minute. */
    std::atomic<float> hostTempo { 120.0f };

    /** Step played at the first sample of the last audio block (the editor's playhead). */
    std::atomic<int> currentStep { 0 };

    /** Whether the host's transport played in the last audio block (otherwise the steps run on
        their own clock). */
    std::atomic<bool> transportPlaying { false };

    /** The levels of the audio per slice of each step, for an editor that shows them. */
    korvalith::SliceLevels sliceLevels;

    /** All eight patterns. */
    korvalith::PatternBank patternBank;

    /** The eight host parameters. */
    juce::AudioProcessorValueTreeState parameters;

    korvalith::PresetManager presetManager;
    korvalith::PreferenceManager preferenceManager;

    /** The undo history of the edits made in the editor; it outlives every editor. */
    korvalith::EditHistory history;

private:
    /** Tells the host of an edit made outside a host call, once: an edit in the editor, its undo
        or its redo. Never called from within a host call such as a state restore, where the
        host would be told of its own change.
    */
    void tellHostOfEdit (korvalith::EditScope scope);

    /** Puts back a state the edit history holds; the host is told afterwards, once. */
    void restoreEdit (const korvalith::EditSnapshot& snapshot, korvalith::EditScope scope);

    /** In the LV2 edition, reports every parameter's value to the host as if it had just
        changed: the LV2 wrapper sends a value only after a change it hears of.
    */
    void reportParameterValuesToLv2Host();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    korvalith::EngineParameters readParameters() const noexcept;
    korvalith::TransportSnapshot readTransport() const;

    struct RawParameters
    {
        std::atomic<float>* patternNumber = nullptr;
        std::atomic<float>* rateNumerator = nullptr;
        std::atomic<float>* rateDenominator = nullptr;
        std::atomic<float>* swing = nullptr;
        std::atomic<float>* gateTime = nullptr;
        std::atomic<float>* gateTie = nullptr;
        std::atomic<float>* gateLag = nullptr;
        std::atomic<float>* gateIntensity = nullptr;
    };

    RawParameters raw;
    bool lastStateWasRead = true;
    korvalith::GateSequencerEngine engine;

    // While an undo or redo puts parameters back, the ends of their gestures are not edits of
    // their own for the LV2 host: the undo tells it once.
    bool restoringEdit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalithTemplateAudioProcessor)
};
