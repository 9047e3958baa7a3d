/*
 * Plays the host's half of the CLAP interface over C function pointers, so a test can drive a
 * plug-in without a real host. A ClapModule must outlive the instances made from it, because their
 * calls run code inside the loaded library. The plug-in's calls back arrive at captureless
 * lambdas, which find their ClapInstance through host_data and either record the request or store
 * a timer or descriptor. Those stored requests do nothing until runMainThread works through them.
 * Audio blocks go through process(), which needs a successful activate() first, and a thread-local
 * flag marks the stretches where the calling thread counts as the audio thread.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <thread>

namespace korvalith::test
{
namespace
{
    // Uses the steady clock, so a change of the system time can't make timers fire early or stall
    // runMainThread.
    double nowInMilliseconds()
    {
        using namespace std::chrono;
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    }

    // One flag per thread: while one thread is inside process(), another still reads false and
    // answers the plug-in's thread check as the main thread.
    thread_local bool onAudioThread = false;

    /** An event list over parameter events, in time order. */
    struct InputEvents
    {
        // The list's callbacks reach the events through a pointer to this object, so it must stay
        // where it was built, and alive, until the plug-in's call returns.
        explicit InputEvents (const std::vector<ClapParameterEvent>& source)
        {
            for (const auto& e : source)
            {
                // Value initialisation zeroes the fields not set below, the header's flags and the
                // event's padding fields included.
                clap_event_param_value event {};
                event.header.size = sizeof (event);
                event.header.time = e.time;
                event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
                event.header.type = CLAP_EVENT_PARAM_VALUE;
                event.param_id = e.id;
                // With no cookie the plug-in has to find the parameter by its ID.
                event.cookie = nullptr;
                // In CLAP, -1 is the wildcard for note, port, channel and key, so the value
                // addresses the parameter as a whole and not a single voice.
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = e.value;
                events.push_back (event);
            }

            // CLAP wants events in time order. The stable sort keeps the caller's order among
            // equal times: events at 64, 0, 64 become 0, first 64, second 64, so the later of two
            // values for one sample still wins.
            std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
                              { return a.header.time < b.header.time; });
            list.ctx = this;
            list.size = [] (const clap_input_events* self)
            { return (std::uint32_t) static_cast<InputEvents*> (self->ctx)->events.size(); };
            list.get = [] (const clap_input_events* self, std::uint32_t index) -> const clap_event_header_t*
            {
                auto& all = static_cast<InputEvents*> (self->ctx)->events;
                // An index past the end gives null instead of reading beyond the vector.
                return index < all.size() ? &all[index].header : nullptr;
            };
        }

        std::vector<clap_event_param_value> events;
        clap_input_events list {};
    };

    /** The time of a sample in the timeline's fixed-point units: the nearest point of the grid. */
    clap_sectime secondsTimeFor (std::int64_t sample, double sampleRate)
    {
        // The rate is rounded to whole hertz and is the divisor below, so it must round to at
        // least 1. The 128-bit type is needed because the factor is 2^31: the product would leave
        // 64 bits from 2^32 samples on, about a day at 48 kHz.
        const auto rate = (__int128) std::llround (sampleRate);
        const auto scaled = (__int128) sample * (__int128) CLAP_SECTIME_FACTOR;
        // Integer division truncates towards zero, so half the rate is added away from zero first
        // to get the nearest point. Sample 1 at 48000 is 44739.24 units and gives 44739; sample -1
        // gives -44739.
        const auto rounded = (scaled >= 0 ? scaled + rate / 2 : scaled - rate / 2) / rate;
        return (clap_sectime) rounded;
    }

    clap_beattime beatTimeFor (double ppq)
    {
        // The factor is 2^31, so a position of 0.5 quarter notes becomes 1073741824.
        return (clap_beattime) std::llround (ppq * (double) CLAP_BEATTIME_FACTOR);
    }
} // namespace

