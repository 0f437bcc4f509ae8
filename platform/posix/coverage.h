// The coverage build's counters written before a process ends without exit's
// clean-up; in every other build nothing, and no trace of it in the program.
#pragma once

namespace platform {

#if VX_COVERAGE
void write_coverage();  // platform/posix/coverage.cpp
#else
inline void write_coverage() {}
#endif

}  // namespace platform
