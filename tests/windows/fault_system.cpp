// The fault program's needs on Windows, and the faults only Windows has:
// privileged instructions, the trap flag, a frame handler's invalid answer,
// and exception codes raised as such.
#include <io.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "tests/faults/child_system.h"
#include "text_io/text_io_impl.h"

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

// Where a fault of the run's end came from, told on standard output before
// the program's own handlers see it: the code ranges of the system heap and
// of the C run-time, taken while the heap still works, and a vectored handler
// first in line that only compares the fault's addresses with them and with
// the unmapped page planted, and writes one line with WriteFile. It neither
// allocates nor touches a stream, since the heap's or a stream's lock may be
// held by the call that faulted, and it passes the fault on unchanged.
struct code_range {
  const char* name;
  std::uintptr_t low;
  std::uintptr_t high;
};
std::array<code_range, 2> watched_modules{};
std::uintptr_t planted_page = 0;
volatile LONG fault_noted = 0;

code_range range_of(const wchar_t* module, const char* name) {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(module));
  if (base == nullptr) std::exit(3);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto low = reinterpret_cast<std::uintptr_t>(base);
  return {name, low, low + nt->OptionalHeader.SizeOfImage};
}

void note(std::string_view text) {
  DWORD written = 0;
  static_cast<void>(WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
                              nullptr));
}

LONG WINAPI note_where_it_faulted(EXCEPTION_POINTERS* pointers) {
  if (InterlockedExchange(&fault_noted, 1) != 0) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const auto at = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  const char* where = "elsewhere";
  for (const code_range& module : watched_modules) {
    if (at >= module.low && at < module.high) where = module.name;
  }
  const bool planted = record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
                       record.ExceptionInformation[1] - planted_page < 4096;
  note("fault inside ");
  note(where);
  note(planted ? ", in the unmapped page\r\n" : ", at another address\r\n");
  return EXCEPTION_CONTINUE_SEARCH;
}

// An address in a reserved page never committed: any access to it faults.
// The next fault is watched from here on.
std::uintptr_t plant_unmapped_address() {
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  if (page == nullptr) std::exit(3);
  planted_page = reinterpret_cast<std::uintptr_t>(page);
  watched_modules = {range_of(L"ntdll.dll", "ntdll.dll"), range_of(L"msvcrt.dll", "msvcrt.dll")};
  if (AddVectoredExceptionHandler(1, note_where_it_faulted) == nullptr) std::exit(3);
  return planted_page + 64;
}

// Behind volatile data, so that the compiler neither pairs the allocations
// with their release away nor drops the stores into a released block.
void* volatile kept_blocks[3] = {};

// Leaves in the C run-time's heap one free block of the size of the report's
// copy, between two blocks in use so that it is not merged with a neighbour,
// its free-list links pointing into an unmapped page: the next request of
// that size follows them inside the heap's own code.
void break_free_list_for(std::size_t size) {
  // Planted first: the watch takes a block of the system heap.
  const std::uintptr_t bad = plant_unmapped_address();
  for (void* volatile& block : kept_blocks) block = std::malloc(size);
  if (kept_blocks[0] == nullptr || kept_blocks[1] == nullptr || kept_blocks[2] == nullptr) std::exit(3);
  std::free(kept_blocks[1]);
  auto* const links = static_cast<std::uintptr_t volatile*>(kept_blocks[1]);
  links[0] = bad;
  links[1] = bad;
}

// The report's copy meets a fault inside the C run-time's allocator, the
// heap's lock taken by the call that faulted: the report is the raised
// failure's own, formed before the copy was asked for.
void fault_in_report_copy() {
  text_io::put_line("before the failure");
  break_free_list_for(sizeof(failures::exception_occurrence));
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:4 explicit raise");
}

// A file left open whose stream holds, as far as the C run-time can tell,
// bytes still to be written from a buffer in an unmapped page: the end of
// run's close of it flushes them, and the line-mark translation of the
// text-mode descriptor reads them inside the C run-time's stream code, the
// stream's lock taken.
void leave_open_a_stream_that_faults_on_close() {
  static text_io::file_type left_open = nullptr;
  text_io::open(left_open, text_io::file_mode::in_file, empty_file_name, "");
  std::FILE* stream = left_open->stream;
  auto* const buffer = reinterpret_cast<char*>(plant_unmapped_address());
  stream->_base = buffer;
  stream->_ptr = buffer + 16;
  stream->_cnt = 0;
  stream->_bufsiz = 4096;
  stream->_flag = (stream->_flag & ~(_IOREAD | _IONBF)) | _IOWRT | _IOMYBUF;
}

// The fault comes in the clean-up that runs once the report is formed and
// before it is written: the report is the raised failure's own.
void stream_fault_in_report() {
  text_io::put_line("before the failure");
  leave_open_a_stream_that_faults_on_close();
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:6 explicit raise");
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
void refuse_inaccessible_mappings() { std::exit(4); }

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
  else if (mode == "stream-fault-in-report") stream_fault_in_report();
  else if (mode == "raise-code") raise_code(argument, 0);
  else if (mode == "raise-noncontinuable") raise_code(argument, EXCEPTION_NONCONTINUABLE);
}

}  // namespace child_system
