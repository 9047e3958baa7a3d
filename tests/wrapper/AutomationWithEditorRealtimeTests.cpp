// Host automation with the editor open, through the built VST3 module as a host drives it: the
// editor attached to a window of the host's, the host's thread running the editor's event loop
// (the VST3 run loop), and an audio thread that processes blocks whose parameter changes move
// every parameter. On the audio thread, during the process calls, nothing may allocate or call
// the system; the framework's remaining locks are counted and listed. The allocations, locks
// and system calls are counted as tests/support/AudioThreadTrial.h describes.

#include "Vst3RawHost.h"

#include <juce_core/juce_core.h>

#include "support/AudioThreadTrial.h"
#include "support/TestDisplay.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

// The identifiers of the editor interfaces the host offers.
namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (Linux::IRunLoop)
} // namespace Steinberg

//==============================================================================
namespace
{
using namespace testsupport::audiowatch;

//==============================================================================
/** The host's objects below are handed over by pointer; asked for an interface, they offer
    only FUnknown.
*/
template <typename Interface>
tresult answerQuery (const TUID queried, void** obj, Interface* self)
{
    if (FUnknownPrivate::iidEqual (queried, FUnknown::iid))
    {
        self->addRef();
        *obj = self;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

/** One parameter's changes in a block: a single point, as a host sends automation. */
class PointQueue : public Vst::IParamValueQueue
{
public:
    PointQueue() = default;
    PointQueue (const PointQueue&) = default;
    PointQueue& operator= (const PointQueue&) = default;
    virtual ~PointQueue() = default;

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override { return answerQuery (queried, obj, this); }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kResultFalse;

        sampleOffset = offset;
        pointValue = value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id = 0;
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
};

/** The parameter changes of one block: a point for every parameter. */
class BlockChanges : public Vst::IParameterChanges
{
public:
    virtual ~BlockChanges() = default;

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override { return answerQuery (queried, obj, this); }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index >= 0 && index < (int32) queues.size() ? &queues[(std::size_t) index] : nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    std::vector<PointQueue> queues;
};

//==============================================================================
/** The host's side of the editor window: the frame it sits in and the host's event loop, run
    on the host's (this program's main) thread.
*/
class HostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    virtual ~HostFrame() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h)
                                        { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), std::chrono::steady_clock::now() });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t)
                                      { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    /** Runs the event loop until the condition holds. */
    void runUntil (const std::function<bool()>& done)
    {
        while (! done())
            runOnce (5);
    }

    void runFor (std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        runUntil ([end]
                  { return std::chrono::steady_clock::now() >= end; });
    }

    std::size_t numHandlers() const noexcept { return handlers.size(); }

    /** One round of the event loop: what is ready, waiting for it at most the time given. */
    void runOnce (int timeoutMilliseconds)
    {
        auto current = handlers; // handlers may change while one runs
        std::vector<pollfd> fds;

        for (const auto& h : current)
            fds.push_back ({ h.second, POLLIN, 0 });

        poll (fds.data(), (nfds_t) fds.size(), timeoutMilliseconds);

        for (std::size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (current[i]))
                current[i].first->onFDIsSet (current[i].second);

        const auto now = std::chrono::steady_clock::now();

        for (auto& timer : std::vector<Timer> (timers))
            if (now - timer.last >= timer.interval)
                timer.handler->onTimer();

        for (auto& timer : timers)
            if (now - timer.last >= timer.interval)
                timer.last = now;
    }

private:
    bool isRegistered (const std::pair<Linux::IEventHandler*, int>& handler) const
    {
        return std::find (handlers.begin(), handlers.end(), handler) != handlers.end();
    }

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point last;
    };

    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

/** A top-level X window of the host's for the editor to sit in, through libX11 loaded at run
    time.
*/
class HostWindow
{
public:
    HostWindow()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        auto openDisplay = (void* (*) (const char*) ) dlsym (x11, "XOpenDisplay");
        auto rootWindow = (unsigned long (*) (void*)) dlsym (x11, "XDefaultRootWindow");
        auto createWindow = (unsigned long (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)) dlsym (x11, "XCreateSimpleWindow");
        auto mapWindow = (int (*) (void*, unsigned long)) dlsym (x11, "XMapWindow");
        flush = (int (*) (void*)) dlsym (x11, "XFlush");
        destroyWindow = (int (*) (void*, unsigned long)) dlsym (x11, "XDestroyWindow");
        closeDisplay = (int (*) (void*)) dlsym (x11, "XCloseDisplay");

        if (openDisplay == nullptr || rootWindow == nullptr || createWindow == nullptr || mapWindow == nullptr
            || flush == nullptr || destroyWindow == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        window = createWindow (display, rootWindow (display), 0, 0, 840, 426, 0, 0, 0);
        mapWindow (display, window);
        flush (display);
    }

    ~HostWindow()
    {
        if (window != 0)
            destroyWindow (display, window);

        if (display != nullptr)
            closeDisplay (display);

        if (x11 != nullptr)
            dlclose (x11);
    }

    unsigned long getWindow() const noexcept { return window; }

private:
    void* x11 = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
    int (*flush) (void*) = nullptr;
    int (*destroyWindow) (void*, unsigned long) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
};

//==============================================================================
/** The audio side of one instance: set up for 64-sample stereo blocks at 48 kHz in real time,
    its parameter changes moving every automatable parameter of the plug-in in every block.
*/
class AudioSide
{
public:
    static constexpr int blockSize = 64;

