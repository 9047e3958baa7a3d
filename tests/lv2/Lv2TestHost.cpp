/*
 * Drives an LV2 plug-in through lilv and hands back what it plays and reports. Constructing the
 * host loads one bundle and looks up the plug-in; an Instance then instantiates it, connects
 * buffers to its audio, atom and control ports and activates it. The process() overloads all end
 * in run(), which copies the input in, writes the position and parameter changes to the first atom
 * input, runs the plug-in, decodes its atom output and copies the audio out. Features, events and
 * decoded messages all take their numbers from the host's one URI table. An Instance keeps a
 * reference to its host, so the host must outlive it.
 */
#include "Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

Lv2TestHost::Lv2TestHost (const std::string& bundlePath, const std::string& pluginUri)
{
    world = lilv_world_new();

    // lilv expects a bundle URI to end in a slash, because the files inside the bundle are
    // resolved relative to it.
    auto bundle = bundlePath;
    if (! bundle.empty() && bundle.back() != '/')
        bundle += '/';

    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);

    auto* uri = lilv_new_uri (world, pluginUri.c_str());
    // The result is null when the bundle holds no plug-in with this URI. It belongs to the world,
    // so it is not freed separately, while the URI node used for the lookup is.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
}

Lv2TestHost::~Lv2TestHost()
{
    // Frees the plug-in description along with the world, so every Instance has to be gone by
    // then. Declaring the host before its instances, as the realtime test does, gives that order.
    lilv_world_free (world);
}

