// This file defines the interface identifiers the raw host uses.
#define INIT_CLASS_IID 1
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include "Vst3RawHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace korvalith::test
{
using namespace Steinberg;

// Stops at the first step that fails, leaving the reason in `error` and `factory` null, which is
// how callers see the failure; nothing is thrown. The members set so far tell the destructor which
// steps to undo.
Vst3Module::Vst3Module (const std::string& bundlePath)
{
    const auto name = bundlePath.substr (bundlePath.find_last_of ('/') + 1);
    // For "/x/Foo.vst3" the name is "Foo.vst3", the stem "Foo" and the path
    // "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". A trailing slash on the bundle path would leave
    // the name empty.
    const auto stem = name.substr (0, name.rfind (".vst3"));
    const auto path = bundlePath + "/Contents/x86_64-linux/" + stem + ".so";

    // RTLD_NOW makes an unresolved symbol fail here, with a text from dlerror, instead of at some
    // later call.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        error = path + ": " + dlerror();
        return;
    }

    auto* enterModule = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
    auto* getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));

    if (enterModule == nullptr || exitModule == nullptr || getFactory == nullptr)
    {
        error = path + ": an entry point is missing";
        return;
    }

    // The factory is asked for only after the entry succeeded, and `entered` records that the
    // destructor owes a matching exit call.
    entered = enterModule (handle);

    if (entered)
        factory = getFactory();

    if (factory == nullptr)
        error = path + ": no factory";
}

// The order matters: the factory and the exit function are code inside the module, so dlclose
// comes last. Every Vst3Instance made from this module must be gone by then, since its destructor
// calls into it too.
Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        factory->release();

    if (entered)
        exitModule();

    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    // Both base interfaces derive from FUnknown, so a request for FUnknown has to pick one; the
    // IBStream side answers it.
    if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
    {
        addRef();
        *obj = static_cast<ISizeableStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // The position may lie past the end after a seek or a shrink; the min keeps the unsigned
    // subtraction from wrapping. With 10 bytes, position 8 leaves 2 available, so a request for 4
    // reads 2; position 12 leaves 0.
    const auto available = data.size() - std::min (position, data.size());
    const auto count = std::min ((std::size_t) std::max (numBytes, 0), available);
    if (count > 0)
        std::memcpy (buffer, data.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;

    // Reading at the end also succeeds; only the count tells the caller that fewer bytes came.
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    // Writing overwrites in place and grows the data only when needed: 4 bytes at position 8 of 10
    // end at 12. After a seek past the end, the resize fills the gap with zeros.
    const auto end = position + (std::size_t) numBytes;

    if (data.size() < end)
        data.resize (end);

    if (numBytes > 0)
        std::memcpy (data.data() + position, buffer, (std::size_t) numBytes);
    position = end;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    auto target = pos;

    if (mode == kIBSeekCur)
        target += (int64) position;
    else if (mode == kIBSeekEnd)
        target += (int64) data.size();

    // A refused seek leaves the position as it was. There is no upper limit, as read and write
    // both cope with a position past the end.
    if (target < 0)
        return kInvalidArgument;

    position = (std::size_t) target;

    if (result != nullptr)
        *result = target;

    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = (int64) data.size();
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // The position stays put even when the data shrinks below it.
    data.resize ((std::size_t) size);
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API RecordingComponentHandler::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent (int32 flags)
{
    if ((flags & Vst::kParamValuesChanged) != 0)
    {
        ++valuesChanged;

        // Outside loadState the stored ID is the default one, which equals no running thread's, so
        // such calls raise only the total. So do calls from other threads during
        // setComponentState.
        if (threadInSetComponentState.load() == std::this_thread::get_id())
            ++valuesChangedInsideSetComponentState;
    }

    return kResultOk;
}

//==============================================================================
Vst3Instance::Vst3Instance (Vst3Module& module)
{
    auto* factory = module.getFactory();

    if (factory == nullptr)
        return;

    // Takes the first audio effect class that yields a component; later classes are not tried.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }

    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        return;

    TUID controllerID {};

    if (component->getControllerClassId (controllerID) != kResultOk
        || factory->createInstance (controllerID, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
    {
        // A null controller makes isValid() false and lets the destructor skip the controller's
        // teardown.
        controller = nullptr;
        return;
    }

    controller->initialize (nullptr);

    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

    // Messages pass both ways, so each side is given the other, and only when both offer a
    // connection point.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    controller->setComponentHandler (&handler);
}

// Undoes the constructor in reverse, with null checks because it may have stopped part way.
Vst3Instance::~Vst3Instance()
{
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    for (auto* connection : { componentConnection, controllerConnection })
        if (connection != nullptr)
            connection->release();

    if (controller != nullptr)
    {
        // The handler is a member of this object, so the controller must let go of it before it is
        // destroyed.
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

// Needs a component, so check isValid() first. A failed save gives an empty vector.
std::vector<std::uint8_t> Vst3Instance::getState()
{
    MemoryStream stream;

    if (component->getState (&stream) != kResultOk)
        return {};

    return stream.data;
}

tresult Vst3Instance::loadState (const std::vector<std::uint8_t>& state)
{
    MemoryStream stream (state);
    const auto result = component->setState (&stream);

    // The component's reading moved the position; without the rewind the controller would start
    // where the component stopped.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    // Marks this thread only for the length of the call, so that restartComponent can tell calls
    // made from inside it.
    handler.threadInSetComponentState = std::this_thread::get_id();
    controller->setComponentState (&stream);
    handler.threadInSetComponentState = std::thread::id();

    return result;
}

// Values follow the controller's parameter index, but a parameter whose info cannot be read is
// left out, which moves later values forward.
std::vector<double> Vst3Instance::getParameterValues()
{
    std::vector<double> values;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk)
            values.push_back (controller->getParamNormalized (info.id));
    }

    return values;
}

} // namespace korvalith::test
