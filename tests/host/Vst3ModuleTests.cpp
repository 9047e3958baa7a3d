// Loads the built VST3 module the way a host does (dlopen, ModuleEntry, GetPluginFactory) and
// checks what its factory tells the host, byte for byte. Nothing of the framework is linked here:
// only the VST3 interface headers.

#include "support/BuiltBundles.h"
#include "support/FrameworkVersion.h"

#include <gtest/gtest.h>

// This file defines the interface identifiers it uses.
#define INIT_CLASS_IID 1
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::IPluginFactory3;
using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PClassInfoW;
using Steinberg::PFactoryInfo;

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory*(PLUGIN_API*) ();

// These three are compared with the narrow records as they stand, and with the wide ones after
// toUtf8 has converted them.
constexpr const char* productName = "Tervix v3";
constexpr const char* vendor = "Korvalith";
constexpr const char* version = "3.1.2";

/** One class of the factory as a host should see it. */
struct ExpectedClass
{
    const char* category;
    // Checked in the PClassInfo2 and PClassInfoW records; the basic PClassInfo has no such field.
    const char* subCategories;
    // In memory order, so it compares directly with the result of toBytes and can be passed to
    // createInstance as it is.
    std::array<unsigned char, 16> classID;
};

/** The four 32-bit words of a class identifier, each written most significant byte first. */
constexpr std::array<unsigned char, 16> makeClassID (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // Shifting makes the order independent of the machine's endianness: 0xABCDEF01 becomes AB CD
    // EF 01, where copying the word's memory on x86 would give 01 EF CD AB.
    return { (unsigned char) (a >> 24), (unsigned char) (a >> 16), (unsigned char) (a >> 8), (unsigned char) a, (unsigned char) (b >> 24), (unsigned char) (b >> 16), (unsigned char) (b >> 8), (unsigned char) b, (unsigned char) (c >> 24), (unsigned char) (c >> 16), (unsigned char) (c >> 8), (unsigned char) c, (unsigned char) (d >> 24), (unsigned char) (d >> 16), (unsigned char) (d >> 8), (unsigned char) d };
}

// The parameter type accepts only arrays of five chars, four characters and the terminator, so a
// literal of another length does not compile. The first character lands in the top byte: "KRVL"
// gives 0x4B52564C, which makeClassID then lays out as the same four letters in reading order.
constexpr std::uint32_t fourCharacters (const char (&text)[5])
{
    return ((std::uint32_t) (unsigned char) text[0] << 24) | ((std::uint32_t) (unsigned char) text[1] << 16)
        | ((std::uint32_t) (unsigned char) text[2] << 8) | (std::uint32_t) (unsigned char) text[3];
}

// The order is part of the expectation: entry i is compared with the factory's class i, and the
// creation test takes entry 0 as the processor and entry 1 as its controller.
const std::vector<ExpectedClass>& getExpectedClasses()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the callers that hold it.
    static const std::vector<ExpectedClass> classes = []
    {
        std::vector<ExpectedClass> list {
            { "Audio Module Class", "Fx", makeClassID (0xABCDEF01, 0x9182FAEB, fourCharacters ("KRVL"), fourCharacters ("tvx3")) },
            { "Component Controller Class", "Fx", makeClassID (0xABCDEF01, 0x1234ABCD, fourCharacters ("KRVL"), fourCharacters ("tvx3")) }
        };

        // Whether this class exists depends on the framework in use. It goes last, so that indices
        // 0 and 1 mean the same with or without it, and the expected class count follows from the
        // list's size.
        if (testsupport::framework::facts().hasCompatibilityClass)
            list.push_back ({ "Plugin Compatibility Class", "", makeClassID (0xABCDEF01, 0xC0DEF00D, fourCharacters ("KRVL"), fourCharacters ("tvx3")) });

        return list;
    }();

    return classes;
}

/** The SDK version string every class reports: that of the SDK the framework bundles. */
std::string getExpectedSdkVersion()
{
    return testsupport::framework::facts().vst3SdkVersion;
}

