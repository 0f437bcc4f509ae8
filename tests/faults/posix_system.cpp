// The fault program's needs on POSIX: an address-space cap, descriptors.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/faults/child_system.h"

namespace child_system {

namespace {

// Makes the stack pages that raising and unwinding will use part of the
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
void make_system_fault(std::string_view /*mode*/, std::string_view /*argument*/) {}

}  // namespace child_system
