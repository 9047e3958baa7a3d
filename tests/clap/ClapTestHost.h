#pragma once

// A small CLAP host of the tests' own, on the CLAP interface's C headers only: it loads a module,
// creates the plug-in, activates it, processes blocks with a transport and parameter events,
// saves and loads state, opens the GUI in a window it is given, and records what the plug-in
// asks of it (state marked dirty, parameter rescans, callbacks, timers and file descriptors).
// Everything but process() runs on the thread that made the instance, the host's main thread.

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvalith::test
{
/** A CLAP module loaded with dlopen and initialised through its entry; unloaded when destroyed. */
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    bool isValid() const noexcept { return factory != nullptr; }
    const std::string& getError() const noexcept { return error; }
    const clap_plugin_entry* getEntry() const noexcept { return entry; }
    const clap_plugin_factory* getFactory() const noexcept { return factory; }

private:
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    std::string error;
};

/** The transport of one block, as the host's timeline has it. CLAP's two timelines are each
    optional: a host may send the position in beats, in seconds, or both. Each is sent as CLAP
    has it, on its fixed-point grid (the grid point nearest to the host's position).
*/
struct ClapTransport
{
    enum class Timelines
    {
        beatsAndSeconds,
        beatsOnly,
        secondsOnly
    };

    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    std::int64_t timeInSamples = 0;
    double sampleRate = 48000.0;
    Timelines timelines = Timelines::beatsAndSeconds;
};

/** A parameter value event at a sample offset of its block. */
struct ClapParameterEvent
{
    std::uint32_t time = 0;
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
};

/** An event the plug-in sent the host: a parameter's value, or a gesture's start or end. */
struct ClapOutputEvent
{
    std::uint16_t type = 0;
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
};

/** One plug-in instance of a module, with the host side the plug-in sees. */
class ClapInstance
{
public:
    /** Creates the module's first plug-in (or the one with the given ID) and initialises it. */
    explicit ClapInstance (ClapModule& module, const std::string& pluginId = {});
    ~ClapInstance();

    ClapInstance (const ClapInstance&) = delete;
    ClapInstance& operator= (const ClapInstance&) = delete;

    bool isValid() const noexcept { return plugin != nullptr; }
    const clap_plugin* getPlugin() const noexcept { return plugin; }
    const void* getExtension (const char* id) const;

    /** Activates and starts processing; blocks then hold at most maximumFrames samples. */
    bool activate (double sampleRate, std::uint32_t maximumFrames);
    void deactivate();

    //==========================================================================
    struct Parameter
    {
        clap_id id = CLAP_INVALID_ID;
        std::string name;
        double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
        clap_param_info_flags flags = 0;
    };

    std::vector<Parameter> getParameters() const;
    /** The ID of the parameter with the given name; CLAP_INVALID_ID when there is none. */
    clap_id findParameter (const std::string& name) const;
    bool getParameterValue (clap_id id, double& value) const;
    bool textToValue (clap_id id, const std::string& text, double& value) const;
    std::string valueToText (clap_id id, double value) const;

    //==========================================================================
    /** Processes one block: the plug-in's channels in place (ins are copied into outs' buffers
        first when `inPlace`), the transport (none when null) and the events, sorted by time.
        Returns the plug-in's status, or CLAP_PROCESS_ERROR when it is not processing.
    */
    clap_process_status process (const std::vector<const float*>& inputs,
                                 const std::vector<float*>& outputs,
                                 std::uint32_t numFrames,
                                 const ClapTransport* transport,
                                 const std::vector<ClapParameterEvent>& events = {});

    /** Gives the plug-in parameter events while it is not processing (params' flush). */
    void flushParameters (const std::vector<ClapParameterEvent>& events);

    //==========================================================================
    bool saveState (std::vector<std::uint8_t>& data) const;
    /** Loads a state; `chunkSize` limits each read the plug-in makes, as a streaming host does. */
    bool loadState (const std::vector<std::uint8_t>& data, std::size_t chunkSize = 0x7fffffff) const;

    //==========================================================================
    /** Creates the GUI for X11 embedding, sets its parent window and shows it. */
    bool openGui (unsigned long parentWindow, std::uint32_t& width, std::uint32_t& height);
    void closeGui();

    /** Runs what the plug-in asked the main thread for: a requested callback, due timers and
        file descriptors with something to read, for about the given time.
    */
    void runMainThread (int milliseconds);

    //==========================================================================
    /** What the plug-in told the host. */
    struct Requests
    {
        int markDirty = 0;
        int paramsRescan = 0;
        clap_param_rescan_flags paramsRescanFlags = 0; ///< every rescan's flags, together
        int paramsFlush = 0;
        int restart = 0;
        int guiResize = 0;
        int guiClosed = 0;
        std::vector<std::string> log;
    };

    Requests requests;

    /** What the plug-in sent through the output events of process() and of params' flush,
        in order; at most `maximumOutputEvents` are kept (none is allocated while processing).
    */
    std::vector<ClapOutputEvent> outputEvents;
    static constexpr std::size_t maximumOutputEvents = 1 << 16;

    /** The output events of a type (CLAP_EVENT_PARAM_VALUE, say), of one parameter or of all. */
    std::size_t countOutputEvents (std::uint16_t type, clap_id id = CLAP_INVALID_ID) const;

    /** Called on the audio thread right before (true) and after (false) the plug-in's process,
        with nothing of the host's own work between: what a real-time check counts.
    */
    void (*aroundPluginProcess) (bool entering) = nullptr;

private:
    static const void* getHostExtension (const clap_host* host, const char* id);
    static ClapInstance& of (const clap_host* host);
    clap_output_events makeOutputEvents();

    clap_host host {};
    const clap_plugin* plugin = nullptr;
    bool active = false;
    bool processing = false;
    bool guiCreated = false;
    std::atomic<bool> callbackRequested { false }; // asked for on any thread
    double activeSampleRate = 0.0;
    std::int64_t steadyTime = 0;

    struct Timer
    {
        std::uint32_t period = 0;
        double due = 0.0;
    };

    std::map<clap_id, Timer> timers;
    clap_id nextTimerId = 1;
    std::map<int, clap_posix_fd_flags_t> fds;

    friend struct ClapHostCallbacks;
};
} // namespace korvalith::test