//==============================================================================
ClapModule::ClapModule (const std::string& path)
{
    // RTLD_NOW resolves the module's functions at once, so a missing one fails here with a message
    // and not in the middle of a test. RTLD_LOCAL keeps its symbols from satisfying those of
    // libraries loaded later.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        // Read once into a variable, because dlerror clears its message when called. It may also
        // be null, which a std::string can't be built from.
        const auto* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "");
        return;
    }

    entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));

    if (entry == nullptr)
    {
        // The handle stays set on this and the later failures, so the destructor still closes the
        // library.
        error = "no clap_entry in " + path;
        return;
    }

    if (! entry->init (path.c_str()))
    {
        error = "the entry's init failed";
        // Cleared so that the destructor doesn't call deinit on an entry whose init failed.
        entry = nullptr;
        return;
    }

    factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (factory == nullptr)
        error = "no plug-in factory";
}

// The entry's deinit is code inside the library, so it has to run before dlclose unmaps it.
ClapModule::~ClapModule()
{
    if (entry != nullptr)
        entry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
struct ClapHostCallbacks
{
    // The static tables in this struct are shared by the instances and live until exit, so a
    // plug-in may keep the pointer. The host argument tells which instance a call belongs to.
    static const clap_host_state* state()
    {
        static const clap_host_state extension { [] (const clap_host* h)
                                                 { ++ClapInstance::of (h).requests.markDirty; } };
        return &extension;
    }

    static const clap_host_params* params()
    {
        static const clap_host_params extension {
            [] (const clap_host* h, clap_param_rescan_flags flags)
            {
            auto& requests = ClapInstance::of (h).requests;
            ++requests.paramsRescan;
            // Flags are gathered with OR over the rescans, so a test sees that a flag was raised
            // at some point, but not by which call.
            requests.paramsRescanFlags |= flags;
            },
            [] (const clap_host*, clap_id, clap_param_clear_flags) {},
            [] (const clap_host* h)
            { ++ClapInstance::of (h).requests.paramsFlush; } };
        return &extension;
    }

    static const clap_host_thread_check* threadCheck()
    {
        // The first entry answers for the main thread, the second for the audio thread. They are
        // exact opposites, so a thread outside the marked audio calls is reported as the main
        // thread.
        static const clap_host_thread_check extension {
            [] (const clap_host*)
            { return ! onAudioThread; },
            [] (const clap_host*)
            { return onAudioThread; }
        };
        return &extension;
    }

    static const clap_host_timer_support* timerSupport()
    {
        static const clap_host_timer_support extension {
            [] (const clap_host* h, std::uint32_t period, clap_id* id)
            {
            auto& instance = ClapInstance::of (h);
            *id = instance.nextTimerId++;
            // The stored period is at least 1 ms, while the first due time uses the period as
            // asked. A period of 16 at time 1000 is due at 1016; a period of 0 is due on the next
            // pass and then repeats at 1 ms. IDs count up from 1 and aren't given out again after
            // a timer is removed.
            instance.timers[*id] = { std::max<std::uint32_t> (period, 1), nowInMilliseconds() + period };
            return true;
            },
            [] (const clap_host* h, clap_id id)
            { return ClapInstance::of (h).timers.erase (id) == 1; } };
        return &extension;
    }

    static const clap_host_posix_fd_support* fdSupport()
    {
        static const clap_host_posix_fd_support extension {
            [] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
            {
            // Registering a descriptor a second time replaces its flags.
            ClapInstance::of (h).fds[fd] = flags;
            return true;
            },
            [] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
            {
            auto& fds = ClapInstance::of (h).fds;
            // Looks up with find, because operator[] would register an unknown descriptor instead
            // of refusing it.
            const auto found = fds.find (fd);

            if (found == fds.end())
                return false;

            found->second = flags;
            return true;
        },
            [] (const clap_host* h, int fd)
        { return ClapInstance::of (h).fds.erase (fd) == 1; } };
        return &extension;
    }

    static const clap_host_gui* gui()
    {
        static const clap_host_gui extension {
            [] (const clap_host*) {},
            [] (const clap_host* h, std::uint32_t, std::uint32_t)
            {
            // The resize is counted and accepted, but no window is changed here; a test that needs
            // the new size has to apply it itself. Requests to show or hide are refused.
            ++ClapInstance::of (h).requests.guiResize;
            return true;
            },
            [] (const clap_host*)
            { return false; },
            [] (const clap_host*)
            { return false; },
            [] (const clap_host* h, bool)
            { ++ClapInstance::of (h).requests.guiClosed; } };
        return &extension;
    }

    static const clap_host_log* log()
    {
        // A message is stored behind its severity number, such as "2: text", and a null message is
        // stored as empty text.
        static const clap_host_log extension { [] (const clap_host* h, clap_log_severity severity, const char* message)
                                               { ClapInstance::of (h).requests.log.push_back (std::to_string (severity) + ": " + (message != nullptr ? message : "")); } };
        return &extension;
    }

    static const clap_host_latency* latency()
    {
        // The notice is accepted and dropped; offering the table lets a plug-in that looks for the
        // extension find it.
        static const clap_host_latency extension { [] (const clap_host*) {} };
        return &extension;
    }

    static const clap_host_tail* tail()
    {
        static const clap_host_tail extension { [] (const clap_host*) {} };
        return &extension;
    }
};

// Gives the plug-in a pointer to the table of the named extension, or null, CLAP's answer for an
// extension the host doesn't support.
const void* ClapInstance::getHostExtension (const clap_host*, const char* id)
{
    const std::pair<const char*, const void*> extensions[] = {
        { CLAP_EXT_STATE, ClapHostCallbacks::state() },
        { CLAP_EXT_PARAMS, ClapHostCallbacks::params() },
        { CLAP_EXT_THREAD_CHECK, ClapHostCallbacks::threadCheck() },
        { CLAP_EXT_TIMER_SUPPORT, ClapHostCallbacks::timerSupport() },
        { CLAP_EXT_POSIX_FD_SUPPORT, ClapHostCallbacks::fdSupport() },
        { CLAP_EXT_GUI, ClapHostCallbacks::gui() },
        { CLAP_EXT_LOG, ClapHostCallbacks::log() },
        { CLAP_EXT_LATENCY, ClapHostCallbacks::latency() },
        { CLAP_EXT_TAIL, ClapHostCallbacks::tail() },
    };

    // Names are compared by content, since the plug-in's copy of the string lies in another module
    // at another address.
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (name, id) == 0)
            return extension;

    return nullptr;
}

