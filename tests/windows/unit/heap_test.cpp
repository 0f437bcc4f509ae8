// The heap on Windows: msvcrt's usable size is the size asked for, so the
// storage counter goes down by exactly what each allocation asks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "storage/storage.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t sizes[] = {1, 2, 7, 8, 9, 15, 16, 17, 100, 4095, 4096, 4097, 100000, 1 << 20};

TEST(usable_size, is_the_size_asked_for) {
  for (const std::size_t size : sizes) {
    void* block = platform::allocate_block(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(platform::usable_size(block), size);
    platform::free_block(block);
  }
}

const char* limit_of_2_mib() { return "2048"; }

TEST(storage_counter, goes_down_by_the_size_asked_and_back_up_on_release) {
  constexpr std::uint32_t start = 2 * 1024 * 1024 + 4096;
  for (const std::size_t size : sizes) {
    storage::storage_counter counter;
    void* block = storage::allocate_counted(counter, size, limit_of_2_mib);
    EXPECT_EQ(counter.value, start - size) << size;
    storage::release_counted(counter, block);
    EXPECT_EQ(counter.value, start) << size;
  }
}

}  // namespace
