// Failure kinds and occurrences: printed names, messages cut at 200, the reset
// of a raise, copies and delivery.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check/vx_h308d2e5.h"
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/support/expect_failure.h"

namespace {

using failures::CONSTRAINT_ERROR;
using failures::current_occurrence;
using failures::exception_occurrence;
using failures::PROGRAM_ERROR;

// Raises failures on purpose and checks the kind, message and small fields that they leave in the
// current occurrence. A body runs inside failures::completes, which gives false when the body
// raised; is_current and the occurrence's fields then tell what arrived. That occurrence is shared
// state which the next raise overwrites, so a test inspects it at once or copies it with
// save_occurrence first. A raise leaves frames without running destructors, which is why long
// strings are built before the raising statement. Later tests cover saving, raising again, passing
// on and nesting.
struct kind_case {
  const failures::exception_data& kind;
  std::string_view printed_name;
  bool not_handled_by_others;
};

TEST(exception_data, each_kind_has_its_printed_name_and_its_length_with_the_nul) {
  const kind_case cases[] = {
      {CONSTRAINT_ERROR, "CONSTRAINT_ERROR", false},
      {failures::NUMERIC_ERROR, "NUMERIC_ERROR", false},
      {PROGRAM_ERROR, "PROGRAM_ERROR", false},
      {failures::STORAGE_ERROR, "STORAGE_ERROR", false},
      {failures::TASKING_ERROR, "TASKING_ERROR", false},
      {failures::ABORT_SIGNAL, "_ABORT_SIGNAL", true},
      {failures::STATUS_ERROR, "ADA.IO_EXCEPTIONS.STATUS_ERROR", false},
      {failures::MODE_ERROR, "ADA.IO_EXCEPTIONS.MODE_ERROR", false},
      {failures::NAME_ERROR, "ADA.IO_EXCEPTIONS.NAME_ERROR", false},
      {failures::USE_ERROR, "ADA.IO_EXCEPTIONS.USE_ERROR", false},
      {failures::DEVICE_ERROR, "ADA.IO_EXCEPTIONS.DEVICE_ERROR", false},
      {failures::END_ERROR, "ADA.IO_EXCEPTIONS.END_ERROR", false},
      {failures::DATA_ERROR, "ADA.IO_EXCEPTIONS.DATA_ERROR", false},
      {failures::LAYOUT_ERROR, "ADA.IO_EXCEPTIONS.LAYOUT_ERROR", false},
      {check::PROBLEME, "VX_H308D2E5.PROBLEME", false},
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.printed_name);
    EXPECT_EQ(std::string_view(c.kind.full_name), c.printed_name);
    // The length counts the closing NUL: CONSTRAINT_ERROR has 16 characters, so its name_length is
    // 17 and index 16 must hold the NUL. A length without it would make the next check read the
    // last letter.
    EXPECT_EQ(c.kind.name_length, c.printed_name.size() + 1);
    EXPECT_EQ(c.kind.full_name[c.kind.name_length - 1], '\0');
    EXPECT_EQ(c.kind.lang, 'A');
    EXPECT_EQ(c.kind.not_handled_by_others, c.not_handled_by_others);
  }
}

// A message as it is handed to the raise, and the part of it that the occurrence must hold
// afterwards.
struct message_case {
  std::string message;
  std::string kept;
};

TEST(raise_exception, keeps_the_message_whole_up_to_200_characters_and_its_first_200_after) {
  // Built before the raises: a raise abandons the frames it leaves without
  // destructors, so a temporary made inside the raising statement would leak.
  const std::string m200(200, 'a');
  // The sizes step over the limit: 199 and 200 stay whole, 201 loses its last character. In the
  // last row 199 letters and two NULs make 201, so exactly one NUL survives; both columns give
  // explicit counts because a plain literal would stop at the first NUL.
  const message_case cases[] = {
      {"", ""},
      {std::string(199, 'a'), std::string(199, 'a')},
      {m200, m200},
      {m200 + "b", m200},
      {std::string(1000, 'c'), std::string(200, 'c')},
      // Every byte is a character: a NUL does not end the message.
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {std::string(199, 'a') + std::string(2, '\0'), std::string(199, 'a') + std::string(1, '\0')},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message of " << c.message.size());
    EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, c.message), PROGRAM_ERROR, c.kept);
  }
}

TEST(raise_exception, short_message_after_a_full_one_starts_afresh) {
  // Built outside the raising statement, whose frame the raise abandons.
  const std::string full(200, 'z');
  EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, full), PROGRAM_ERROR, full);
  EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, "s-finroo:8 finalize raised exception"), PROGRAM_ERROR,
                 "s-finroo:8 finalize raised exception");
}

