// Scratch chunks, each allocated through the storage allocator and chained.
#include "storage/scratch.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "storage/storage.h"

namespace storage {

// Bytes are handed out by advancing `used` in the top chunk, and a request that does not fit
// pushes a new chunk. A mark records the top chunk and its fill, so a release pops what lies above
// and resets that fill. Release marks newest first: one whose chunk is gone matches nothing and
// empties the stack.
struct alignas(std::max_align_t) scratch_chunk {
  scratch_chunk* previous;
  std::size_t capacity;
  std::size_t used;
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

constexpr std::size_t default_chunk = 512;

scratch_chunk* top_chunk = nullptr;

void push_chunk(std::size_t capacity) {
  // This may raise, so the chain is changed only afterwards.
  void* block = allocate(size_sum(sizeof(scratch_chunk), capacity));
  top_chunk = new (block) scratch_chunk{top_chunk, capacity, 0};
}

void pop_chunk() {
  scratch_chunk* chunk = top_chunk;
  top_chunk = chunk->previous;
  release(chunk);
}

// Rounded up to the alignment; a size that would wrap round to a small one is refused.
std::size_t aligned(std::size_t size) {
  constexpr std::size_t step = alignof(std::max_align_t);
  // With a step of 16, 17 becomes 32 and 16 stays 16.
  return size_sum(size, step - 1) & ~(step - 1);
}

}  // namespace

void scratch_initialize() {
  if (top_chunk == nullptr) push_chunk(default_chunk);
}

scratch_mark scratch_mark_now() { return {top_chunk, top_chunk == nullptr ? 0 : top_chunk->used}; }

char* scratch_allocate(std::size_t size) {
  // Size 0 still takes a full step, so its address is not given out twice.
  const std::size_t n = aligned(std::max<std::size_t>(size, 1));
  // `used` never exceeds `capacity`, so the subtraction cannot wrap.
  if (top_chunk == nullptr || top_chunk->capacity - top_chunk->used < n) {
    push_chunk(std::max(n, default_chunk));
  }
  char* start = top_chunk->bytes() + top_chunk->used;
  top_chunk->used += n;
  return start;
}

void scratch_release(scratch_mark mark) {
  while (top_chunk != nullptr && top_chunk != mark.chunk) pop_chunk();
  if (top_chunk != nullptr) top_chunk->used = mark.used;
}

void scratch_finalize() {
  while (top_chunk != nullptr) pop_chunk();
}

}  // namespace storage
