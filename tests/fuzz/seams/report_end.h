// The platform as the report's fuzz target sees it: standard error caught
// character by character and refused on request, the heap refused on
// request, and the ends of the process turned into a way back to the target.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_report_end {

struct process_end {
  char how;  // 'x' exit_process, 'n' end_normally, 'a' end_at_once
  int status;
};

// What one run did at the platform.
struct observed_end {
  std::string err;                  // the characters standard error took
  std::size_t stderr_requests = 0;  // characters offered to standard error
  std::size_t other_writes = 0;     // write requests to any other stream
  std::vector<process_end> ends;
  long blocks_in_use = 0;  // heap blocks given and not given back
};

// Starts a run: standard error refuses its i-th character (from 0) when bit
// i % 64 of `refused` is set; every heap allocation fails when `heap_refuses`.
void begin(std::uint64_t refused, bool heap_refuses);
const observed_end& seen();

// Set by the target; the end at once jumps back to it. exit_process cannot
// jump there itself, since it runs inside a handler region of the report:
// it raises instead, as a failure in the exit processing would, and the
// report's region then ends the process at once.
extern std::jmp_buf way_back;

}  // namespace fuzz_report_end
