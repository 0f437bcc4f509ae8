// A read error at every byte of the descriptor, in a run of the checker: the
// read of byte k fails, for k = 1, 2, ... until the run is untouched (the
// sweep of tests/support/fault_sweep.h). Each ends
// with the device failure of the reader that met it (the line and character
// reads', or the integer loader's own) after the start banner, and status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/checker_output.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::start_banner;

// The format code is a based literal with an exponent, so that the loader
// reads many bytes of its own: every byte after the field's first one, up to
// the blank that ends it. The blank before the field and the field's first
// byte are taken by the character read that passes over the leading matter.
const std::string descriptor =
    "\\\\MOLVAN-PESKET\n\\\\FORMAT\n +16#2#E0 suite\n\\\\FICHIERS\nFichier\nreleve.dat\n\\\\FINEND\n";

checker_output::outcome device_failure(const std::string& message) {
  return checker_output::failed_run(start_banner, checker_output::report(checker_output::device_error, message));
}

// The message for a read error at byte k (1-based) of the descriptor.
std::string message_at(std::size_t k) {
  const std::size_t field = descriptor.find('+');          // its first byte: taken by get
  const std::size_t terminator = descriptor.find(' ', field);  // the loader's last byte
  const std::size_t at = k - 1;
  return at > field && at <= terminator ? "a-tigeau:103" : "a-textio:712";
}

// How the stream is read and how its read error behaves.
struct read_mode {
  const char* name;
  bool as_pipe;
  bool fail_once;  // one failed read, then good data; else every read from then on fails
  inject::read_ahead reader;
};

// The sweep over every byte runs on the read-ahead the build chose; the
// byte-by-byte one, where every read is get's own, is run where the read-ahead
// is refilled, in long leading matter.
const read_mode chosen_modes[] = {
    {"regular file, error stays", false, false, inject::read_ahead::chosen},
    {"regular file, one error", false, true, inject::read_ahead::chosen},
    {"pipe, error stays", true, false, inject::read_ahead::chosen},
    {"pipe, one error", true, true, inject::read_ahead::chosen},
};
const read_mode bytewise_modes[] = {
    {"regular file byte by byte, one error", false, true, inject::read_ahead::byte_by_byte},
    {"pipe byte by byte, one error", true, true, inject::read_ahead::byte_by_byte},
};

test_support::run_result run_failing_at(const std::filesystem::path& dir, std::size_t k, const read_mode& mode) {
  inject::seam_settings settings{{"VX_TEST_FAIL_READ_AT", std::to_string(k)}};
  if (mode.as_pipe) settings.emplace_back("VX_TEST_READ_AS_PIPE", "1");
  if (mode.fail_once) settings.emplace_back("VX_TEST_FAIL_READ_ONCE", "1");
  return inject::run_injected(dir, settings, {}, mode.reader);
}

// A read error is never lost, even when a later read of the device would
// succeed: the first failed read ends the run where the readers meet it.
TEST(program_read, read_error_at_each_byte) {
  test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", descriptor);
  for (const read_mode& mode : chosen_modes) {
    // A regular file is read one byte past the last line mark, to see whether
    // a page mark follows; a pipe is not.
    const std::size_t last_read = descriptor.size() + (mode.as_pipe ? 0 : 1);
    SCOPED_TRACE(mode.name);
    const auto with_byte_refused = [&](std::size_t k) {
      return fault_sweep::checked_run(run_failing_at(dir.path(), k, mode), checker_output::passed_run("releve.dat"),
                                      device_failure(message_at(k)));
    };
    EXPECT_EQ(fault_sweep::refuse_each("read of byte", last_read + 1, with_byte_refused), last_read);
  }
}

// Long leading matter is passed over a buffer at a time; a read error met
// while refilling that buffer is get's, wherever it falls.
TEST(program_read, read_error_in_long_leading_matter) {
  const std::string head = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n";
  const std::string marks(4096, '\n');
  const std::string blanks = std::string(40000, ' ') + "\t\n";  // no page mark: a pipe has none
  const std::string tail = "2\n\\\\FICHIERS\nFichier\nreleve.dat\n\\\\FINEND\n";
  const std::string leads[] = {marks, marks + blanks + marks};
  std::vector<read_mode> modes(std::begin(chosen_modes), std::end(chosen_modes));
  modes.insert(modes.end(), std::begin(bytewise_modes), std::end(bytewise_modes));
  for (const std::string& lead : leads) {
    test_support::temp_dir dir;
    dir.write("VX_H308D2E1.txt", head + lead + tail);
    const std::size_t first = head.size() + 1;
    const std::size_t code = first + lead.size();  // the byte of the code, taken by get
    for (const read_mode& mode : modes) {
      for (const std::size_t k : {first, first + lead.size() / 2, code - 1, code}) {
        SCOPED_TRACE(testing::Message() << mode.name << ", " << lead.size() << " leading bytes, byte " << k);
        checker_output::expect_outcome(run_failing_at(dir.path(), k, mode), device_failure("a-textio:712"));
      }
    }
  }
}

}  // namespace