    explicit AudioSide (korvalith::test::Vst3Instance& instance) :
        component (instance.getComponent())
    {
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        auto* controller = instance.getController();

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk
                && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange)) == 0)
            {
                changes.queues.emplace_back();
                changes.queues.back().id = info.id;
            }
        }

        for (auto& channel : channels)
            channel.assign (blockSize, 0.0f);

        inputChannels = { channels[0].data(), channels[1].data() };
        outputChannels = { channels[2].data(), channels[3].data() };
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputChannels.data();
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputChannels.data();

        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
        context.sampleRate = 48000.0;
        context.tempo = 120.0;

        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &changes;
        data.processContext = &context;
    }

    ~AudioSide()
    {
        if (processor != nullptr)
            processor->release();
    }

    int getNumParameters() const noexcept { return (int) changes.queues.size(); }

    bool start()
    {
        if (processor == nullptr)
            return false;

        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };

        return processor->setBusArrangements (&stereo, 1, &stereo, 1) == kResultTrue
            && processor->setupProcessing (setup) == kResultOk
            && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
            && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
            && component->setActive (true) == kResultOk
            && processor->setProcessing (true) == kResultOk;
    }

    void stop()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    /** One block; `moving` sets a new value of every parameter in it. */
    tresult process (long block, bool moving)
    {
        for (std::size_t k = 0; k < changes.queues.size(); ++k)
        {
            auto& queue = changes.queues[k];
            queue.offset = (int32) ((block + (long) k) % blockSize);
            queue.value = std::fmod (0.1234567 * (double) block + 0.125 * (double) k, 1.0);
        }

        data.inputParameterChanges = moving ? &changes : nullptr;

        for (int i = 0; i < blockSize; ++i)
            channels[0][(std::size_t) i] = channels[1][(std::size_t) i] = std::sin (0.01f * (float) (block * blockSize + i));

        context.projectTimeSamples = block * blockSize;
        context.projectTimeMusic = (double) context.projectTimeSamples / 24000.0;
        return processor->process (data);
    }

private:
    Vst::IComponent* component;
    Vst::IAudioProcessor* processor = nullptr;
    BlockChanges changes;
    std::array<std::vector<float>, 4> channels;
    std::array<float*, 2> inputChannels {};
    std::array<float*, 2> outputChannels {};
    Vst::AudioBusBuffers inputBus {};
    Vst::AudioBusBuffers outputBus {};
    Vst::ProcessContext context {};
    Vst::ProcessData data {};
};

/** The plug-in's editor, attached to the host's window and running on the host's thread. */
class OpenEditor
{
public:
    OpenEditor (korvalith::test::Vst3Instance& instance, HostFrame& hostFrame, const HostWindow& window)
    {
        view = instance.getController()->createView (Vst::ViewType::kEditor);

        if (view == nullptr || window.getWindow() == 0)
            return;

        view->setFrame (&hostFrame);
        attached = view->attached (reinterpret_cast<void*> (window.getWindow()), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    ~OpenEditor()
    {
        if (view == nullptr)
            return;

        if (attached)
            view->removed();

        view->setFrame (nullptr);
        view->release();
    }

    bool isOpen() const noexcept { return attached; }

private:
    IPlugView* view = nullptr;
    bool attached = false;
};
} // namespace

//==============================================================================
class AutomationWithEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TERVIX_SKIP_WITHOUT_DISPLAY();
        ASSERT_NE (module.getFactory(), nullptr) << module.getError();
        ASSERT_TRUE (instance.isValid());
    }

    korvalith::test::Vst3Module module { TERVIX_VST3_BUNDLE };
    korvalith::test::Vst3Instance instance { module };
};

TEST_F (AutomationWithEditor, TheAudioThreadNeitherAllocatesNorCallsTheSystem)
{
    AudioSide audio (instance);
    ASSERT_EQ (audio.getNumParameters(), 8);

    HostFrame frame;
    HostWindow window;
    OpenEditor editor (instance, frame, window);
    ASSERT_TRUE (editor.isOpen());
    EXPECT_GT (frame.numHandlers(), 0u) << "the editor's event loop did not join the host's";

    // The editor shows and settles before the audio starts.
    frame.runFor (std::chrono::milliseconds (200));

    // The calibration writes the plug-in's state inside the module, which allocates and locks.
    korvalith::test::MemoryStream stream;
    stream.data.reserve (1 << 20);

    AudioThreadTrial trial;
    trial.start = [&]
    { return audio.start(); };
    trial.calibration = [&]
    { instance.getComponent()->getState (&stream); };
    trial.calibrationLocks = true;
    trial.processBlock = [&] (long block)
    {
        const CountedRegion region;
        return audio.process (block, true) == kResultOk;
    };
    trial.stop = [&]
    { audio.stop(); };
    // The host's thread runs the editor meanwhile.
    trial.hostRound = [&]
    { frame.runOnce (5); };

    const auto counts = runAudioThreadTrial (trial);
    frame.runFor (std::chrono::milliseconds (50));

    TERVIX_SKIP_UNLESS_WATCHED (counts);

    // The framework's wrapper included: 7.0.5's copies each input bus's channel mapping in every
    // block unless patched (framework-patches/juce-7.0.5/06-vst3-input-mapping-by-reference.patch).
    expectNoAllocationOrSystemCall (trial, counts);

    printCounts (std::cout, trial, counts, "of " + std::to_string (AudioSide::blockSize) + " samples, " + std::to_string (audio.getNumParameters()) + " parameters moved in each");
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testsupport::useTestDisplay();
    return RUN_ALL_TESTS();
}
