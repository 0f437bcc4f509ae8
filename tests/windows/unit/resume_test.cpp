// The resumption of a faulting thread in a call: the call gets its
// arguments on an aligned stack below the fault, with the flags that would
// trap it cleared, and the system's unwinder walks from it back to the
// point of the fault.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/windows/resume.h"

namespace {

constexpr DWORD test_code = 0xE0000003;

// What the resumed call found, and the context of the fault before the rewrite.
struct resumed_call_seen {
  std::uintptr_t first;
  std::uintptr_t second;
  CONTEXT at_fault;
  DWORD64 stack_at_call;
  DWORD64 unwound_rip;
  DWORD64 unwound_rsp;
  bool unwind_data_found;
};
resumed_call_seen seen{};
void* back_to_the_test[5];

// Steps `context` from the frame it is in to its caller's, by the unwind
// data the system finds for its instruction.
bool unwind_one_frame(CONTEXT& context) {
  DWORD64 image_base = 0;
  RUNTIME_FUNCTION* entry = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
  if (entry == nullptr) return false;
  void* handler_data = nullptr;
  DWORD64 establisher = 0;
  static_cast<void>(
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, entry, &context, &handler_data, &establisher, nullptr));
  return true;
}

// The routine the thread is resumed in: out of this frame to the resumed
// entry's (the stack pointer of its call), out of that to the fault's.
__attribute__((noinline)) void record_and_go_back(std::uintptr_t first, std::uintptr_t second) {
  seen.first = first;
  seen.second = second;
  CONTEXT context{};
  RtlCaptureContext(&context);
  seen.unwind_data_found = unwind_one_frame(context);
  seen.stack_at_call = context.Rsp;
  seen.unwind_data_found = seen.unwind_data_found && unwind_one_frame(context);
  seen.unwound_rip = context.Rip;
  seen.unwound_rsp = context.Rsp;
  __builtin_longjmp(back_to_the_test, 1);
}

LONG WINAPI resume_the_test_code(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != test_code) return EXCEPTION_CONTINUE_SEARCH;
  seen.at_fault = *pointers->ContextRecord;
  platform::resume_in_call(*pointers->ContextRecord, record_and_go_back, 11, 0xFEDCBA9876543210);
  return EXCEPTION_CONTINUE_EXECUTION;
}

__attribute__((noinline)) void raise_the_test_code() { RaiseException(test_code, 0, 0, nullptr); }

TEST(resumed_call, gets_its_arguments_an_aligned_stack_and_unwinds_to_the_fault) {
  static void* handler = nullptr;
  handler = AddVectoredExceptionHandler(1, resume_the_test_code);
  ASSERT_NE(handler, nullptr);
  if (__builtin_setjmp(back_to_the_test) == 0) {
    raise_the_test_code();
    ADD_FAILURE() << "the thread was resumed at the fault";
  }
  static_cast<void>(RemoveVectoredExceptionHandler(handler));
  EXPECT_EQ(seen.first, 11U);
  EXPECT_EQ(seen.second, 0xFEDCBA9876543210U);
  ASSERT_TRUE(seen.unwind_data_found);
  EXPECT_EQ(seen.stack_at_call % 16, 0U);
  EXPECT_LT(seen.stack_at_call, seen.at_fault.Rsp);
  EXPECT_EQ(seen.unwound_rip, seen.at_fault.Rip);
  EXPECT_EQ(seen.unwound_rsp, seen.at_fault.Rsp);
}

// Every alignment of the faulting stack pointer; the flags that matter set.
TEST(resumed_call, starts_below_the_fault_at_the_entry_alignment_with_trapping_flags_cleared) {
  constexpr DWORD trap = 0x100, direction = 0x400, alignment_check = 0x40000;
  constexpr DWORD kept = 0x1 | 0x40 | 0x200;  // carry, zero, interrupts enabled
  for (DWORD64 offset = 0; offset < 16; ++offset) {
    SCOPED_TRACE(offset);
    CONTEXT context{};
    context.Rsp = 0x7FF0000 + offset;
    context.Rip = 0x140001234;
    context.EFlags = trap | direction | alignment_check | kept;
    platform::resume_in_call(context, record_and_go_back, 1, 2);
    // At the entry, as after a call: 8 more than a multiple of 16.
    EXPECT_EQ(context.Rsp % 16, 8U);
    EXPECT_LT(context.Rsp, 0x7FF0000 + offset);
    EXPECT_GT(context.Rsp, 0x7FF0000 - DWORD64{4096});
    EXPECT_NE(context.Rip, DWORD64{0x140001234});
    EXPECT_EQ(context.EFlags, kept);
  }
}

}  // namespace
