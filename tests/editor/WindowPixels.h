#pragma once

#include <cstdint>
#include <vector>

namespace tervix_test
{
/** What an X window shows now, read back from the X server (not painted again): one 0xRRGGBB value
    per pixel, row after row. Empty when the window or the display cannot be read.
*/
std::vector<std::uint32_t> readWindowPixels (void* nativeWindow, int width, int height);
} // namespace tervix_test
