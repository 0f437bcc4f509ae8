// The report fuzz target's seams of writing, heap and process end.
#include "tests/fuzz/seams/report_end.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "platform/platform.h"

namespace fuzz_report_end {

std::jmp_buf way_back;

namespace {
observed_end the_end;
std::uint64_t refused_mask = 0;
bool heap_refusing = false;
}  // namespace

void begin(std::uint64_t refused, bool heap_refuses) {
  const long in_use = the_end.blocks_in_use;
  the_end = observed_end{};
  the_end.blocks_in_use = in_use;
  refused_mask = refused;
  heap_refusing = heap_refuses;
}

const observed_end& seen() { return the_end; }

}  // namespace fuzz_report_end

namespace platform {

using fuzz_report_end::the_end;

int put_char(int ch, stream s) {
  if (s != standard_error()) {
    ++the_end.other_writes;
    return std::fputc(ch, s);
  }
  const std::size_t i = the_end.stderr_requests++;
  if (((fuzz_report_end::refused_mask >> (i % 64)) & 1) != 0) return EOF;
  the_end.err += static_cast<char>(ch);
  return ch;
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
  if (block != nullptr) --the_end.blocks_in_use;
  std::free(block);
}

std::size_t usable_size(void* block) { return malloc_usable_size(block); }

void exit_process(int status) {
  the_end.ends.push_back({'x', status});
  failures::raise_exception(failures::PROGRAM_ERROR, "the process ends here");
}

void end_normally(int status) {
  the_end.ends.push_back({'n', status});
  std::longjmp(fuzz_report_end::way_back, 1);
}

void end_at_once(int status) {
  the_end.ends.push_back({'a', status});
  std::longjmp(fuzz_report_end::way_back, 1);
}

}  // namespace platform