// Converts a fixed-size UTF-16 field so that it can be compared with a plain string. The capacity
// counts 16-bit units, not bytes.
std::string toUtf8 (const Steinberg::char16* text, std::size_t capacity)
{
    std::string result;

    // The bound is tested before the unit is read, so a field filled to its last unit without a
    // terminator ends the loop without reading past it.
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i)
    {
        const auto c = (std::uint32_t) text[i];

        if (c < 0x80)
            result += (char) c;
        else if (c < 0x800)
        {
            // Two bytes hold 5 and 6 bits: 0xE9 becomes C3 A9.
            result += (char) (0xC0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            // Three bytes hold 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            result += (char) (0xE0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3F));
            result += (char) (0x80 | (c & 0x3F));
        }
    }

    return result;
}

// A TUID parameter is really a pointer, which would compare by address and whose sizeof is that of
// a pointer. Copying into an array gives comparison by value, and the size is taken from the
// array.
std::array<unsigned char, 16> toBytes (const Steinberg::TUID id)
{
    std::array<unsigned char, 16> bytes {};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

/** The bundle's shared object, loaded and entered for the life of one test. */
class LoadedModule
{
public:
    // Reports nothing itself: when loading fails, handle and the function pointers stay null, and
    // the tests must check handle before they call enter().
    LoadedModule()
    {
        const std::string bundle = testsupport::vst3BundlePath();
        // From "/x/Name.vst3" this takes "Name.vst3", then the stem "Name", and ends at
        // "/x/Name.vst3/Contents/x86_64-linux/Name.so". Without a slash, npos + 1 wraps to 0 and
        // the whole string is the name.
        const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
        const auto stem = name.substr (0, name.rfind (".vst3"));
        path = bundle + "/Contents/x86_64-linux/" + stem + ".so";

        // RTLD_NOW resolves the undefined symbols at once, so a missing one fails here and not in
        // the middle of a test. RTLD_LOCAL keeps the module's symbols from serving libraries
        // loaded later.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle != nullptr)
        {
            // dlsym gives null for a name that is not exported, which the first test reports for
            // each entry point separately.
            entry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
            exit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
            getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));
        }
    }

    ~LoadedModule()
    {
        // The order matters: the factory's code lives in the module, so it is released first, then
        // the module is left, and only then is it unmapped.
        if (factory != nullptr)
            factory->release();

        // ModuleExit pairs with a successful ModuleEntry, so a module that was only loaded, or
        // that refused entry, is not exited.
        if (entered && exit != nullptr)
            exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    /** Enters the module and fetches its factory, as a host does before anything else. */
    IPluginFactory* enter()
    {
        // Needs a loaded handle and the entry points found. If the module refuses, factory stays
        // null and that is what the caller gets.
        entered = entry (handle);

        if (entered)
            factory = getFactory();

        return factory;
    }

    std::string path;
    void* handle = nullptr;
    ModuleEntryFunction entry = nullptr;
    ModuleExitFunction exit = nullptr;
    GetFactoryFunction getFactory = nullptr;
    // The reference obtained by enter(), released by the destructor; tests borrow the pointer and
    // must not release it.
    IPluginFactory* factory = nullptr;
    bool entered = false;
};

// On success the caller owns a reference of its own and must release it before the LoadedModule
// goes. Null means that the factory does not offer the interface.
template <typename Interface>
Interface* queryFactory (IPluginFactory* factory)
{
    Interface* result = nullptr;

    if (factory->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != Steinberg::kResultOk)
        return nullptr;

    return result;
}
} // namespace

TEST (Vst3Module, ExportsTheThreeEntryPoints)
{
    LoadedModule module;
    // The message is evaluated only on failure, and then no dlsym call has followed, so dlerror
    // still describes the failed dlopen.
    ASSERT_NE (module.handle, nullptr) << module.path << ": " << dlerror();
    EXPECT_NE (module.entry, nullptr);
    EXPECT_NE (module.exit, nullptr);
    EXPECT_NE (module.getFactory, nullptr);
}

TEST (Vst3Module, FactoryInformation)
{
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << module.path << ": " << dlerror();
    auto* factory = module.enter();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (factory, nullptr);

    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, vendor);
    EXPECT_STREQ (info.url, TERVIX_COMPANY_WEBSITE);
    EXPECT_STREQ (info.email, "");
    // The literal pins the whole value, so any additional flag fails; the next check ties the same
    // value to the SDK's name for it.
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, (Steinberg::int32) PFactoryInfo::kUnicode);
}