ClapInstance& ClapInstance::of (const clap_host* h)
{
    // Relies on host_data holding the instance's address, set before the plug-in is created. This
    // is also why an instance can't be copied or moved.
    return *static_cast<ClapInstance*> (h->host_data);
}

ClapInstance::ClapInstance (ClapModule& module, const std::string& pluginId)
{
    // Room for the maximum is taken up front, so that recording an event during process() doesn't
    // allocate on the audio thread.
    outputEvents.reserve (maximumOutputEvents);
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Tervix CLAP test host";
    host.vendor = "Korvalith";
    host.url = "";
    host.version = "1";
    host.get_extension = &ClapInstance::getHostExtension;
    host.request_restart = [] (const clap_host* h)
    { ++of (h).requests.restart; };
    host.request_process = [] (const clap_host*) {};
    // Only sets an atomic flag, since the request may come from another thread. Several requests
    // before the next pass of runMainThread lead to one call.
    host.request_callback = [] (const clap_host* h)
    { of (h).callbackRequested = true; };

    const auto* factory = module.getFactory();

    // Returning early leaves the plug-in pointer null, which isValid() reports.
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
        return;

    auto id = pluginId;

    if (id.empty())
        id = factory->get_plugin_descriptor (factory, 0)->id;

    // The plug-in gets the address of the host member and may call through it as early as its own
    // creation, so the fields above have to be filled in first.
    plugin = factory->create_plugin (factory, &host, id.c_str());

    if (plugin != nullptr && ! plugin->init (plugin))
    {
        // CLAP requires destroy even after a failed init. Clearing the pointer keeps the
        // destructor from destroying it again.
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

ClapInstance::~ClapInstance()
{
    if (plugin == nullptr)
        return;

    // The order matters: CLAP wants the plug-in deactivated before destroy, and the GUI needs a
    // living plug-in to be closed. Both calls do nothing when there is nothing to undo.
    closeGui();
    deactivate();
    plugin->destroy (plugin);
}

const void* ClapInstance::getExtension (const char* id) const
{
    // Without a plug-in this gives null, so the methods that test the extension for null also
    // cover an instance that failed to load.
    return plugin != nullptr ? plugin->get_extension (plugin, id) : nullptr;
}

bool ClapInstance::activate (double sampleRate, std::uint32_t maximumFrames)
{
    // Lets a test activate again with another rate or block size without stopping first, as CLAP
    // forbids activating an active plug-in.
    deactivate();

    if (plugin == nullptr || ! plugin->activate (plugin, sampleRate, 1, maximumFrames))
        return false;

    // Set before processing starts, so if start_processing refuses and this returns false,
    // deactivate() still undoes the activation.
    active = true;
    activeSampleRate = sampleRate;
    // CLAP calls start_processing on the audio thread, so the calling thread takes that role for
    // the length of the call.
    onAudioThread = true;
    processing = plugin->start_processing (plugin);
    onAudioThread = false;
    return processing;
}

void ClapInstance::deactivate()
{
    // Undoes activate() in reverse: processing stops under the audio role, then the plug-in is
    // deactivated as the main thread. The two flags make repeated calls harmless.
    if (processing)
    {
        onAudioThread = true;
        plugin->stop_processing (plugin);
        onAudioThread = false;
        processing = false;
    }

    if (active)
    {
        plugin->deactivate (plugin);
        active = false;
    }
}

//==============================================================================
std::vector<ClapInstance::Parameter> ClapInstance::getParameters() const
{
    std::vector<Parameter> result;
    const auto* params = static_cast<const clap_plugin_params*> (getExtension (CLAP_EXT_PARAMS));

    if (params == nullptr)
        return result;

    for (std::uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info info {};

        // A parameter whose info can't be read is left out, so the result may be shorter than the
        // plug-in's count and its positions may differ from the plug-in's indices.
        if (params->get_info (plugin, i, &info))
            result.push_back ({ info.id, info.name, info.min_value, info.max_value, info.default_value, info.flags });
    }

    return result;
}

clap_id ClapInstance::findParameter (const std::string& name) const
{
    // The match is exact, case included, and the first parameter wins when two share a name.
    for (const auto& parameter : getParameters())
        if (parameter.name == name)
            return parameter.id;

    return CLAP_INVALID_ID;
}

bool ClapInstance::getParameterValue (clap_id id, double& value) const
{
    const auto* params = static_cast<const clap_plugin_params*> (getExtension (CLAP_EXT_PARAMS));
    // When the extension is missing, value keeps what the caller put there, so check the result or
    // preset a marker such as NaN.
    return params != nullptr && params->get_value (plugin, id, &value);
}

bool ClapInstance::textToValue (clap_id id, const std::string& text, double& value) const
{
    const auto* params = static_cast<const clap_plugin_params*> (getExtension (CLAP_EXT_PARAMS));
    return params != nullptr && params->text_to_value (plugin, id, text.c_str(), &value);
}

std::string ClapInstance::valueToText (clap_id id, double value) const
{
    const auto* params = static_cast<const clap_plugin_params*> (getExtension (CLAP_EXT_PARAMS));
    // The buffer starts zeroed and its size is passed along, so a text has at most 255 characters
    // and the terminator. A failed conversion gives an empty string, the same as an empty text.
    char text[256] = {};

    if (params == nullptr || ! params->value_to_text (plugin, id, value, text, sizeof (text)))
        return {};

    return text;
}

//==============================================================================
clap_output_events ClapInstance::makeOutputEvents()
{
    // The list holds a pointer to this instance, not the events themselves, so returning it by
    // value is fine while the instance lives.
    clap_output_events list {};
    list.ctx = this;
    list.try_push = [] (const clap_output_events* self, const clap_event_header_t* event)
    {
        auto& received = static_cast<ClapInstance*> (self->ctx)->outputEvents;

        // Events outside the core space, and those beyond the maximum, are dropped but still
        // reported as taken, so the plug-in doesn't see a full queue. Stopping at the maximum also
        // keeps push_back within the reserved room.
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID || received.size() == maximumOutputEvents)
            return true;

        ClapOutputEvent kept;
        kept.type = event->type;

        if (event->type == CLAP_EVENT_PARAM_VALUE)
        {
            // The cast holds because the header is the first member of the event struct and the
            // type has just been checked.
            const auto* value = reinterpret_cast<const clap_event_param_value*> (event);
            kept.id = value->param_id;
            kept.value = value->value;
        }
        else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            // A gesture carries no value, so the kept value stays 0. Other event types are kept
            // with the invalid ID as well.
            kept.id = reinterpret_cast<const clap_event_param_gesture*> (event)->param_id;
        }

        received.push_back (kept);
        return true;
    };
    return list;
}

