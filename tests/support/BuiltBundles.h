#pragma once

// Where this build put the plug-in's bundles; CMake gives every test program and benchmark the
// paths (tests/support/CMakeLists.txt).

namespace testsupport
{
/** The VST3 bundle folder (Tervix v3.vst3). */
inline const char* vst3BundlePath()
{
    return TERVIX_VST3_BUNDLE;
}

/** The LV2 bundle folder (Tervix v3.lv2). */
inline const char* lv2BundlePath()
{
    return TERVIX_LV2_BUNDLE;
}
} // namespace testsupport