TEST (Vst3Module, ClassesMatchTheTableByteForByte)
{
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << module.path << ": " << dlerror();
    auto* factory = module.enter();
    ASSERT_NE (factory, nullptr);

    const auto& expected = getExpectedClasses();
    // A fatal check, since the loop below uses the expected list's indices on the factory.
    ASSERT_EQ (factory->countClasses(), (Steinberg::int32) expected.size());

    auto* factory2 = queryFactory<IPluginFactory2> (factory);
    // May be null: the wide records are compared only if they are offered, while IPluginFactory2
    // is required.
    auto* factory3 = queryFactory<IPluginFactory3> (factory);
    ASSERT_NE (factory2, nullptr);

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].category);
        const auto index = (Steinberg::int32) i;

        PClassInfo basic;
        ASSERT_EQ (factory->getClassInfo (index, &basic), Steinberg::kResultOk);
        EXPECT_EQ (toBytes (basic.cid), expected[i].classID);
        EXPECT_EQ (basic.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (basic.category, expected[i].category);
        EXPECT_STREQ (basic.name, productName);

        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), Steinberg::kResultOk);
        EXPECT_EQ (toBytes (info.cid), expected[i].classID);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, productName);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info.vendor, vendor);
        EXPECT_STREQ (info.version, version);
        EXPECT_EQ (std::string (info.sdkVersion), getExpectedSdkVersion());

        if (factory3 != nullptr)
        {
            PClassInfoW wide;

            // A refusal here skips the wide comparison, unlike the two calls above, where it ends
            // the test.
            if (factory3->getClassInfoUnicode (index, &wide) == Steinberg::kResultOk)
            {
                EXPECT_EQ (toBytes (wide.cid), expected[i].classID);
                EXPECT_STREQ (wide.category, expected[i].category);
                EXPECT_EQ (toUtf8 (wide.name, Steinberg::PClassInfo::kNameSize), productName);
                EXPECT_EQ (toUtf8 (wide.vendor, Steinberg::PClassInfo2::kVendorSize), vendor);
                EXPECT_EQ (toUtf8 (wide.version, Steinberg::PClassInfo2::kVersionSize), version);
                EXPECT_STREQ (wide.subCategories, expected[i].subCategories);
            }
        }
    }

    // Only the two queried references are given back here; the base factory belongs to module,
    // whose destructor runs afterwards.
    if (factory3 != nullptr)
        factory3->release();

    factory2->release();
}

TEST (Vst3Module, CreatesItsProcessorAndController)
{
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << module.path << ": " << dlerror();
    auto* factory = module.enter();
    ASSERT_NE (factory, nullptr);

    const auto& expected = getExpectedClasses();

    Steinberg::Vst::IComponent* component = nullptr;
    // The class identifier is passed as 16 raw bytes, not as text, so it needs no terminator.
    ASSERT_EQ (factory->createInstance (reinterpret_cast<Steinberg::FIDString> (expected[0].classID.data()),
                                        Steinberg::Vst::IComponent::iid,
                                        reinterpret_cast<void**> (&component)),
               Steinberg::kResultOk);
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);

    // The processor names the controller class of the table, and has one audio bus each way
    // and no event bus.
    Steinberg::TUID controllerID {};
    ASSERT_EQ (component->getControllerClassId (controllerID), Steinberg::kResultOk);
    EXPECT_EQ (toBytes (controllerID), expected[1].classID);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kAudio, Steinberg::Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput), 0);

    Steinberg::Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory->createInstance (reinterpret_cast<Steinberg::FIDString> (expected[1].classID.data()),
                                        Steinberg::Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller)),
               Steinberg::kResultOk);
    ASSERT_NE (controller, nullptr);
    ASSERT_EQ (controller->initialize (nullptr), Steinberg::kResultOk);
    // Terminate pairs with initialize and comes before the last release; both objects must be gone
    // before module unloads their code at the end of the scope.
    EXPECT_EQ (controller->terminate(), Steinberg::kResultOk);
    controller->release();

    EXPECT_EQ (component->terminate(), Steinberg::kResultOk);
    component->release();
}