// Numbers a URI by its place in the table plus one, since LV2 reserves 0 for "no URID": the first
// URI mapped gets 1, the second 2. A URI seen before gets its earlier number back, and new ones
// are appended, so numbers already handed out keep their meaning.
LV2_URID Lv2TestHost::map (const char* uri)
{
    const auto found = std::find (uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return (LV2_URID) (found - uris.begin()) + 1;

    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* Lv2TestHost::unmap (LV2_URID urid) const
{
    // The lower bound matters as much as the upper one: for 0, urid - 1 would wrap round to a huge
    // index.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

LV2_URID Lv2TestHost::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
{
    // The C callback has no object of its own, so the handle has to be the Lv2TestHost itself.
    return static_cast<Lv2TestHost*> (handle)->map (uri);
}

const char* Lv2TestHost::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<Lv2TestHost*> (handle)->unmap (urid);
}

//==============================================================================
Lv2TestHost::Instance::Instance (Lv2TestHost& owner, double sampleRate, int maximumBlock) :
    host (owner), maximumBlockSize (maximumBlock)
{
    // Both early returns leave the object without a running instance, which run() answers with an
    // exception and the destructor by doing nothing.
    if (host.plugin == nullptr)
        return;

    const auto blockLength = (int32_t) maximumBlockSize;
    const auto rate = (float) sampleRate;
    // The entries point at the two locals above, which therefore have to live until instantiation
    // is over. The zeroed last entry ends the list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), host.map (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), host.map (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, host.map (LV2_PARAMETERS__sampleRate), sizeof (float), host.map (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &host.mapFeatureData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &host.unmapFeatureData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null pointer at the end is how the plug-in finds the end of the feature list.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (host.plugin, sampleRate, features);
    if (instance == nullptr)
        return;

    auto* audioClass = lilv_new_uri (host.world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (host.world, LV2_ATOM__AtomPort);
    auto* controlClass = lilv_new_uri (host.world, LV2_CORE__ControlPort);
    auto* inputClass = lilv_new_uri (host.world, LV2_CORE__InputPort);

    const auto numPorts = lilv_plugin_get_num_ports (host.plugin);
    // Sized once, before the loop, and indexed by port number: the ports are given addresses
    // inside this vector, which a later resize would leave dangling.
    controlValues.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (host.plugin, nullptr, nullptr, defaults.data());

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (host.plugin, index);
        const bool isInput = lilv_port_is_a (host.plugin, port, inputClass);

        if (lilv_port_is_a (host.plugin, port, audioClass))
        {
            (isInput ? audioInputs : audioOutputs).push_back (index);
        }
        else if (lilv_port_is_a (host.plugin, port, atomClass))
        {
            (isInput ? atomInputs : atomOutputs).push_back (index);
            // Eight-byte elements give the alignment atoms need; 8192 bytes make 1024 of them.
            // Buffers are added in port order, while resetAtomPorts() and readOutputEvents() count
            // the inputs first and then the outputs, so this relies on the atom inputs having the
            // lower port numbers.
            atomBuffers.emplace_back (8192 / sizeof (uint64_t), 0);
            lilv_instance_connect_port (instance, index, atomBuffers.back().data());
        }
        else if (lilv_port_is_a (host.plugin, port, controlClass))
        {
            // lilv reports NaN for a port that declares no default, and such a port starts at 0.
            controlValues[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
            lilv_instance_connect_port (instance, index, &controlValues[index]);
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (atomClass);
    lilv_node_free (controlClass);
    lilv_node_free (inputClass);

    // The buffers get their full size before any address is handed out. The ports stay connected
    // to them for the life of the instance, and run() copies to and from them instead of
    // reconnecting the caller's pointers.
    inputBuffers.assign (audioInputs.size(), std::vector<float> ((size_t) maximumBlockSize, 0.0f));
    outputBuffers.assign (audioOutputs.size(), std::vector<float> ((size_t) maximumBlockSize, 0.0f));
    for (size_t i = 0; i < audioInputs.size(); ++i)
        lilv_instance_connect_port (instance, audioInputs[i], inputBuffers[i].data());
    for (size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputs[i], outputBuffers[i].data());

    // Activation comes after the ports are connected and before the first run, and the destructor
    // undoes it in reverse: deactivate, then free.
    lilv_instance_activate (instance);
}

Lv2TestHost::Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Has to run before every cycle, because the plug-in overwrites the output header with what it
// wrote, and the input still holds the previous cycle's events.
void Lv2TestHost::Instance::resetAtomPorts()
{
    size_t buffer = 0;
    for (size_t i = 0; i < atomInputs.size(); ++i, ++buffer)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers[buffer].data());
        // An empty sequence is not of size 0: the size counts the body's own eight-byte header,
        // and events would follow after that.
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->atom.type = host.map (LV2_ATOM__Sequence);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
    for (size_t i = 0; i < atomOutputs.size(); ++i, ++buffer)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[buffer].data());
        // For an output, the size tells the plug-in how much room it has after the atom header:
        // 8192 - 8 = 8184 bytes. The Chunk type also marks the buffer as unwritten, so
        // readOutputEvents() skips a port the plug-in left alone.
        atom->size = (uint32_t) (atomBuffers[buffer].size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        atom->type = host.map (LV2_ATOM__Chunk);
    }
}

// With no position, the atom inputs carry empty sequences for this block.
void Lv2TestHost::Instance::process (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples)
{
    run (inputLeft, inputRight, outputLeft, outputRight, numSamples, nullptr);
}

void Lv2TestHost::Instance::process (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples, const Position& position)
{
    run (inputLeft, inputRight, outputLeft, outputRight, numSamples, &position);
}

void Lv2TestHost::Instance::process (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples, const Position& position, const std::vector<ParameterChange>& changes)
{
    run (inputLeft, inputRight, outputLeft, outputRight, numSamples, &position, changes);
}

void Lv2TestHost::Instance::run (const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight, int numSamples, const Position* position, const std::vector<ParameterChange>& changes)
{
    // A longer block would run past the ends of the port buffers, which hold maximumBlockSize
    // samples.
    if (instance == nullptr || numSamples > maximumBlockSize)
        throw std::runtime_error ("no LV2 instance, or block too long");

    const float* inputs[] = { inputLeft, inputRight };
    // A plug-in with one input gets the left channel; inputs beyond the second stay silent.
    for (size_t i = 0; i < inputBuffers.size() && i < 2; ++i)
        std::copy (inputs[i], inputs[i] + numSamples, inputBuffers[i].begin());

    resetAtomPorts();

    // Parameter changes are written inside this branch too, so they reach the plug-in together
    // with a position.
    if (position != nullptr)
    {
        if (atomInputs.empty())
            throw std::runtime_error ("the plug-in has no atom input for the position");

        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.mapFeatureData);
        // The forge starts again at the front of the buffer, replacing the empty sequence from
        // resetAtomPorts(). A position with its beat takes 216 bytes and each change 72, so with
        // the 16-byte sequence header eight changes come to 808 of the 8192 bytes.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomBuffers.front().data()), atomBuffers.front().size() * sizeof (uint64_t));

        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_frame_time (&forge, position->eventFrame);
        lv2_atom_forge_object (&forge, &object, 0, host.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, position->frame);
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, position->speed);
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, position->barBeat);
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, position->bar);
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, position->beatUnit);
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, position->beatsPerBar);
        lv2_atom_forge_key (&forge, host.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, position->beatsPerMinute);
        // A negative beat means the host gives none, and the property is left out.
        if (position->beat >= 0.0)
        {
            lv2_atom_forge_key (&forge, host.map (LV2_TIME__beat));
            lv2_atom_forge_double (&forge, position->beat);
        }
        lv2_atom_forge_pop (&forge, &object);

        // Events in a sequence must be in time order and nothing here sorts them, so the caller
        // passes the changes by rising frame, none earlier than the position's eventFrame.
        for (const auto& change : changes)
        {
            LV2_Atom_Forge_Frame set;
            lv2_atom_forge_frame_time (&forge, change.frame);
            lv2_atom_forge_object (&forge, &set, 0, host.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, change.parameter);
            lv2_atom_forge_key (&forge, host.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, change.value);
            lv2_atom_forge_pop (&forge, &set);
        }

        // Closed last, after every event has been added to it.
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // The hook brackets the plug-in's run and nothing else, so the copying, mapping and event
    // writing done by the host stay out of what a caller measures.
    if (aroundPluginRun != nullptr)
        aroundPluginRun (true);

    lilv_instance_run (instance, (uint32_t) numSamples);

    if (aroundPluginRun != nullptr)
        aroundPluginRun (false);

    readOutputEvents();

    float* outputs[] = { outputLeft, outputRight };
    for (size_t i = 0; i < outputBuffers.size() && i < 2; ++i)
        std::copy (outputBuffers[i].begin(), outputBuffers[i].begin() + numSamples, outputs[i]);
}