std::size_t ClapInstance::countOutputEvents (std::uint16_t type, clap_id id) const
{
    // The invalid ID serves as "any parameter". Events kept without a parameter ID are therefore
    // counted only in that case.
    return (std::size_t) std::count_if (outputEvents.begin(), outputEvents.end(), [&] (const ClapOutputEvent& e)
                                        { return e.type == type && (id == CLAP_INVALID_ID || e.id == id); });
}

clap_process_status ClapInstance::process (const std::vector<const float*>& inputs,
                                           const std::vector<float*>& outputs,
                                           std::uint32_t numFrames,
                                           const ClapTransport* transport,
                                           const std::vector<ClapParameterEvent>& events)
{
    if (! processing)
        return CLAP_PROCESS_ERROR;

    // Lives on the stack for the whole call, because the block below holds a pointer to it.
    clap_event_transport timeline {};

    if (transport != nullptr)
    {
        timeline.header.size = sizeof (timeline);
        timeline.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        timeline.header.type = CLAP_EVENT_TRANSPORT;
        // Each timeline is left out only when the other one is asked for alone, so the default
        // sends both.
        const auto beats = transport->timelines != ClapTransport::Timelines::secondsOnly;
        const auto seconds = transport->timelines != ClapTransport::Timelines::beatsOnly;
        timeline.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE
            | (beats ? (std::uint32_t) CLAP_TRANSPORT_HAS_BEATS_TIMELINE : 0u)
            | (seconds ? (std::uint32_t) CLAP_TRANSPORT_HAS_SECONDS_TIMELINE : 0u)
            | (transport->playing ? (std::uint32_t) CLAP_TRANSPORT_IS_PLAYING : 0u);
        timeline.tempo = transport->bpm;
        timeline.tsig_num = 4;
        timeline.tsig_denom = 4;

        if (beats)
        {
            timeline.song_pos_beats = beatTimeFor (transport->ppq);
            // A bar is four quarter notes, to match the 4/4 signature above. Position 9.5 lies in
            // bar 2, which starts at 8; floor also puts -1 in bar -1, starting at -4, where
            // truncation would give bar 0.
            timeline.bar_start = beatTimeFor (4.0 * std::floor (transport->ppq / 4.0));
            timeline.bar_number = (std::int32_t) std::floor (transport->ppq / 4.0);
        }

        if (seconds)
            timeline.song_pos_seconds = secondsTimeFor (transport->timeInSamples, transport->sampleRate);
    }

    // The channels in place: each input is copied into the output buffer of its channel.
    const auto channels = outputs.size();
    std::vector<float*> inputPointers;

    for (std::size_t c = 0; c < inputs.size(); ++c)
    {
        // Skips the copy when the caller already passes the same buffer for both.
        if (c < channels && inputs[c] != outputs[c])
            std::copy (inputs[c], inputs[c] + numFrames, outputs[c]);

        // An input beyond the last output has no buffer to share and is passed as the caller's
        // own. With two inputs and one output, channel 0 is processed in the output buffer and
        // channel 1 is read from the input.
        inputPointers.push_back (c < channels ? outputs[c] : const_cast<float*> (inputs[c]));
    }

    clap_audio_buffer input {};
    input.data32 = inputPointers.data();
    input.channel_count = (std::uint32_t) inputPointers.size();
    clap_audio_buffer output {};
    output.data32 = const_cast<float**> (outputs.data());
    output.channel_count = (std::uint32_t) outputs.size();

    InputEvents inputEvents (events);
    clap_process block {};
    block.steady_time = steadyTime;
    block.frames_count = numFrames;
    // A null transport tells the plug-in that the host has no timeline, which differs from one
    // that is stopped.
    block.transport = transport != nullptr ? &timeline : nullptr;
    block.audio_inputs = &input;
    block.audio_outputs = &output;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = &inputEvents.list;
    // Kept in a named variable, since the block stores its address and a temporary would be gone
    // before the plug-in runs.
    const auto sent = makeOutputEvents();
    block.out_events = &sent;

    onAudioThread = true;

    // Called after the vectors and event lists are built, so the host's own allocations fall
    // outside what the hook measures.
    if (aroundPluginProcess != nullptr)
        aroundPluginProcess (true);

    const auto status = plugin->process (plugin, &block);

    if (aroundPluginProcess != nullptr)
        aroundPluginProcess (false);

    onAudioThread = false;
    // Counts the frames sent over the life of the instance, whatever status came back: blocks of
    // 512 start at 0, 512, 1024. Activating again doesn't reset it.
    steadyTime += numFrames;
    return status;
}

