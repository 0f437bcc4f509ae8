// The failure given for each fault code, and the access-violation rule that
// tells a stack overflow by where the faulting address lies.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "failures/exception_data.h"
#include "run/fault_handler.h"

namespace {

using failures::CONSTRAINT_ERROR;
using failures::PROGRAM_ERROR;
using failures::STORAGE_ERROR;
using platform::fault_code;

// Checks how run::failure_for turns a fault code, and for an access violation the faulting
// address, into a failure kind and text. The other codes are checked from a table with a null
// address. For access violations, around_the_stack registers the handler and derives addresses on,
// just past and far below the main stack, which the tests pass to failure_for and judge with
// gives. mapping_between tells when the memory layout rules out the check past the limit.
struct fault_case {
  fault_code code;
  const failures::exception_data* kind;
  std::string text;
};

// The table's answer holds both the kind and the text asked for.
testing::AssertionResult gives(const run::fault_failure& got, const failures::exception_data& kind,
                               const std::string& text) {
  // Kinds are compared by address, so a different exception_data object with the same name does
  // not pass.
  if (got.kind == &kind && got.text == text) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "gave " << got.kind->full_name << " \"" << got.text << "\", not "
                                     << kind.full_name << " \"" << text << '"';
}

TEST(failure_for, gives_the_kind_and_text_of_each_fault_code) {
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
    EXPECT_TRUE(gives(run::failure_for(c.code, nullptr), *c.kind, c.text));
  }
}

const void* at(std::uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Addresses around the main stack of this test program, whose handler is
// registered first: the bounds are those recorded then.
struct stack_addresses {
  std::uintptr_t inside;      // a local of this frame, on the main stack
  std::uintptr_t past_limit;  // just below the lowest the stack may reach
  std::uintptr_t far_below;   // below the limit and the system's guard zone
  // When false, reach was taken as 0, so past_limit and far_below are not past any limit.
  bool limited;
};

__attribute__((noinline)) stack_addresses around_the_stack() {
  // Must come before any call of failure_for with a stack address. Each stack test comes through
  // here, so each can also run alone.
  run::register_fault_handler();
  volatile int local = 0;
  // Rounded down to a multiple of 4, since any other address counts as erroneous even on the
  // stack: one ending in 7 becomes one ending in 4.
  const auto inside = reinterpret_cast<std::uintptr_t>(&local) & ~std::uintptr_t{3};
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  const std::uintptr_t reach = limited ? static_cast<std::uintptr_t>(limit.rlim_cur) : 0;
  const std::uintptr_t guard_zone = 256 * static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The local lies below the stack's top, so a full limit below it is already out of reach. With a
  // limit of 8 MiB and pages of 4096 bytes, past_limit is 8 MiB and 8 bytes below inside, and
  // far_below is 8 + 1 + 2 = 11 MiB below it.
  return {inside, inside - reach - 8, inside - reach - guard_zone - 2 * 1024 * 1024, limited};
}

// Whether an accessible mapping other than the stack's lies between the two
// addresses, which the stack then cannot grow past.
bool mapping_between(std::uintptr_t low, std::uintptr_t high) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, permissions) != 3) continue;
    const bool accessible = std::string(permissions, 3) != "---";
    // The mapping that holds high is the stack's own and does not count. With low 0x1000 and high
    // 0x9000, 0x2000-0x3000 counts, but 0x8000-0xa000 does not.
    if (accessible && end > low && end <= high && !(start <= high && high < end)) return true;
  }
  return false;
}

TEST(failure_for, access_violation_on_the_main_stack_or_past_its_limit_is_a_stack_overflow) {
  const stack_addresses stack = around_the_stack();
  EXPECT_TRUE(gives(run::failure_for(fault_code::access_violation, at(stack.inside)), STORAGE_ERROR,
                 "stack overflow (or erroneous memory access)"));
  // The check above holds without a limit; those below need past_limit to lie past a real one.
  if (!stack.limited) GTEST_SKIP() << "the stack has no limit here (ulimit -s unlimited): no address past it";
  if (mapping_between(stack.past_limit - 4096, stack.inside)) {
    GTEST_SKIP() << "a mapping lies within the stack's limit below it here (an emulator's layout)";
  }
  // The second address is a page further down and must still be taken for an overflow.
  for (const std::uintptr_t address : {stack.past_limit, stack.past_limit - 4096}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(gives(run::failure_for(fault_code::access_violation, at(address)), STORAGE_ERROR,
                   "stack overflow (or erroneous memory access)"));
  }
}

// Readable memory that is no stack.
alignas(4096) char readable_pages[4 * 4096];

TEST(failure_for, access_violation_away_from_the_main_stack_is_an_erroneous_access) {
  const stack_addresses stack = around_the_stack();
  const auto heap_block = std::make_unique<int>(0);
  // All are multiples of 4, so the alignment rule cannot be what makes them erroneous. The last is
  // the highest such address; without a limit, 16 is tried twice.
  const std::uintptr_t addresses[] = {0, 16, 4096, reinterpret_cast<std::uintptr_t>(&readable_pages[4096]),
                                      reinterpret_cast<std::uintptr_t>(heap_block.get()) & ~std::uintptr_t{3},
                                      stack.limited ? stack.far_below : 16, ~std::uintptr_t{3}};
  for (const std::uintptr_t address : addresses) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(gives(run::failure_for(fault_code::access_violation, at(address)), PROGRAM_ERROR,
                   "EXCEPTION_ACCESS_VIOLATION"));
  }
}

TEST(failure_for, access_violation_at_an_address_not_a_multiple_of_4_is_erroneous_even_on_the_stack) {
  const stack_addresses stack = around_the_stack();
  for (const std::uintptr_t offset : {1U, 2U, 3U, 5U, 4094U}) {
    SCOPED_TRACE(offset);
    // A page below inside is still a multiple of 4, so the offsets leave remainders 1, 2, 3, 1 and
    // 2, and alignment alone decides.
    EXPECT_TRUE(gives(run::failure_for(fault_code::access_violation, at(stack.inside - 4096 + offset)),
                   PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION"));
  }
}

}  // namespace
