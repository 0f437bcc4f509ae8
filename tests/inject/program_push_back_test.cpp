// The k-th push-back of a checker run refused, for k = 1, 2, ... until the run
// is untouched (tests/support/fault_sweep.h): each ends after the start banner with the device failure of
// the reader that pushed back, and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/checker_output.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string descriptor =
    "\\\\MOLVAN-PESKET\n\\\\FORMAT\n +16#2#E0 suite\n\\\\FICHIERS\nFichier\nreleve.dat\n\\\\FINEND\n";

constexpr const char* line_read = "a-textio:1664";  // get_line, after a line mark of a regular file
constexpr const char* loader = "a-tigeau:474";     // the integer field's loader

struct push_back_case {
  const char* name;
  inject::read_ahead reader;
  inject::seam_settings settings;
  std::vector<const char*> messages;  // of the refusals k = 1, 2, ... in order
};

std::vector<push_back_case> push_back_cases() {
  using inject::read_ahead;
  // The loader pushes back: the "+" after passing over the blank; "#" that
  // ends "16"; "#" that ends the based digits; "0" that is no exponent sign;
  // the blank that ends the exponent.
  const std::vector<const char*> loader_only{loader, loader, loader, loader, loader};
  // Read byte by byte, a regular file adds the byte after each line mark but
  // the last, which is the end: it is read and pushed back. With the stream's
  // buffer shown, that byte is looked at where it lies.
  const std::vector<const char*> with_line_reads{line_read, line_read, loader,    loader,    loader,   loader,
                                                 loader,    line_read, line_read, line_read, line_read};
  // A stream that never fails, counted as a pipe: no read after a line mark.
  const inject::seam_settings pipe{{"VX_TEST_FAIL_READ_AT", "1000000"}, {"VX_TEST_READ_AS_PIPE", "1"}};
  return {
      {"regular file, byte by byte", read_ahead::byte_by_byte, {}, with_line_reads},
      {"regular file, read-ahead chosen by the build", read_ahead::chosen, {},
       VX_READ_AHEAD_SHOWN != 0 ? loader_only : with_line_reads},
      {"pipe, byte by byte", read_ahead::byte_by_byte, pipe, loader_only},
      {"pipe, read-ahead chosen by the build", read_ahead::chosen, pipe, loader_only},
  };
}

TEST(program_push_back, each_push_back_of_a_run_refused_in_turn) {
  test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", descriptor);
  for (const push_back_case& c : push_back_cases()) {
    SCOPED_TRACE(c.name);
    const auto with_push_back_refused = [&](std::size_t k) {
      inject::seam_settings settings = c.settings;
      settings.emplace_back("VX_TEST_REFUSE_UNGET", std::to_string(k));
      const char* message = k <= c.messages.size() ? c.messages[k - 1] : "(a refusal the table does not foresee)";
      return fault_sweep::checked_run(
          inject::run_injected(dir.path(), settings, {}, c.reader), checker_output::passed_run("releve.dat"),
          checker_output::failed_run(checker_output::start_banner,
                                     checker_output::report(checker_output::device_error, message)));
    };
    EXPECT_EQ(fault_sweep::refuse_each("push-back", c.messages.size() + 1, with_push_back_refused), c.messages.size());
  }
}

}  // namespace
