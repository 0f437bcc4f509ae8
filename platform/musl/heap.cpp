// The heap on musl: blocks carved from pages of the program's own, reused
// through a free list per size, in place of musl's allocator.
//
// musl's mallocng spends more on this program's few small blocks (its group
// bookkeeping, the checks of each free) than the rest of a run spends on its
// work. A run takes a handful of blocks and the companion takes the same few
// sizes again and again, so a list per 16-byte size gives every freed block
// back to the next request of its size. Each block keeps its usable size,
// the size asked rounded up to 16 bytes, in a header that keeps the block
// behind it aligned as malloc aligns. The pages come from mmap, which a
// data-segment limit refuses as it refuses the C library's own heap: that
// refusal is the heap's exhaustion.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::size_t step = alignof(std::max_align_t);
constexpr std::size_t header = step;
// Blocks up to this usable size come from the shared pages and go back to
// their size's list; larger ones are mapped and unmapped one by one.
constexpr std::size_t largest_listed = 4096;
constexpr std::size_t region_size = 64 * 1024;
static_assert(header + largest_listed <= region_size);

struct free_block_link {
  free_block_link* next;
};

// What the heap holds between calls: the lists of freed blocks by usable
// size, and the rest of the pages it carves new blocks from.
struct heap_state {
  free_block_link* free_lists[largest_listed / step + 1];
  char* next;
  char* end;
};

heap_state the_heap;

std::size_t* header_of(void* block) { return reinterpret_cast<std::size_t*>(static_cast<char*>(block) - header); }

void* mapped(std::size_t length) {
  void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

std::size_t page_rounded(std::size_t length) {
  constexpr std::size_t page = 4096;
  return (length + page - 1) & ~(page - 1);
}

// A new listed block of `usable` bytes from the pages, or null when no page
// can be had.
char* carved(std::size_t usable) {
  const std::size_t length = header + usable;
  if (static_cast<std::size_t>(the_heap.end - the_heap.next) < length) {
    // The rest of the old region, shorter than one block, is left unused.
    char* const region = static_cast<char*>(mapped(region_size));
    if (region == nullptr) return nullptr;
    the_heap.next = region;
    the_heap.end = region + region_size;
  }
  char* const base = the_heap.next;
  the_heap.next += length;
  return base;
}

}  // namespace

void* allocate_block(std::size_t size) {
  if (size > SIZE_MAX / 2) return nullptr;  // no mapping can be that large
  const std::size_t usable = (size == 0 ? step : (size + step - 1) & ~(step - 1));
  char* base = nullptr;
  if (usable <= largest_listed) {
    free_block_link*& list = the_heap.free_lists[usable / step];
    if (list != nullptr) {
      char* const block = reinterpret_cast<char*>(list);
      list = list->next;
      return block;  // its header still holds its size
    }
    base = carved(usable);
  } else {
    base = static_cast<char*>(mapped(page_rounded(header + usable)));
  }
  if (base == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(base) = usable;
  return base + header;
}

void free_block(void* block) {
  if (block == nullptr) return;
  const std::size_t usable = *header_of(block);
  if (usable <= largest_listed) {
    free_block_link*& list = the_heap.free_lists[usable / step];
    list = new (block) free_block_link{list};
  } else {
    // Unmapping pages that were mapped whole only fails for a wrong address.
    static_cast<void>(munmap(header_of(block), page_rounded(header + usable)));
  }
}

std::size_t usable_size(void* block) { return *header_of(block); }

}  // namespace platform
