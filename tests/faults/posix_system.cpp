// The fault program's needs on POSIX: an address-space cap, descriptors, a replaced stderr.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tests/faults/child_system.h"

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io.h"

namespace child_system {

namespace {

// Makes the stack pages that raising and reporting will use part of the
// address space before the address space is capped.
__attribute__((noinline)) void touch_stack() {
  volatile char pages[256 * 1024];
  for (std::size_t i = 0; i < sizeof pages; i += 1024) pages[i] = 1;
}

}  // namespace

const char* const empty_file_name = "/dev/null";

void cap_address_space(std::size_t headroom) {
  touch_stack();
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::exit(3);
  std::fclose(statm);
  const rlim_t used = static_cast<rlim_t>(pages) * 4096;
  const rlimit cap{used + headroom, used + headroom};
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(3);
}

void close_descriptor_under(std::FILE* stream) {
  if (::close(fileno(stream)) != 0) std::exit(3);
}

// Every fault POSIX can make is one the portable program makes.
// A failure whose report meets a fault inside the C library's writing: the
// standard error stream is replaced by one that is no stream at all (where
// the C library lets its standard streams be replaced).
void make_system_fault(std::string_view mode, std::string_view /*argument*/) {
  if (mode != "fault-in-report") return;
  text_io::put_line("before the failure");
  stderr = reinterpret_cast<std::FILE*>(std::uintptr_t{16});
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:2 explicit raise");
}

}  // namespace child_system
