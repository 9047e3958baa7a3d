#pragma once

// A host of the built VST3 module made of nothing but the VST3 interface headers: the module is
// loaded with dlopen and driven through IComponent and IEditController, so every call goes
// through the framework's wrapper exactly as a host's does.

#include "PrivateData.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace korvalith::test
{
/** The bundle's shared object, loaded and entered for as long as this object lives. */
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& bundlePath);
    ~Vst3Module();

    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }
    const std::string& getError() const noexcept { return error; }

private:
    void* handle = nullptr;
    bool (*exitModule)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    bool entered = false;
    std::string error;
};

/** A stream over a byte vector, with the size query hosts offer. */
class MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initialData) :
        data (std::move (initialData)) {}
    virtual ~MemoryStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --refCount; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    std::vector<std::uint8_t> data;

private:
    std::size_t position = 0;
    std::atomic<Steinberg::uint32> refCount { 1 };
};

/** Counts the controller's restartComponent calls, and those made from inside setComponentState
    on the thread that called it (the calls that wait for themselves in a host that holds a lock
    around setComponentState).
*/
class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    virtual ~RecordingComponentHandler() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --refCount; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    std::atomic<std::thread::id> threadInSetComponentState {};
    std::atomic<int> valuesChanged { 0 };
    std::atomic<int> valuesChangedInsideSetComponentState { 0 };

private:
    std::atomic<Steinberg::uint32> refCount { 1 };
};

/** One instance of the plug-in as a host holds it: its component and its controller, initialised
    and connected to each other, the controller reporting to a recording handler.
*/
class Vst3Instance
{
public:
    explicit Vst3Instance (Vst3Module& module);
    ~Vst3Instance();

    bool isValid() const noexcept { return component != nullptr && controller != nullptr; }

    /** The component's state, as a host saves it. */
    std::vector<std::uint8_t> getState();

    /** Loads a state the way a host loads a preset or a session: the component's setState, then
        the controller's setComponentState with the same bytes. Returns setState's result.
    */
    Steinberg::tresult loadState (const std::vector<std::uint8_t>& state);

    /** Every parameter's normalised value, as the controller reports it. */
    std::vector<double> getParameterValues();

    /** The instance's two halves, for drivers that process audio or open the editor. */
    Steinberg::Vst::IComponent* getComponent() const noexcept { return component; }
    Steinberg::Vst::IEditController* getController() const noexcept { return controller; }

    RecordingComponentHandler handler;

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
};

} // namespace korvalith::test