void ClapInstance::flushParameters (const std::vector<ClapParameterEvent>& events)
{
    const auto* params = static_cast<const clap_plugin_params*> (getExtension (CLAP_EXT_PARAMS));

    if (params == nullptr)
        return;

    // Events take the same path as in process(), sorted by time, and the plug-in's answers are
    // added to the same outputEvents.
    InputEvents inputEvents (events);
    const auto sent = makeOutputEvents();
    params->flush (plugin, &inputEvents.list, &sent);
}

//==============================================================================
bool ClapInstance::saveState (std::vector<std::uint8_t>& data) const
{
    const auto* state = static_cast<const clap_plugin_state*> (getExtension (CLAP_EXT_STATE));
    // Cleared before the extension is checked, so a failed call can't leave an earlier state in
    // the caller's vector.
    data.clear();

    if (state == nullptr)
        return false;

    clap_ostream stream {};
    stream.ctx = &data;
    stream.write = [] (const clap_ostream* self, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& destination = *static_cast<std::vector<std::uint8_t>*> (self->ctx);
        const auto* bytes = static_cast<const std::uint8_t*> (buffer);
        // Takes the whole buffer and reports its full size, so the plug-in doesn't meet a partial
        // write here.
        destination.insert (destination.end(), bytes, bytes + size);
        return (std::int64_t) size;
    };

    return state->save (plugin, &stream);
}

