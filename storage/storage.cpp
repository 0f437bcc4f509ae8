// Allocation and release through the platform heap, counted against the limit.
#include "storage/storage.h"

#include <cctype>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "platform/platform.h"

namespace storage {

namespace {

constexpr std::uint32_t no_limit = 4294967295U;
constexpr std::uint32_t slack = 4096;

storage_counter the_counter;

const char* limit_from_environment() { return platform::get_environment("VXRT_MEMORY_LIMIT"); }

// atoi's reading (blanks, a sign, digits), saturated instead of overflowing.
std::int64_t read_decimal(const char* text) {
  while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)) != 0) ++text;
  const bool minus = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  return minus ? -value : (value > 2147483647LL ? 2147483647LL : value);
}

}  // namespace

std::uint32_t initial_counter(const char* limit_text) {
  if (limit_text == nullptr) return no_limit;
  const std::int64_t kib = read_decimal(limit_text);
  // A negative limit allows nothing, as 0 does; one past the counter's range is no limit.
  if (kib <= 0) return slack;
  const std::int64_t bytes = kib * 1024 + slack;
  return bytes >= no_limit ? no_limit : static_cast<std::uint32_t>(bytes);
}

void* allocate_counted(storage_counter& counter, std::size_t size, const char* (*limit_text)()) {
  // A request the 32-bit counter cannot hold with its slack is too large to count.
  if (size >= no_limit - slack) failures::raise_exception(failures::STORAGE_ERROR, "object too large");
  const auto n = static_cast<std::uint32_t>(size);
  const std::uint32_t actual = n == 0 ? 1 : n;
  if (counter.value <= actual + slack) {
    if (counter.value == 0) counter.value = initial_counter(limit_text());
    if (counter.value <= n + slack) failures::raise_exception(failures::STORAGE_ERROR, "heap memory limit exceeded");
  }
  void* block = platform::allocate_block(actual);
  if (block == nullptr) failures::raise_exception(failures::STORAGE_ERROR, "heap exhausted");
  counter.value -= static_cast<std::uint32_t>(platform::usable_size(block));
  return block;
}

void release_counted(storage_counter& counter, void* block) {
  if (block == nullptr) return;
  counter.value += static_cast<std::uint32_t>(platform::usable_size(block));
  platform::free_block(block);
}

void* allocate(std::size_t size) { return allocate_counted(the_counter, size, limit_from_environment); }
void release(void* block) { release_counted(the_counter, block); }

std::size_t size_sum(std::size_t a, std::size_t b) {
  std::size_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) failures::raise_exception(failures::STORAGE_ERROR, "object too large");
  return sum;
}

}  // namespace storage