// Leaves every small field of the current occurrence different from what a raise sets.
void dirty_current_occurrence() {
  // Each value differs from the one that expect_reset_by_raise looks for after the raise, except
  // exception_raised, which is true both before and after. Without this step, fields still at zero
  // from the start would pass even if a raise left them alone.
  exception_occurrence& x = current_occurrence();
  x.exception_raised = true;
  x.cleanup_flag = true;
  x.pid = 9;
  x.num_tracebacks = 4;
}

// Must run straight after the failure was received, before anything else raises, because it reads
// the current occurrence. The kind is compared by address.
void expect_reset_by_raise(const failures::exception_data& kind) {
  const exception_occurrence& x = current_occurrence();
  EXPECT_EQ(x.id, &kind);
  // The raise clears exception_raised, and reaching the region sets it again.
  EXPECT_TRUE(x.exception_raised);
  EXPECT_FALSE(x.cleanup_flag);
  EXPECT_EQ(x.pid, 0U);
  EXPECT_EQ(x.num_tracebacks, 0);
}

struct raise_case {
  const char* way;
  // A plain function pointer, so the lambdas in the table may capture nothing and use only
  // literals and globals.
  void (*raise)();
  const failures::exception_data& kind;
  const char* message;
};

TEST(raising, every_way_resets_the_small_fields_of_the_current_occurrence) {
  const raise_case cases[] = {
      {"raise_exception", [] { failures::raise_exception(failures::NAME_ERROR, "s-fileio:889"); },
       failures::NAME_ERROR, "s-fileio:889"},
      {"raise_from_signal_handler",
       [] { failures::raise_from_signal_handler(failures::STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"); },
       failures::STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"},
  };
  for (const raise_case& c : cases) {
    SCOPED_TRACE(c.way);
    dirty_current_occurrence();
    EXPECT_FAILURE(c.raise(), c.kind, c.message);
    expect_reset_by_raise(c.kind);
  }
}

// Builds an occurrence whose fields all differ from a zeroed one, so that a field missed by a copy
// is noticed.
exception_occurrence filled_occurrence(char fill, bool raised_flag) {
  exception_occurrence x{};
  x.id = &failures::DATA_ERROR;
  x.msg.fill(fill);
  x.msg_length = 5;
  x.cleanup_flag = true;
  x.exception_raised = raised_flag;
  x.pid = 7;
  x.num_tracebacks = 2;
  // Gives each place a distinct non-null address. The addresses are only compared, never followed,
  // so it does not matter where the returned object ends up.
  for (std::size_t i = 0; i < x.tracebacks.size(); ++i) x.tracebacks[i] = &x.tracebacks[i];
  return x;
}

// Source and target are filled with different letters so that the end of the copy can be seen:
// with a length of 5, the sixth character must still be the target's 't'. In the same way
// num_tracebacks is 2, so places 0 and 1 are copied and place 2 keeps its null.
TEST(save_occurrence, copies_everything_but_exception_raised_and_the_unused_places) {
  const exception_occurrence source = filled_occurrence('s', true);
  exception_occurrence target{};
  target.msg.fill('t');
  target.msg_length = 150;
  failures::save_occurrence(target, source);
  EXPECT_EQ(target.id, &failures::DATA_ERROR);
  EXPECT_EQ(target.msg_length, 5U);
  EXPECT_EQ(std::string(target.msg.data(), 6), "sssss" "t");
  EXPECT_EQ(target.num_tracebacks, 2);
  EXPECT_EQ(target.tracebacks[0], source.tracebacks[0]);
  EXPECT_EQ(target.tracebacks[1], source.tracebacks[1]);
  EXPECT_EQ(target.tracebacks[2], nullptr);
  EXPECT_EQ(target.pid, 7U);
  EXPECT_TRUE(target.cleanup_flag);
  EXPECT_FALSE(target.exception_raised);

  // The opposite direction: the target is already marked and the source is not. Together with the
  // check above, this shows that the target's own flag is kept, rather than cleared or copied.
  exception_occurrence delivered = filled_occurrence('d', true);
  failures::save_occurrence(delivered, filled_occurrence('n', false));
  EXPECT_TRUE(delivered.exception_raised);
}

TEST(reraise_occurrence_no_defer, delivers_the_saved_kind_and_message_after_another_failure) {
  exception_occurrence saved{};
  ASSERT_FALSE(failures::completes([] { failures::raise_exception(failures::END_ERROR, "a-textio:617"); }));
  failures::save_occurrence(saved, current_occurrence());
  // Overwrites the current occurrence, so the raise that follows can get END_ERROR and its message
  // only from the saved copy.
  EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, "in between"), PROGRAM_ERROR, "in between");
  EXPECT_FAILURE(failures::reraise_occurrence_no_defer(saved), failures::END_ERROR, "a-textio:617");
}

// A handler passing on the very failure it holds: nothing to copy, the same
// kind and message delivered to the region outside.
TEST(reraise_occurrence_no_defer, of_the_current_occurrence_delivers_it_unchanged) {
  ASSERT_FALSE(failures::completes([] { failures::raise_exception(failures::DATA_ERROR, "a-tiinio.adb:61"); }));
  EXPECT_FAILURE(failures::reraise_occurrence_no_defer(current_occurrence()), failures::DATA_ERROR, "a-tiinio.adb:61");
}

TEST(region, marks_the_occurrence_delivered_when_it_receives_it) {
  // Cleared first, so that a true value below can come only from this delivery and not from an
  // earlier test.
  current_occurrence().exception_raised = false;
  ASSERT_FALSE(failures::completes([] { failures::raise_exception(failures::USE_ERROR, "s-fileio:891"); }));
  EXPECT_TRUE(current_occurrence().exception_raised);
  EXPECT_TRUE(failures::is_current(failures::USE_ERROR));
  EXPECT_FALSE(failures::is_current(failures::NAME_ERROR));
}

TEST(region, a_body_that_raises_nothing_completes_and_leaves_no_region_behind) {
  int ran = 0;
  EXPECT_TRUE(failures::completes([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  // The region is gone: the next failure reaches the region around it.
  EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, "after"), PROGRAM_ERROR, "after");
}

TEST(is_current, kinds_are_told_apart_by_identity_not_by_name) {
  // The copy has the same name and length but another address, so a comparison of names would
  // wrongly accept it.
  const failures::exception_data look_alike = failures::NAME_ERROR;
  ASSERT_FALSE(failures::completes([] { failures::raise_exception(failures::NAME_ERROR, "s-fileio:889"); }));
  EXPECT_FALSE(failures::is_current(look_alike));
  EXPECT_TRUE(failures::is_current(failures::NAME_ERROR));
}

// An inner handler for NAME_ERROR around a raise of END_ERROR.
void inner_region_naming_another_kind(int& inner_handled) {
  if (failures::completes([] { failures::raise_exception(failures::END_ERROR, "a-textio:396"); })) return;
  // pass_on does not come back here: it leaves for the region around this function, so the count
  // below is reached only for NAME_ERROR.
  if (!failures::is_current(failures::NAME_ERROR)) failures::pass_on();
  ++inner_handled;
}

TEST(pass_on, a_handler_for_another_kind_passes_the_failure_on_unchanged) {
  int inner_handled = 0;
  int outer_handled = 0;
  // The outer region gets the failure that the inner one declined. It also gives false, since its
  // body was left by a raise even though the first raise had been received inside.
  const bool completed = failures::completes([&] { inner_region_naming_another_kind(inner_handled); });
  ASSERT_FALSE(completed);
  if (failures::is_current(failures::END_ERROR)) ++outer_handled;
  EXPECT_EQ(std::string(current_occurrence().msg.data(), current_occurrence().msg_length), "a-textio:396");
  EXPECT_EQ(inner_handled, 0);
  EXPECT_EQ(outer_handled, 1);
  // Goes through the same path again with the macro as the outer region, which checks kind and
  // message together.
  EXPECT_FAILURE(inner_region_naming_another_kind(inner_handled), failures::END_ERROR, "a-textio:396");
}

// Regions nest to any depth, and each failure goes to the innermost one.
TEST(region, nested_regions_receive_in_innermost_first_order) {
  // Lives outside both bodies, so the text added before the second raise is still there once the
  // outer body has been abandoned.
  std::string order;
  const bool outer = failures::completes([&] {
    const bool inner = failures::completes([] { failures::raise_exception(failures::DATA_ERROR, "inner"); });
    order += inner ? "inner completed;" : "inner received;";
    // By now the inner region has received its failure and is gone, so this raise must reach the
    // outer one. Were the inner region still in place, control would go back to a call that has
    // already returned.
    failures::raise_exception(failures::END_ERROR, "outer");
  });
  order += outer ? "outer completed" : "outer received";
  EXPECT_EQ(order, "inner received;outer received");
  EXPECT_TRUE(failures::is_current(failures::END_ERROR));
}

}  // namespace
