#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

/** A minimal LV2 host on lilv: loads one bundle, instantiates its plug-in with the features an
    LV2 host gives (URID map, options, bounded block length), runs it without a transport and
    saves and restores state through the plug-in's state interface.
*/
class Lv2TestHost
{
public:
    Lv2TestHost (const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2TestHost();

    LilvWorld* getWorld() const noexcept { return world; }
    const LilvPlugin* getPlugin() const noexcept { return plugin; }

    /** Maps a URI to its URID, as the host's map feature does. */
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    /** One stored property of a plug-in's state. */
    struct StateValue
    {
        std::vector<char> data;
        LV2_URID type = 0;
        uint32_t flags = 0;
    };
    using State = std::map<LV2_URID, StateValue>;

    class Instance
    {
    public:
        Instance (Lv2TestHost& host, double sampleRate, int maximumBlockSize);
        ~Instance();

        bool isValid() const noexcept { return instance != nullptr; }

        /** Runs one block; the inputs are left and right, the outputs are written. */
        void process (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples);

        /** A transport position as a host sends it in a time:Position object, with the
            properties and atom types Ardour uses (it sends no time:beat unless `beat` is set).
        */
        struct Position
        {
            int64_t frame = 0;
            float speed = 1.0f;
            int64_t bar = 0; // counted from 0
            float barBeat = 0.0f;
            int32_t beatUnit = 4;
            float beatsPerBar = 4.0f;
            float beatsPerMinute = 120.0f;
            double beat = -1.0;     // time:beat, in beats of beatUnit notes; left out when negative
            int64_t eventFrame = 0; // where in the cycle the event stands
        };

        /** Runs one block with a time:Position event (at its eventFrame). */
        void process (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples, const Position& position);

        /** A parameter's new value as a host's automation sends it: a patch:Set of the
            parameter's URID (see map()) at a frame of the cycle.
        */
        struct ParameterChange
        {
            LV2_URID parameter = 0;
            float value = 0.0f;
            int64_t frame = 0;
        };

        /** Runs one block with a time:Position event (at frame 0) and parameter changes after it,
            in the order of their frames.
        */
        void process (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples, const Position& position, const std::vector<ParameterChange>& changes);

        /** Called right before (true) and after (false) the plug-in's run(), on the thread that
            processes, with nothing of the host's own work between: what a real-time check counts.
        */
        void (*aroundPluginRun) (bool entering) = nullptr;

        State saveState();
        bool restoreState (const State& state);

        /** Every parameter value the plug-in has reported on its output since the last
            takeReports(), by parameter URI (a later report of a parameter replaces an earlier).
        */
        std::map<std::string, float> takeReportedValues();

        /** How many state-changed messages the plug-in has sent since the last call. */
        int takeStateChangedMessages();

    private:
        void resetAtomPorts();
        void readOutputEvents();
        void run (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples, const Position* position, const std::vector<ParameterChange>& changes = {});

        Lv2TestHost& host;
        LilvInstance* instance = nullptr;
        int maximumBlockSize;
        std::vector<uint32_t> audioInputs, audioOutputs, atomInputs, atomOutputs;
        std::vector<std::vector<float>> inputBuffers, outputBuffers;
        std::vector<std::vector<uint64_t>> atomBuffers;
        std::vector<float> controlValues;
        std::map<std::string, float> reportedValues;
        int stateChangedMessages = 0;
    };

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeatureData { this, mapCallback };
    LV2_URID_Unmap unmapFeatureData { this, unmapCallback };

    friend class Instance;
};
