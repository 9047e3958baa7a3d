#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tervix_test
{
/** What an X window shows now, read back from the X server (not painted again): one 0xRRGGBB value
    per pixel, row after row. Empty when the window or the display cannot be read.
*/
std::vector<std::uint32_t> readWindowPixels (void* nativeWindow, int width, int height);

/** How two pictures of the same width differ, pixel for pixel: empty when they are the same,
    else how many pixels differ and where the first is (for a failure message).
*/
std::string describePixelDifference (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width);
} // namespace tervix_test