bool ClapInstance::loadState (const std::vector<std::uint8_t>& data, std::size_t chunkSize) const
{
    const auto* state = static_cast<const clap_plugin_state*> (getExtension (CLAP_EXT_STATE));

    if (state == nullptr)
        return false;

    struct Reader
    {
        const std::vector<std::uint8_t>& data;
        std::size_t chunkSize;
        // The reader refers to the caller's bytes without copying them, and the chunk is at least
        // 1, because a read that returns 0 means the end of the stream.
        std::size_t position = 0;
    } reader { data, std::max<std::size_t> (chunkSize, 1) };

    clap_istream stream {};
    stream.ctx = &reader;
    stream.read = [] (const clap_istream* self, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& r = *static_cast<Reader*> (self->ctx);
        // Gives the smallest of what is asked for, the chunk size and what is left. A plug-in
        // asking for 4096 bytes of a 2500-byte state in chunks of 1021 gets 1021, 1021, 458 and
        // then 0.
        const auto count = std::min<std::uint64_t> ({ size, (std::uint64_t) r.chunkSize, (std::uint64_t) (r.data.size() - r.position) });

        // Skipped for 0 bytes, since an empty vector's data pointer may be null, which memcpy
        // doesn't allow.
        if (count > 0)
            std::memcpy (buffer, r.data.data() + r.position, (std::size_t) count);

        r.position += (std::size_t) count;
        return (std::int64_t) count;
    };

    return state->load (plugin, &stream);
}

