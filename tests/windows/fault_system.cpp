// The fault program's needs on Windows, and the faults only Windows has:
// privileged instructions, the trap flag, a frame handler's invalid answer,
// and exception codes raised as such.
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "tests/faults/child_system.h"
#include "tests/faults/faulting_heap.h"
#include "text_io/text_io.h"

// A frame handler that resumes the exception raised in its frame, not
// continuable, so that the system raises EXCEPTION_NONCONTINUABLE_EXCEPTION.
constexpr DWORD resumed_code = 0xE0000002;
extern "C" EXCEPTION_DISPOSITION resume_its_own(EXCEPTION_RECORD* record, void* /*frame*/, CONTEXT* /*context*/,
                                                void* /*dispatch*/) {
  if (record->ExceptionCode != resumed_code) return ExceptionContinueSearch;
  return ExceptionContinueExecution;
}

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

// A noncontinuable exception in a frame whose handler is resume_its_own.
__attribute__((noinline)) void resume_noncontinuable() {
  __asm__(".seh_handler resume_its_own, @except");
  RaiseException(resumed_code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  sink = 1;  // keeps the frame: no tail call
}

// Breaks standard error's stream buffer: its pointer points into the first
// page, never mapped, with room left in it, so that the next character
// written through the stream would go there.
void break_standard_error() {
  text_io::put_line("before the failure");
  stderr->_ptr = reinterpret_cast<char*>(std::uintptr_t{16});
  stderr->_cnt = 4096;
}

// Its failure raised, or a machine fault's: the second fault's dispatch then
// walks the stack through the call the first one was resumed in.
void fault_in_report(std::string_view failure) {
  break_standard_error();
  if (failure == "null-read") sink = *static_cast<volatile char*>(nullptr);
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:2 explicit raise");
}

// The report's copy meets a fault in the heap, on its way into the C
// run-time's allocator: the report is the raised failure's own.
void fault_in_report_copy() {
  text_io::put_line("before the failure");
  faulting_heap::fault_on_next_allocation();
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:4 explicit raise");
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

// No system-call filter on Windows.
void fail_status_queries(unsigned /*first*/, unsigned /*last*/) { std::exit(4); }
void refuse_opening() { std::exit(4); }

void close_descriptor_under(std::FILE* stream) {
  if (_close(_fileno(stream)) != 0) std::exit(3);
}

void make_system_fault(std::string_view mode, std::string_view argument) {
  if (mode == "privileged-instruction") __asm__ volatile("hlt");
  else if (mode == "single-step") single_step();
  else if (mode == "breakpoint") __asm__ volatile("int3");
  else if (mode == "readable-above") read_below_readable_page();
  else if (mode == "invalid-disposition") fault_under_a_handler_with_no_disposition();
  else if (mode == "resumed-noncontinuable") resume_noncontinuable();
  else if (mode == "fault-in-report") fault_in_report(argument);
  else if (mode == "fault-in-report-copy") fault_in_report_copy();
  else if (mode == "raise-code") raise_code(argument, 0);
  else if (mode == "raise-noncontinuable") raise_code(argument, EXCEPTION_NONCONTINUABLE);
}

}  // namespace child_system
