// A test-only program on the same run-time layer that makes one real machine
// fault, named by its first argument, inside the run's lifecycle.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "failures/lifecycle.h"

namespace {

std::string_view chosen;

// Kept out of line and behind volatile data so that the compiler can neither
// fold the faults away nor prove that these functions never throw.
__attribute__((noinline)) int read_through(const volatile int* p) { return *p; }

volatile int zero = 0;
__attribute__((noinline)) int divide(int a) { return a / zero; }

volatile int depth_sink = 0;
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  depth_sink = frame[0];
  return recurse(depth + 1) + frame[depth % 2];
}

// x86 traps a misaligned access only while the alignment-check flag is set.
__attribute__((noinline)) int misaligned_read() {
#if defined(__x86_64__)
  alignas(8) static volatile char bytes[16] = {};
  __asm__ volatile("pushfq\n\torq $0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
  const int value = *reinterpret_cast<volatile const int*>(bytes + 1);
  __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
  return value;
#else
  return 0;
#endif
}

void make_fault() {
  if (chosen == "null-read") depth_sink = read_through(nullptr);
  else if (chosen == "odd-address-read") depth_sink = read_through(reinterpret_cast<const int*>(std::uintptr_t{1}));
  else if (chosen == "divide-by-zero") depth_sink = divide(1);
  else if (chosen == "stack-overflow") depth_sink = recurse(0);
  else if (chosen == "misaligned") depth_sink = misaligned_read();
  else if (chosen == "illegal-instruction") __builtin_trap();
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  if (argc > 1) chosen = argv[1];
  return failures::run_main(argc, argv, envp, make_fault);
}
