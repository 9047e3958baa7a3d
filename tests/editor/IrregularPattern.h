#pragma once

#include <string>

namespace tervix_test
{
/** 32 steps of a pattern with no period shorter than 32, so every loop copy is visible. */
inline const std::string kIrregular = "11010011100010111101100101000111";
} // namespace tervix_test
