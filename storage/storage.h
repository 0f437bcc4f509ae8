// The storage allocator: all heap use of the system, under the optional
// VXRT_MEMORY_LIMIT cap kept in an unsigned 32-bit counter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storage {

// Bytes that may still be allocated; 0 until the first allocation sets it.
struct storage_counter {
  std::uint32_t value = 0;
};

// The counter's first value for a VXRT_MEMORY_LIMIT text (null: not defined).
// The text is read as atoi reads it, in KiB, plus 4096 bytes; values that do
// not fit the counter are clamped instead of wrapping.
std::uint32_t initial_counter(const char* limit_text);

// The allocation rules on a given counter; `limit_text` is asked for only when
// the counter is still 0. Raises STORAGE_ERROR.
void* allocate_counted(storage_counter& counter, std::size_t size, const char* (*limit_text)());
void release_counted(storage_counter& counter, void* block);

// The run's allocator, on the process-wide counter.
void* allocate(std::size_t size);
void release(void* block);

// a + b, for a size on its way to an allocation or a copy: STORAGE_ERROR
// "object too large" when the sum would wrap past the largest size, so that
// it never comes out as a small block.
std::size_t size_sum(std::size_t a, std::size_t b);

}  // namespace storage
