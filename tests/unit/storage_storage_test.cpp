// The storage allocator: the limit variable's reading, the limit test at its
// boundary, the counter kept in usable sizes, and the three storage failures.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <optional>
#include <string>

#include "failures/exception_data.h"
#include "storage/storage.h"
#include "tests/support/expect_failure.h"

namespace {

using storage::allocate_counted;
using storage::release_counted;
using failures::STORAGE_ERROR;
using storage::storage_counter;

// Checks the arithmetic of a 32-bit counter of the bytes still allowed, from the limit text it
// starts with to the blocks charged against it. A fresh counter takes its start from the limit
// variable at the first allocation that gets as far as the limit test. Each block then lowers it
// by the usable size malloc reports, and release_counted adds the same amount back. The fixture
// passes counted_limit as the reader, so tests can set the text and count the reads.
constexpr std::uint32_t no_limit = 4294967295U;

struct limit_case {
  std::optional<std::string> text;  // no value: the variable is not defined
  std::uint32_t counter;
};

TEST(initial_counter, reads_the_limit_in_kib_plus_4096_bytes) {
  // Leading digits count and the rest is ignored, so "1 2" gives 1024 + 4096 = 5120. Text without
  // a number reads as 0, unlike a variable that is not defined. 4194300 * 1024 + 4096 is exactly
  // 2^32, which 32 bits would wrap to 0, a limit that refuses everything; it becomes no_limit
  // instead.
  const limit_case cases[] = {
      {std::nullopt, no_limit},
      {"0", 4096},
      {"", 4096},
      {"abc", 4096},
      {"12", 12 * 1024 + 4096},
      {" 12", 12 * 1024 + 4096},
      {"\t\n 12", 12 * 1024 + 4096},
      {"+12", 12 * 1024 + 4096},
      {"12abc", 12 * 1024 + 4096},
      {"0012", 12 * 1024 + 4096},
      {"1 2", 1024 + 4096},
      {"- 12", 4096},
      // A negative limit allows no more than 0 does.
      {"-1", 4096},
      {"-5", 4096},
      {"-99999999999999999999", 4096},
      // The largest limit that the counter holds, and the first past it.
      {"4194299", 4294966272U},
      {"4194300", no_limit},
      {"2147483647", no_limit},
      {"99999999999999999999", no_limit},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.text ? "\"" + *c.text + "\"" : std::string("not defined"));
    EXPECT_EQ(storage::initial_counter(c.text ? c.text->c_str() : nullptr), c.counter);
  }
}

// A limit variable that counts how often it is read.
int limit_reads = 0;
// Null stands for a variable that is not defined.
const char* limit_value = nullptr;
const char* counted_limit() {
  ++limit_reads;
  return limit_value;
}

class allocate_counted_test : public testing::Test {
 protected:
  // These two are globals and would carry over from the test before; the counter is new with each
  // fixture object.
  void SetUp() override {
    limit_reads = 0;
    limit_value = nullptr;
  }
  void* allocate(std::size_t size) { return allocate_counted(counter, size, counted_limit); }

  storage_counter counter;
};

TEST_F(allocate_counted_test, refuses_sizes_the_counter_cannot_hold_as_object_too_large) {
  counter.value = no_limit;
  // An allocation needs a counter of at least size + 4097. For 4294967295 - 4096 that is 2^32, one
  // more than 32 bits hold. The powers of two have low 32 bits of 0, so a size cut to 32 bits
  // would pass for an empty request.
  for (const std::size_t size : {std::size_t{4294967295U}, std::size_t{4294967295U - 4096},
                                 std::size_t{1} << 32, std::size_t{1} << 40, SIZE_MAX}) {
    SCOPED_TRACE(size);
    EXPECT_FAILURE(allocate(size), STORAGE_ERROR, "object too large");
  }
  EXPECT_EQ(counter.value, no_limit);
  EXPECT_EQ(limit_reads, 0);
}

TEST_F(allocate_counted_test, a_size_just_below_that_is_counted_against_the_limit) {
  limit_value = "0";
  EXPECT_FAILURE(allocate(4294967295U - 4097), STORAGE_ERROR, "heap memory limit exceeded");
}

