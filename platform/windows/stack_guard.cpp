// The stack protector's guard value and its failure, for the Windows programs.
//
// Without these, GCC's libssp would bring its own, whose guard comes from
// ADVAPI32's CryptGenRandom: one more system DLL loaded into every run (with
// the DLLs it needs in turn, several MiB of a run's memory). The guard is
// made as the Windows C run-times make theirs, from the kernel's counters,
// times and ids and the stack's randomised address; it is set by a
// constructor, as libssp sets its own.
#include <windows.h>

#include <cstdint>

namespace {

// Functions that change or cannot trust the guard carry no check of it.
#define VX_NO_STACK_CHECK __attribute__((no_stack_protector, noinline))

VX_NO_STACK_CHECK std::uint64_t unpredictable_bits() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter{};
  static_cast<void>(QueryPerformanceCounter(&counter));  // cannot fail on Windows XP and later
  std::uint64_t bits = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  bits ^= static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15u;
  bits ^= (std::uint64_t{GetCurrentProcessId()} << 32) ^ GetCurrentThreadId();
  bits ^= GetTickCount64() << 16;
  const int on_stack = 0;
  bits ^= reinterpret_cast<std::uintptr_t>(&on_stack) * 0xC2B2AE3D27D4EB4Fu;
  return bits;
}

}  // namespace

extern "C" {

std::uintptr_t __stack_chk_guard = 0;

// A low byte of 0 stops an overrun that copies a string at the guard.
VX_NO_STACK_CHECK __attribute__((constructor)) void vx_set_stack_guard() {
  __stack_chk_guard = static_cast<std::uintptr_t>(unpredictable_bits()) & ~std::uintptr_t{0xFF};
  if (__stack_chk_guard == 0) __stack_chk_guard = 0xFF0A0D00u;
}

// The stack of the failing function has been overwritten: nothing of the
// run can be trusted, so the process ends at once, as a program of the
// Windows C run-time ends on the same fault, with STATUS_STACK_BUFFER_OVERRUN.
[[noreturn]] VX_NO_STACK_CHECK void __stack_chk_fail() {
  constexpr char message[] = "*** stack smashing detected ***: terminated\n";
  DWORD written = 0;
  // Nothing is left to do about a refused write.
  static_cast<void>(WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr));
  static_cast<void>(TerminateProcess(GetCurrentProcess(), 0xC0000409u));
  __builtin_trap();
}

}  // extern "C"
