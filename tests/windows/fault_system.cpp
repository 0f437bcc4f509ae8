// The fault program's needs on Windows, and the faults only Windows has:
// privileged instructions, the trap flag, a frame handler's invalid answer,
// and exception codes raised as such.
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/faults/child_system.h"

// A frame handler that answers an access violation with no disposition the
// system knows, so that the system raises EXCEPTION_INVALID_DISPOSITION, and
// lets that one pass.
extern "C" EXCEPTION_DISPOSITION answer_with_no_disposition(EXCEPTION_RECORD* record, void* /*frame*/,
                                                            CONTEXT* /*context*/, void* /*dispatch*/) {
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return ExceptionContinueSearch;
  return static_cast<EXCEPTION_DISPOSITION>(42);
}

namespace child_system {

namespace {

volatile char sink = 0;

// A multiple of 4 that faults, with readable memory 4096 bytes above it: the
// lower of two reserved pages, only the upper one committed.
void read_below_readable_page() {
  auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  if (pages == nullptr || VirtualAlloc(pages + 4096, 4096, MEM_COMMIT, PAGE_READWRITE) == nullptr) std::exit(3);
  sink = *static_cast<volatile char*>(pages + 8);
}

// A null read in a frame whose handler is answer_with_no_disposition.
__attribute__((noinline)) void fault_under_a_handler_with_no_disposition() {
  __asm__(".seh_handler answer_with_no_disposition, @except");
  sink = *static_cast<volatile char*>(nullptr);
}

// The trap flag makes the processor stop after the next instruction.
void single_step() { __asm__ volatile("pushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\tnop" ::: "memory", "cc"); }

// An exception code given in hexadecimal, raised as it is.
void raise_code(std::string_view code, DWORD flags) {
  const DWORD value = std::strtoul(std::string(code).c_str(), nullptr, 16);
  RaiseException(value, flags, 0, nullptr);
}

}  // namespace

const char* const empty_file_name = "NUL";

// Wine keeps no limit on a process's memory (a job object's limit is
// accepted and not enforced), so no heap can be made to run out quickly.
void cap_address_space(std::size_t /*headroom*/) { std::exit(3); }

void close_descriptor_under(std::FILE* stream) {
  if (_close(_fileno(stream)) != 0) std::exit(3);
}

void make_system_fault(std::string_view mode, std::string_view argument) {
  if (mode == "privileged-instruction") __asm__ volatile("hlt");
  else if (mode == "single-step") single_step();
  else if (mode == "breakpoint") __asm__ volatile("int3");
  else if (mode == "readable-above") read_below_readable_page();
  else if (mode == "invalid-disposition") fault_under_a_handler_with_no_disposition();
  else if (mode == "raise-code") raise_code(argument, 0);
  else if (mode == "raise-noncontinuable") raise_code(argument, EXCEPTION_NONCONTINUABLE);
}

}  // namespace child_system
