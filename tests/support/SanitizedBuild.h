#pragma once

// Whether this program is built with a sanitizer, as GCC and clang each tell it:
// TERVIX_SANITIZED_BUILD with any of the address, thread and memory sanitizers,
// TERVIX_ADDRESS_SANITIZER with the address sanitizer.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TERVIX_SANITIZED_BUILD 1
#endif
#if __has_feature(address_sanitizer)
#define TERVIX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TERVIX_SANITIZED_BUILD 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TERVIX_ADDRESS_SANITIZER 1
#endif
