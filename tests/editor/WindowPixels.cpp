// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status ...) would clash with
// them. The library is opened at run time, as the framework itself opens it.

#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

namespace tervix_test
{
std::vector<std::uint32_t> readWindowPixels (void* nativeWindow, int width, int height)
{
    using OpenDisplay = Display* (*) (const char*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    using Sync = int (*) (Display*, Bool);

    static auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr || width <= 0 || height <= 0)
        return {};

    static auto openDisplay = (OpenDisplay) dlsym (library, "XOpenDisplay");
    static auto getImage = (GetImage) dlsym (library, "XGetImage");
    static auto sync = (Sync) dlsym (library, "XSync");

    if (openDisplay == nullptr || getImage == nullptr || sync == nullptr)
        return {};

    // One connection of its own for the life of the test program.
    static auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return {};

    sync (display, False);
    auto* image = getImage (display, (Drawable) reinterpret_cast<std::uintptr_t> (nativeWindow), 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels;
    pixels.reserve ((std::size_t) width * (std::size_t) height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back ((std::uint32_t) XGetPixel (image, x, y) & 0xFFFFFFu);

    XDestroyImage (image);
    return pixels;
}

std::string describePixelDifference (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width)
{
    if (a.size() != b.size())
        return "images of different sizes";

    std::size_t count = 0;
    std::size_t first = 0;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && count++ == 0)
            first = i;

    if (count == 0)
        return {};

    return std::to_string (count) + " pixels differ, the first at x " + std::to_string (first % (std::size_t) width)
        + ", y " + std::to_string (first / (std::size_t) width);
}
} // namespace tervix_test
