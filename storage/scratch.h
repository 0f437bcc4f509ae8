// The run's scratch storage: a stack of heap chunks for short-lived data,
// released back to a mark by the region that set it.
#pragma once

#include <cstddef>

namespace storage {

struct scratch_chunk;

struct scratch_mark {
  scratch_chunk* chunk;
  std::size_t used;
};

// Allocates the first chunk; the run's first heap allocation.
void scratch_initialize();
scratch_mark scratch_mark_now();
// Storage for `size` bytes until the next release past this point; may raise STORAGE_ERROR.
char* scratch_allocate(std::size_t size);
// Gives back everything allocated since `mark`.
void scratch_release(scratch_mark mark);
// Returns every chunk to the allocator.
void scratch_finalize();

}  // namespace storage
