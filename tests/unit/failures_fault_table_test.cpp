// The failure raised for each fault code, and the access-violation rule that
// probes the page above the faulting address.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "failures/exception_data.h"
#include "failures/fault_handler.h"
#include "tests/support/expect_failure.h"

namespace {

using failures::CONSTRAINT_ERROR;
using failures::PROGRAM_ERROR;
using failures::STORAGE_ERROR;
using platform::fault_code;

struct fault_case {
  fault_code code;
  const failures::exception_data* kind;
  std::string text;
};

TEST(raise_for_fault, gives_the_kind_and_text_of_each_fault_code) {
  const fault_case cases[] = {
      {fault_code::stack_overflow, &STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"},
      {fault_code::datatype_misalignment, &CONSTRAINT_ERROR, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {fault_code::array_bounds_exceeded, &CONSTRAINT_ERROR, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {fault_code::int_divide_by_zero, &CONSTRAINT_ERROR, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {fault_code::int_overflow, &CONSTRAINT_ERROR, "EXCEPTION_INT_OVERFLOW"},
      {fault_code::noncontinuable_exception, &PROGRAM_ERROR, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {fault_code::invalid_disposition, &PROGRAM_ERROR, "EXCEPTION_INVALID_DISPOSITION"},
      {fault_code::priv_instruction, &PROGRAM_ERROR, "EXCEPTION_PRIV_INSTRUCTION"},
      {fault_code::single_step, &PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"},
      {fault_code::other, &PROGRAM_ERROR, "unhandled signal"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FAILURE(failures::raise_for_fault(c.code, nullptr), *c.kind, c.text);
  }
}

// Readable memory well past one page on each side of its middle.
alignas(4096) char readable_pages[4 * 4096];

const void* at(std::uintptr_t address) { return reinterpret_cast<const void*>(address); }

TEST(raise_for_fault, access_violation_with_readable_memory_above_is_a_stack_overflow) {
  const auto middle = reinterpret_cast<std::uintptr_t>(&readable_pages[4096]);
  for (const std::uintptr_t offset : {0U, 4U, 8U, 4092U}) {
    SCOPED_TRACE(offset);
    EXPECT_FAILURE(failures::raise_for_fault(fault_code::access_violation, at(middle + offset)), STORAGE_ERROR,
                   "stack overflow (or erroneous memory access)");
  }
}

TEST(raise_for_fault, access_violation_at_an_address_not_a_multiple_of_4_is_not_probed) {
  // The page above is readable, so only the address itself decides.
  const auto middle = reinterpret_cast<std::uintptr_t>(&readable_pages[4096]);
  for (const std::uintptr_t offset : {1U, 2U, 3U, 5U, 4094U}) {
    SCOPED_TRACE(offset);
    EXPECT_FAILURE(failures::raise_for_fault(fault_code::access_violation, at(middle + offset)), PROGRAM_ERROR,
                   "EXCEPTION_ACCESS_VIOLATION");
  }
}

TEST(raise_for_fault, access_violation_with_nothing_readable_above_is_an_erroneous_access) {
  EXPECT_FAILURE(failures::raise_for_fault(fault_code::access_violation, nullptr), PROGRAM_ERROR,
                 "EXCEPTION_ACCESS_VIOLATION");
  // The in-progress flag set by that probe is cleared by the raise: the next
  // access violation is probed again.
  EXPECT_FAILURE(failures::raise_for_fault(fault_code::access_violation, &readable_pages[4096]), STORAGE_ERROR,
                 "stack overflow (or erroneous memory access)");
}

}  // namespace
