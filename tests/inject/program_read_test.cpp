// A read error at every byte of the descriptor, in a run of the checker: the
// read of byte k fails, for k = 1, 2, ... until the run is untouched. Each ends
// with the device failure of the reader that met it (the line and character
// reads', or the integer loader's own) after the start banner, and status 1.
#include <gtest/gtest.h>

#include <string>

#include "tests/inject/injected_run.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string banner = "Debut d'execution du programme Ada VX_H308D2E5\n";
const std::string passed = banner + "Nom du fichier = releve.dat\nFin   d'execution du programme Ada VX_H308D2E5\n";

// The format code is a based literal with an exponent, so that the loader
// reads many bytes of its own: every byte after the field's first one, up to
// the blank that ends it. The blank before the field and the field's first
// byte are taken by the character read that passes over the leading matter.
const std::string descriptor =
    "\\\\MOLVAN-PESKET\n\\\\FORMAT\n +16#2#E0 suite\n\\\\FICHIERS\nFichier\nreleve.dat\n\\\\FINEND\n";

std::string device_report(const std::string& message) {
  return "\nraised ADA.IO_EXCEPTIONS.DEVICE_ERROR : " + message + "\n";
}

// The message for a read error at byte k (1-based) of the descriptor.
std::string message_at(std::size_t k) {
  const std::size_t field = descriptor.find('+');          // its first byte: taken by get
  const std::size_t terminator = descriptor.find(' ', field);  // the loader's last byte
  const std::size_t at = k - 1;
  return at > field && at <= terminator ? "a-tigeau:103" : "a-textio:712";
}

void sweep(bool as_pipe) {
  test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", descriptor);
  // A regular file is read one byte past the last line mark, to see whether
  // a page mark follows; a pipe is not.
  const std::size_t last_read = descriptor.size() + (as_pipe ? 0 : 1);
  for (std::size_t k = 1; k <= last_read + 1; ++k) {
    SCOPED_TRACE(testing::Message() << (as_pipe ? "pipe" : "regular file") << ", read of byte " << k << " fails");
    inject::seam_settings settings{{"VX_TEST_FAIL_READ_AT", std::to_string(k)}};
    if (as_pipe) settings.emplace_back("VX_TEST_READ_AS_PIPE", "1");
    const auto r = inject::run_injected(dir.path(), settings);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    if (k <= last_read) {
      EXPECT_EQ(r.out, banner);
      EXPECT_EQ(r.err, device_report(message_at(k)));
      EXPECT_EQ(r.exit_status, 1);
    } else {
      EXPECT_EQ(r.out, passed);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_status, 0);
    }
  }
}

TEST(program_read, read_error_at_each_byte_of_a_regular_file) { sweep(false); }

TEST(program_read, read_error_at_each_byte_of_a_pipe) { sweep(true); }

}  // namespace
