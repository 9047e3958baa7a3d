#pragma once

// The private data the framework's VST3 wrapper appends to the plug-in's state, written by hand:
// the wrapper's own shape, and hostile shapes that make the framework's tree reader read for
// minutes or ask for gigabytes. Shared by the tests through both VST3 hosts and the fuzz target.

#include "support/SanitizedBuild.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvalith::test
{
using Bytes = std::vector<std::uint8_t>;

/** An integer as the framework's streams write a "compressed" one: its byte count, then its
    bytes, least significant first.
*/
inline Bytes compressedInt (std::uint32_t value)
{
    Bytes bytes { 0 };

    for (; value > 0; value >>= 8)
        bytes.push_back ((std::uint8_t) value);

    bytes[0] = (std::uint8_t) (bytes.size() - 1);
    return bytes;
}

/** A zero-terminated string as the streams write it. */
inline Bytes streamString (const std::string& text)
{
    Bytes bytes (text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

inline Bytes joined (std::initializer_list<Bytes> parts)
{
    Bytes result;

    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());

    return result;
}

/** The wrapper's private data as it writes it: its tree type, the one property "Bypass" as a
    boolean, no children.
*/
inline Bytes wrapperPrivateData (bool bypassed)
{
    return joined ({ streamString ("JUCEPrivateData"), compressedInt (1), streamString ("Bypass"), compressedInt (1), Bytes { (std::uint8_t) (bypassed ? 2 : 3) }, compressedInt (0) });
}

/** The state trailer the framework's wrapper appends: the plug-in's document, a 64-bit zero,
    the private data, its 64-bit size and "JUCEPrivateData". Returns the offset of the size
    field, or -1 when the state has no such trailer.
*/
inline long findTrailerSizeField (const Bytes& state)
{
    constexpr char magic[] = "JUCEPrivateData";
    constexpr std::size_t magicSize = sizeof (magic) - 1;

    if (state.size() < magicSize + 2 * sizeof (std::uint64_t)
        || std::memcmp (state.data() + state.size() - magicSize, magic, magicSize) != 0)
        return -1;

    return (long) (state.size() - magicSize - sizeof (std::uint64_t));
}

/** A copy of the state with the trailer's size field replaced. */
inline Bytes withTrailerSize (Bytes state, std::uint64_t size)
{
    const auto field = findTrailerSizeField (state);

    if (field >= 0)
        for (std::size_t i = 0; i < sizeof (size); ++i)
            state[(std::size_t) field + i] = (std::uint8_t) (size >> (8 * i));

    return state;
}

/** Replaces one piece of the state's document with another of the same length, so that the
    document's own size field stays right. False when the piece is not found.
*/
inline bool replaceInDocument (Bytes& state, const std::string& from, const std::string& to)
{
    const auto found = std::search (state.begin(), state.end(), from.begin(), from.end());

    if (from.size() != to.size() || found == state.end())
        return false;

    std::copy (to.begin(), to.end(), found);
    return true;
}

/** The state's document followed by a trailer that carries the given private data. The state
    must end in the wrapper's trailer (see findTrailerSizeField).
*/
inline Bytes withPrivateData (const Bytes& state, long trailerSizeField, const Bytes& privateData)
{
    const auto field = (std::size_t) trailerSizeField;
    std::uint64_t oldSize = 0;

    for (std::size_t i = 0; i < 8; ++i)
        oldSize |= (std::uint64_t) state[field + i] << (8 * i);

    Bytes result (state.begin(), state.begin() + (long) (field - oldSize - 8));
    result.insert (result.end(), 8, 0);
    result.insert (result.end(), privateData.begin(), privateData.end());

    for (std::size_t i = 0; i < 8; ++i)
        result.push_back ((std::uint8_t) ((std::uint64_t) privateData.size() >> (8 * i)));

    const std::string magic = "JUCEPrivateData";
    result.insert (result.end(), magic.begin(), magic.end());
    return result;
}

struct PrivateDataCase
{
    const char* what;
    Bytes privateData;
    bool taken; // false: the private data must be ignored as a whole
};

/** Private data the wrapper must take (its own shape) and private data it must ignore. Every
    hostile case starts with "Bypass" set, so that a reader that took any of it would bypass.
*/
inline std::vector<PrivateDataCase> privateDataCases()
{
    const auto type = streamString ("JUCEPrivateData");
    const auto bypassOn = joined ({ streamString ("Bypass"), compressedInt (1), Bytes { 2 } });
    const auto hugeCount = compressedInt (0x7fffffff);

    // A number whose declared size (1 byte) is shorter than what the reader takes for a double
    // (8 bytes after the marker): a check that skips by the declared size sees a property
    // "AAAAAAA" of 78 bytes and no children, the reader sees a property "\x01N" holding an
    // array of 2^31 - 1 elements.
    auto disagreeing = joined ({ type, compressedInt (3), bypassOn, streamString ("Value"), compressedInt (1), Bytes { 4, 'A', 'A', 'A', 'A', 'A', 'A', 'A', 0, 1, 'N', 0 }, compressedInt (5), Bytes { 7 }, hugeCount });
    disagreeing.resize (disagreeing.size() + 78 - 9, 0);
    disagreeing.push_back (0);

    return {
        { "the wrapper's own, bypassed", wrapperPrivateData (true), true },
        { "the wrapper's own, not bypassed", wrapperPrivateData (false), true },
        { "a declared size shorter than the reader takes", disagreeing, false },
        { "an array value of 2^31 - 1 elements",
          joined ({ type, compressedInt (2), bypassOn, streamString ("List"), compressedInt (6), Bytes { 7 }, hugeCount, compressedInt (0) }),
          false },
        { "2^31 - 1 children", joined ({ type, compressedInt (1), bypassOn, hugeCount }), false },
        { "2^31 - 1 properties", joined ({ type, hugeCount, bypassOn }), false },
        { "a value of 2^31 - 1 bytes", joined ({ type, compressedInt (1), streamString ("Bypass"), hugeCount, Bytes { 2 } }), false },
        { "a child of the wrapper's own",
          joined ({ type, compressedInt (1), bypassOn, compressedInt (1), type, compressedInt (0), compressedInt (0) }),
          false },
        { "a byte after the wrapper's own", joined ({ wrapperPrivateData (true), Bytes { 0 } }), false },
        { "the bypass as a number", joined ({ type, compressedInt (1), streamString ("Bypass"), compressedInt (5), Bytes { 1, 1, 0, 0, 0 }, compressedInt (0) }), false },
    };
}

/** Caps this process's address space at 8 GB, so that a reader that asks for tens of gigabytes
    fails here as it does in a host with such a limit. Not under the sanitizers, which reserve
    terabytes of shadow memory.
*/
inline void capAddressSpaceAt8GB()
{
#ifndef TERVIX_SANITIZED_BUILD
    rlimit limit {};
    getrlimit (RLIMIT_AS, &limit);
    const rlim_t cap = 8ull << 30;

    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap)
    {
        limit.rlim_cur = cap;
        setrlimit (RLIMIT_AS, &limit);
    }
#endif
}
} // namespace korvalith::test
