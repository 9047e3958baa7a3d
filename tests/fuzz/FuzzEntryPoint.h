#pragma once

#include <cstddef>
#include <cstdint>

/** libFuzzer's entry point, which each fuzz program defines around one of the harness functions. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
