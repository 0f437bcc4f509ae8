// Scratch storage: allocation after a mark, release back to it, and requests
// larger than a chunk.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failures/exception_data.h"
#include "storage/scratch.h"
#include "tests/support/expect_failure.h"

namespace {

using storage::scratch_allocate;
using storage::scratch_mark;
using storage::scratch_mark_now;
using storage::scratch_release;

bool aligned(const char* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0; }

// The C library's statistics follow the heap, unless a sanitizer or valgrind replaced it.
bool heap_statistics_seen() {
  const std::size_t before = mallinfo2().uordblks;
  void* volatile block = std::malloc(20000);  // volatile: the pair may not be folded away
  const std::size_t during = mallinfo2().uordblks;
  std::free(block);
  return during >= before + 20000;
}

class scratch_test : public testing::Test {
 protected:
  void SetUp() override {
    storage::scratch_initialize();
    start = scratch_mark_now();
  }
  void TearDown() override { scratch_release(start); }

  scratch_mark start{};
};

// Without a chunk (before the first or after the last is given back) a mark
// holds nothing, an allocation takes a chunk of its own and a release to that
// mark returns it; a second initialisation keeps the chunk it finds.
TEST(scratch, without_a_chunk_marks_allocates_and_releases_and_initialises_once) {
  storage::scratch_finalize();
  const scratch_mark none = scratch_mark_now();
  EXPECT_EQ(none.chunk, nullptr);
  EXPECT_EQ(none.used, 0u);
  char* a = scratch_allocate(8);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(aligned(a));
  EXPECT_NE(scratch_mark_now().chunk, nullptr);
  scratch_release(none);
  EXPECT_EQ(scratch_mark_now().chunk, nullptr);
  storage::scratch_initialize();
  const scratch_mark first = scratch_mark_now();
  ASSERT_NE(first.chunk, nullptr);
  storage::scratch_initialize();
  EXPECT_EQ(scratch_mark_now().chunk, first.chunk);
  EXPECT_EQ(scratch_mark_now().used, first.used);
}

TEST_F(scratch_test, allocations_are_disjoint_aligned_and_reused_after_release) {
  char* a = scratch_allocate(10);
  char* b = scratch_allocate(1);
  char* c = scratch_allocate(0);
  EXPECT_TRUE(aligned(a));
  EXPECT_TRUE(aligned(b));
  EXPECT_TRUE(aligned(c));
  EXPECT_GE(b, a + 10);
  EXPECT_GE(c, b + 1);
  scratch_release(start);
  EXPECT_EQ(scratch_allocate(10), a);
}

TEST_F(scratch_test, release_to_an_inner_mark_keeps_what_came_before_it) {
  char* outer = scratch_allocate(32);
  std::memset(outer, 'o', 32);
  const scratch_mark inner = scratch_mark_now();
  char* first_inner = scratch_allocate(24);
  scratch_release(inner);
  char* again = scratch_allocate(24);
  EXPECT_EQ(again, first_inner);
  std::memset(again, 'i', 24);
  EXPECT_EQ(std::string(outer, 32), std::string(32, 'o'));
}

TEST_F(scratch_test, a_request_larger_than_a_chunk_gets_a_chunk_of_its_own) {
  char* small = scratch_allocate(16);
  char* big = scratch_allocate(5000);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(aligned(big));
  std::memset(big, 'b', 5000);
  char* after = scratch_allocate(16);
  std::memset(after, 'a', 16);
  EXPECT_EQ(std::string(big, 5000), std::string(5000, 'b'));
  EXPECT_TRUE(after + 16 <= big || after >= big + 5000);
  EXPECT_TRUE(small + 16 <= big || small >= big + 5000);
  scratch_release(start);
  EXPECT_EQ(scratch_allocate(16), small);
}

TEST_F(scratch_test, release_to_a_mark_in_an_older_chunk_returns_the_newer_chunks) {
  if (!heap_statistics_seen()) GTEST_SKIP() << "the heap in use keeps no statistics (sanitizer or valgrind)";
  // Chunks too large for the C library's per-thread cache of freed blocks,
  // so that their release shows in its statistics at once.
  const std::size_t in_use = mallinfo2().uordblks;
  for (int i = 0; i < 3; ++i) static_cast<void>(scratch_allocate(2000));
  static_cast<void>(scratch_allocate(20000));
  const std::size_t grown = mallinfo2().uordblks;
  scratch_release(start);
  const std::size_t released = mallinfo2().uordblks;
  EXPECT_GT(grown, in_use + 26000);
  EXPECT_EQ(released, in_use);
}

// Requests near the largest size: rounding up to the alignment, or adding the
// chunk's header, would wrap round to a small block that the caller then
// writes far past. Each is refused, and the scratch storage is as it was.
TEST_F(scratch_test, a_request_whose_rounding_or_chunk_size_would_wrap_is_too_large) {
  struct too_large_case {
    const char* what;
    std::size_t size;
  };
  const too_large_case cases[] = {
      {"the largest size", SIZE_MAX},
      {"rounding up wraps to 0", SIZE_MAX - 14},
      {"rounded exactly, the chunk header wraps", SIZE_MAX - 31},
      {"no wrap, beyond what the storage counter holds", SIZE_MAX / 2},
      {"the first size the storage counter refuses", 4294967295U - 4096},
  };
  char* before = scratch_allocate(16);
  const scratch_mark mark = scratch_mark_now();
  for (const too_large_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FAILURE(scratch_allocate(c.size), failures::STORAGE_ERROR, "object too large");
    const scratch_mark now = scratch_mark_now();
    EXPECT_EQ(now.chunk, mark.chunk);
    EXPECT_EQ(now.used, mark.used);
  }
  EXPECT_EQ(scratch_allocate(16), before + 16);
}

}  // namespace