//==============================================================================
bool ClapInstance::openGui (unsigned long parentWindow, std::uint32_t& width, std::uint32_t& height)
{
    const auto* gui = static_cast<const clap_plugin_gui*> (getExtension (CLAP_EXT_GUI));

    // The false here and in create asks for an embedded window, not a floating one.
    if (gui == nullptr || ! gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false))
        return false;

    if (! gui->create (plugin, CLAP_WINDOW_API_X11, false))
        return false;

    // Noted before the remaining steps, so a GUI that fails at its size, parent or show is still
    // destroyed by closeGui().
    guiCreated = true;

    if (! gui->get_size (plugin, &width, &height))
        return false;

    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parentWindow;
    // The parent has to be set before the window is shown, and show is skipped if the plug-in
    // refuses the parent.
    return gui->set_parent (plugin, &window) && gui->show (plugin);
}

void ClapInstance::closeGui()
{
    if (! guiCreated)
        return;

    const auto* gui = static_cast<const clap_plugin_gui*> (getExtension (CLAP_EXT_GUI));
    // The extension needs no null check: guiCreated is only set after openGui() has found it and
    // created the GUI.
    gui->hide (plugin);
    gui->destroy (plugin);
    guiCreated = false;
}

void ClapInstance::runMainThread (int milliseconds)
{
    const auto end = nowInMilliseconds() + milliseconds;

    // The test comes last, so one pass runs even for a time of 0.
    do
    {
        if (callbackRequested)
        {
            // Cleared before the call, so a new request made inside on_main_thread is kept for the
            // next pass instead of being wiped out.
            callbackRequested = false;
            plugin->on_main_thread (plugin);
        }

        const auto now = nowInMilliseconds();
        const auto* timerExtension = static_cast<const clap_plugin_timer_support*> (getExtension (CLAP_EXT_TIMER_SUPPORT));
        // Due timers are collected first and called afterwards, because on_timer may register or
        // remove timers and so change the map during a loop over it.
        std::vector<clap_id> due;

        for (auto& [id, timer] : timers)
            if (timer.due <= now)
            {
                due.push_back (id);
                // Counted from now and not from the missed time, so late ticks aren't made up. A
                // 10 ms timer due at 1010 and seen at 1045 fires once and is next due at 1055.
                timer.due = now + timer.period;
            }

        for (auto id : due)
            if (timerExtension != nullptr && timers.count (id) == 1)
                timerExtension->on_timer (plugin, id);

        // A copy of the registered descriptors, so on_fd may change the map while the results are
        // worked through.
        std::vector<pollfd> polled;

        for (const auto& [fd, flags] : fds)
            polled.push_back ({ fd, (short) (((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0) | ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)), 0 });

        // The timeout of 0 only looks at what is ready now, so waiting for a descriptor can't
        // delay the timers.
        if (! polled.empty() && poll (polled.data(), (nfds_t) polled.size(), 0) > 0)
        {
            const auto* fdExtension = static_cast<const clap_plugin_posix_fd_support*> (getExtension (CLAP_EXT_POSIX_FD_SUPPORT));

            for (const auto& p : polled)
                if (p.revents != 0 && fdExtension != nullptr && fds.count (p.fd) == 1)
                    fdExtension->on_fd (plugin, p.fd, ((p.revents & POLLIN) != 0 ? (clap_posix_fd_flags_t) CLAP_POSIX_FD_READ : 0u) | ((p.revents & POLLOUT) != 0 ? (clap_posix_fd_flags_t) CLAP_POSIX_FD_WRITE : 0u) | ((p.revents & (POLLERR | POLLHUP)) != 0 ? (clap_posix_fd_flags_t) CLAP_POSIX_FD_ERROR : 0u));
        }

        // Keeps the loop from using a whole core. It also means timers are looked at no more often
        // than about once a millisecond, and the last pass may run slightly past the end.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (nowInMilliseconds() < end);
}
} // namespace korvalith::test
