#pragma once

// Whether this build runs under AddressSanitizer. GCC defines __SANITIZE_ADDRESS__ for it; clang
// does not, and answers only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUARROW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARROW_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(QUARROW_ADDRESS_SANITIZER)
#define QUARROW_ADDRESS_SANITIZER 0
#endif

inline constexpr bool builtWithAddressSanitizer = QUARROW_ADDRESS_SANITIZER != 0;