namespace
{
LV2_State_Status storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
{
    auto& state = *static_cast<Lv2TestHost::State*> (handle);
    auto& stored = state[key];
    // The value is copied, as the plug-in's pointer need not outlive this call. Storing a key
    // again replaces its earlier value.
    stored.data.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
    stored.type = type;
    stored.flags = flags;
    return LV2_STATE_SUCCESS;
}

// Returns null for a key that was not saved and then leaves the output arguments untouched.
// Otherwise the pointer leads into the State itself, which must stay alive and unchanged during
// the restore.
const void* retrieveValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& state = *static_cast<const Lv2TestHost::State*> (handle);
    const auto found = state.find (key);
    if (found == state.end())
        return nullptr;

    *size = found->second.data.size();
    *type = found->second.type;
    *flags = found->second.flags;
    return found->second.data.data();
}
} // namespace

// Collects the state through storeValue(). The keys are URIDs of this host, so the result suits
// instances of the same Lv2TestHost; another host may have numbered the same URIs differently.
// Needs a valid instance, and throws if the plug-in cannot save.
Lv2TestHost::State Lv2TestHost::Instance::saveState()
{
    State state;
    const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr || interface->save == nullptr)
        throw std::runtime_error ("no LV2 state interface");

    interface->save (lilv_instance_get_handle (instance), storeValue, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return state;
}

bool Lv2TestHost::Instance::restoreState (const State& state)
{
    const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr || interface->restore == nullptr)
        return false;

    // The const_cast is there because the handle is a plain void pointer; retrieveValue() reads
    // the State as const.
    return interface->restore (lilv_instance_get_handle (instance), retrieveValue, const_cast<State*> (&state), 0, nullptr) == LV2_STATE_SUCCESS;
}

