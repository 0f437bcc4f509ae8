// The C library's heap, with the usable size that msvcrt reports for a block.
#include <malloc.h>

#include <cstdlib>

#include "platform/platform.h"

namespace platform {

void* allocate_block(std::size_t size) { return std::malloc(size); }
void free_block(void* block) { std::free(block); }
std::size_t usable_size(void* block) { return _msize(block); }

}  // namespace platform
