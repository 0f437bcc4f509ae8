// The report fuzz target's seams of writing, heap and process end.
#include "tests/fuzz/seams/report_end.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "platform/platform.h"

namespace fuzz_report_end {

// Must be set by setjmp before a run can reach end_normally or end_at_once, and the function that
// called setjmp must still be active then.
std::jmp_buf way_back;

namespace {
observed_end the_end;
std::uint64_t the_plan = 0;
bool heap_refusing = false;
}  // namespace

// Byte i of the plan, lowest first, rules request i: 0 takes everything, b takes at most b - 1.
// With plan 0x0104 and 10 bytes offered, request 0 takes 3, request 1 takes none and request 2
// would take all.
std::size_t taken_by_request(std::uint64_t plan, std::size_t i, std::size_t n) {
  if (i >= 8) return n;
  const auto b = static_cast<std::size_t>((plan >> (8 * i)) & 0xff);
  if (b == 0) return n;
  return b - 1 < n ? b - 1 : n;
}

void begin(std::uint64_t plan, bool heap_refuses) {
  // The block count outlives the reset, so a block still held from an earlier run stays counted
  // until it is freed.
  const long in_use = the_end.blocks_in_use;
  the_end = observed_end{};
  the_end.blocks_in_use = in_use;
  the_plan = plan;
  heap_refusing = heap_refuses;
}

const observed_end& seen() { return the_end; }

}  // namespace fuzz_report_end

namespace platform {

using fuzz_report_end::the_end;

int put_char(int ch, stream s) {
  ++the_end.other_writes;
  return std::fputc(ch, s);
}

std::size_t write_once(stream s, const char* bytes, std::size_t length) {
  if (s != standard_error()) {
    ++the_end.other_writes;
    return std::fwrite(bytes, 1, length, s);
  }
  // The request is counted even when nothing is taken, as the model in the target counts it.
  const std::size_t i = the_end.stderr_requests++;
  const std::size_t taken = fuzz_report_end::taken_by_request(fuzz_report_end::the_plan, i, length);
  the_end.err.append(bytes, taken);
  return taken;
}

std::size_t write_to_error_descriptor(const char* bytes, std::size_t length) {
  return write_once(standard_error(), bytes, length);
}

bool write_block(const char* block, std::size_t length, stream s) {
  ++the_end.other_writes;
  return std::fwrite(block, length, 1, s) == 1;
}

void* allocate_block(std::size_t size) {
  if (fuzz_report_end::heap_refusing) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) ++the_end.blocks_in_use;
  return block;
}

void free_block(void* block) {
  // Null was never counted by allocate_block, so it must not lower the count.
  if (block != nullptr) --the_end.blocks_in_use;
  std::free(block);
}

std::size_t usable_size(void* block) { return malloc_usable_size(block); }

void exit_process(int status) {
  the_end.ends.push_back({'x', status});
  // The end is noted first, as the raise does not return.
  failures::raise_exception(failures::PROGRAM_ERROR, "the process ends here");
}

void end_normally(int status) {
  the_end.ends.push_back({'n', status});
  std::longjmp(fuzz_report_end::way_back, 1);
}

void end_at_once(int status) {
  the_end.ends.push_back({'a', status});
  // The 1 makes setjmp return nonzero, so the target does not raise again.
  std::longjmp(fuzz_report_end::way_back, 1);
}

}  // namespace platform
