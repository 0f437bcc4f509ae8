// The platform as the report's fuzz target sees it: standard error caught
// request by request, each taking a chosen part of what it is offered, the
// heap refused on request, and the ends of the process turned into a way
// back to the target.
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
  std::string err;                  // the bytes standard error took
  std::size_t stderr_requests = 0;  // write requests made to standard error
  std::size_t other_writes = 0;     // write requests to any other stream
  std::vector<process_end> ends;
  long blocks_in_use = 0;  // heap blocks given and not given back
};

// What the i-th request to standard error (from 0) takes of the n bytes it
// is offered, for the plan of the first eight requests: byte i of the plan 0
// takes them all, 1 refuses them, b takes at most b - 1; every request past
// the eighth takes them all.
std::size_t taken_by_request(std::uint64_t plan, std::size_t i, std::size_t n);

// Starts a run with that plan for standard error; every heap allocation
// fails when `heap_refuses`.
void begin(std::uint64_t plan, bool heap_refuses);
const observed_end& seen();

// Set by the target; the end at once jumps back to it. exit_process cannot
// jump there itself, since it runs inside a handler region of the report:
// it raises instead, as a failure in the exit processing would, and the
// report's region then ends the process at once.
extern std::jmp_buf way_back;

}  // namespace fuzz_report_end