TEST_F(allocate_counted_test, limit_test_fails_at_size_plus_4096_and_passes_one_above) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{5000}}) {
    SCOPED_TRACE(n);
    counter.value = static_cast<std::uint32_t>(n + 4096);
    EXPECT_FAILURE(allocate(n), STORAGE_ERROR, "heap memory limit exceeded");
    EXPECT_EQ(counter.value, n + 4096);

    // For n = 100, a counter of 4196 is refused and 4197 passes. If malloc makes 104 bytes usable,
    // the counter falls to 4093, and the release must bring back those 104, not the 100 asked for.
    counter.value = static_cast<std::uint32_t>(n + 4097);
    void* block = allocate(n);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(counter.value, n + 4097 - malloc_usable_size(block));
    release_counted(counter, block);
    EXPECT_EQ(counter.value, n + 4097);
  }
  EXPECT_EQ(limit_reads, 0);
}

TEST_F(allocate_counted_test, first_allocation_reads_the_limit_once) {
  limit_value = "1";
  void* first = allocate(100);
  const std::uint32_t after_first = 1024 + 4096 - static_cast<std::uint32_t>(malloc_usable_size(first));
  EXPECT_EQ(counter.value, after_first);
  // Below the slack now: the test is made again, on the counter as it stands.
  EXPECT_FAILURE(allocate(after_first - 4096), STORAGE_ERROR, "heap memory limit exceeded");
  // With 104 usable bytes in the first block the counter stands at 5120 - 104 = 5016, so 920 bytes
  // are refused and 919 pass.
  void* second = allocate(after_first - 4097);
  EXPECT_EQ(counter.value, after_first - malloc_usable_size(second));
  release_counted(counter, second);
  release_counted(counter, first);
  EXPECT_EQ(counter.value, 1024U + 4096U);
  EXPECT_EQ(limit_reads, 1);
}

TEST_F(allocate_counted_test, a_limit_of_zero_refuses_every_allocation_and_is_read_once) {
  limit_value = "0";
  EXPECT_FAILURE(allocate(0), STORAGE_ERROR, "heap memory limit exceeded");
  EXPECT_EQ(counter.value, 4096U);
  // The refused request has already set the counter to 4096, so this one is tested against it
  // without another read.
  EXPECT_FAILURE(allocate(1), STORAGE_ERROR, "heap memory limit exceeded");
  EXPECT_EQ(limit_reads, 1);
}

TEST_F(allocate_counted_test, without_the_variable_there_is_no_limit) {
  void* block = allocate(1 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(counter.value, no_limit - malloc_usable_size(block));
  EXPECT_EQ(limit_reads, 1);
  release_counted(counter, block);
  EXPECT_EQ(counter.value, no_limit);
}

TEST_F(allocate_counted_test, a_zero_size_request_gets_a_block_of_its_own) {
  counter.value = no_limit;
  void* a = allocate(0);
  // Asked for while the first is still held, since a freed block could come back at the same
  // address.
  void* b = allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_GE(malloc_usable_size(a), 1U);
  EXPECT_EQ(counter.value, no_limit - malloc_usable_size(a) - malloc_usable_size(b));
  release_counted(counter, a);
  release_counted(counter, b);
  EXPECT_EQ(counter.value, no_limit);
}

TEST_F(allocate_counted_test, releasing_no_block_adds_nothing) {
  counter.value = 5000;
  release_counted(counter, nullptr);
  EXPECT_EQ(counter.value, 5000U);
}

// The sum of two sizes on the way to an allocation or a copy: exact up to the
// largest size, refused past it rather than wrapped.
TEST(size_sum, adds_up_to_the_largest_size_and_refuses_past_it) {
  struct sum_case {
    std::size_t a;
    std::size_t b;
    std::optional<std::size_t> sum;  // no value: refused
  };
  // Wrapped, SIZE_MAX + 1 and twice SIZE_MAX / 2 + 1 would both give 0, and twice SIZE_MAX would
  // give SIZE_MAX - 1. Both operand orders are tried at the edge.
  const sum_case cases[] = {
      {0, 0, 0},
      {17, 80, 97},
      {SIZE_MAX, 0, SIZE_MAX},
      {SIZE_MAX - 1, 1, SIZE_MAX},
      {1, SIZE_MAX - 1, SIZE_MAX},
      {SIZE_MAX, 1, std::nullopt},
      {1, SIZE_MAX, std::nullopt},
      {SIZE_MAX / 2 + 1, SIZE_MAX / 2 + 1, std::nullopt},
      {SIZE_MAX, SIZE_MAX, std::nullopt},
  };
  for (const sum_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
    if (c.sum) {
      EXPECT_EQ(storage::size_sum(c.a, c.b), *c.sum);
      continue;
    }
    EXPECT_FAILURE(storage::size_sum(c.a, c.b), STORAGE_ERROR, "object too large");
  }
}

}  // namespace
