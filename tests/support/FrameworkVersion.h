#pragma once

// What differs between the framework versions the plug-in is built with: Debian's 7.0.5 and
// 7.0.12, the tagged release CMake fetches elsewhere. Every test that checks a fact that depends
// on the version reads it from here, for the version it was built with.
//
// Programs built with the framework read its JUCE_VERSION; the VST3 module test, which uses only
// the SDK's interface headers, gets the same number from CMake as TERVIX_JUCE_VERSION.

#if defined(JUCE_VERSION)
#define TERVIX_TESTED_JUCE_VERSION JUCE_VERSION
#elif defined(TERVIX_JUCE_VERSION)
#define TERVIX_TESTED_JUCE_VERSION TERVIX_JUCE_VERSION
#else
#error "include a framework header first, or define TERVIX_JUCE_VERSION"
#endif

namespace testsupport::framework
{
/** The framework version this program was built with, as 0xMMmmbb. */
constexpr int version = TERVIX_TESTED_JUCE_VERSION;

/** The facts the tests know for one framework version. */
struct Facts
{
    int version;
    const char* name;

    /** The VST3 SDK version the wrapper reports for every class, that of the SDK it bundles. */
    const char* vst3SdkVersion;

    /** The VST3 wrapper adds a "Plugin Compatibility Class" to the factory. */
    bool hasCompatibilityClass;

    /** The channel counts in the hosting's description of a bundle it has only scanned: 7.0.5
        makes an instance and reports its default layout; 7.0.12 reads the bundle's
        moduleinfo.json, which has no channels, and reports 0 (an instance reports its layout on both).
    */
    int describedChannels;

    /** A juce::ListenerList calls the listener added last first (7.0.5), or the first first. */
    bool listenersCalledLastAddedFirst;
};

constexpr Facts knownVersions[] = {
    { 0x070005, "7.0.5", "VST 3.7.2", false, 2, true },
    { 0x07000c, "7.0.12", "VST 3.7.8", true, 0, false },
};

/** The facts for a version, or nullptr when the tests do not know it. */
constexpr const Facts* find (int versionToFind)
{
    for (const auto& facts : knownVersions)
        if (facts.version == versionToFind)
            return &facts;

    return nullptr;
}

/** The facts for the version built with; for a version the tests do not know (a test says so),
    those of the newest known version before it.
*/
constexpr const Facts& facts()
{
    const Facts* best = &knownVersions[0];

    for (const auto& known : knownVersions)
        if (known.version <= version)
            best = &known;

    return *best;
}
} // namespace testsupport::framework

#if defined(JUCE_VERSION)
namespace juce
{
// One step of the framework's message loop, the step its own loop takes; declared here because
// the timed loop helpers are compiled out of this plug-in (no modal loops).
#if JUCE_VERSION > 0x070005
namespace detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce

namespace testsupport::framework
{
/** The framework's step of its message loop: in 7.0.5's own namespace, in 7.0.12's detail one. */
inline bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages)
{
#if JUCE_VERSION > 0x070005
    return juce::detail::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#else
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#endif
}
} // namespace testsupport::framework
#endif