//==============================================================================
namespace
{
/** Calls a function with every atom that follows a header inside an atom's body, each padded
    to eight bytes, as sequences (events) and objects (properties) lay them out.
*/
template <typename Element, typename Function>
void forEachPadded (const void* body, uint32_t headerSize, uint32_t bodySize, Function&& function)
{
    // The body size in an atom counts the header as well, so the end is measured from the start of
    // the body and not from the first element.
    const auto* position = static_cast<const char*> (body) + headerSize;
    const auto* end = static_cast<const char*> (body) + bodySize;

    while (position + sizeof (Element) <= end)
    {
        const auto* element = reinterpret_cast<const Element*> (position);
        function (*element);
        // Rounds the value's size up to a multiple of eight: a float property has a 16-byte head
        // and a 4-byte value padded to 8, so the next one starts 24 bytes on.
        position += sizeof (Element) + ((element->value.size + 7u) & ~7u);
    }
}

// Laid out like an event in an LV2 sequence, but with its atom named value, as in
// LV2_Atom_Property_Body, so that forEachPadded() can step over both.
struct Event
{
    int64_t frames;
    LV2_Atom value;
};
} // namespace

// Walks each atom output's events, counting state-changed messages and keeping the float values of
// patch:Set messages by parameter URI. Several values for one parameter leave the last one, and
// results add up over cycles until they are taken.
void Lv2TestHost::Instance::readOutputEvents()
{
    const auto patchSet = host.map (LV2_PATCH__Set);
    const auto property = host.map (LV2_PATCH__property);
    const auto value = host.map (LV2_PATCH__value);
    const auto stateChanged = host.map (LV2_STATE__StateChanged);
    const auto objectType = host.map (LV2_ATOM__Object);
    const auto floatType = host.map (LV2_ATOM__Float);
    const auto uridType = host.map (LV2_ATOM__URID);

    for (size_t i = 0; i < atomOutputs.size(); ++i)
    {
        // The output buffers come after those of all the atom inputs.
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomBuffers[atomInputs.size() + i].data());

        if (sequence->atom.type != host.map (LV2_ATOM__Sequence))
            continue;

        forEachPadded<Event> (&sequence->body, sizeof (LV2_Atom_Sequence_Body), sequence->atom.size, [&] (const Event& event)
                              {
                                  if (event.value.type != objectType)
                                      return;

                                  const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.value);

                                  if (object->body.otype == stateChanged)
                                      ++stateChangedMessages;

                                  if (object->body.otype != patchSet)
                                      return;

                                  // The two properties may come in either order, so both are
                                  // gathered before either is used.
                                  const LV2_Atom* key = nullptr;
                                  const LV2_Atom* newValue = nullptr;

                                  forEachPadded<LV2_Atom_Property_Body> (&object->body, sizeof (LV2_Atom_Object_Body), object->atom.size, [&] (const LV2_Atom_Property_Body& p)
                                                                         {
                                                                             if (p.key == property)
                                                                                 key = &p.value;
                                                                             else if (p.key == value)
                                                                                 newValue = &p.value;
                                                                         });

                                  // Messages lacking a property or a value, or whose value is not
                                  // a float, are passed over; the types are checked before the
                                  // casts below read the bodies.
                                  if (key == nullptr || newValue == nullptr || key->type != uridType || newValue->type != floatType)
                                      return;

                                  if (const auto* uri = host.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body))
                                      reportedValues[uri] = reinterpret_cast<const LV2_Atom_Float*> (newValue)->body; });
    }
}

// Hands over the values and empties the map, so the next call returns just what was reported in
// between.
std::map<std::string, float> Lv2TestHost::Instance::takeReportedValues()
{
    return std::exchange (reportedValues, {});
}

// Resets the count as it returns it, so each message is counted in one call.
int Lv2TestHost::Instance::takeStateChangedMessages()
{
    return std::exchange (stateChangedMessages, 0);
}
