// Whether a sanitizer's run-time stands in for the C library's heap, so that
// limits on the process's memory do not make allocations fail the usual way.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VX_HEAP_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_HEAP_REPLACED 1
#endif
#endif
