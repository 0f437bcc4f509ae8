// Heap exhaustion at each allocation of open: a failed open leaves nothing open or allocated.
#include <gtest/gtest.h>

#include <array>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/inject/inject_fixture.h"
#include "tests/inject/seams/seams.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/temp_dir.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::STORAGE_ERROR;
using text_io::file_mode;

constexpr std::size_t allocation_bound = 100;

class open_storage : public inject::inject_test {
 protected:
  // Fails allocation n (and, with `and_later`, every later one) for n = 1, 2,
  // ... until an open succeeds; gives the number of failing points.
  std::size_t count_failing_points(const std::filesystem::path& path, std::string_view form, bool and_later) {
    const auto with_allocation_refused = [&](std::size_t n) {
      text_io::file_type f = nullptr;
      test_seams::fail_allocation_at(static_cast<long>(n), and_later);
      const std::string name = path.string();
      if (!failures::completes([&] { text_io::open(f, file_mode::in_file, name, form); })) {
        EXPECT_TRUE(inject::current_failure_is(STORAGE_ERROR, "heap exhausted"));
        EXPECT_EQ(f, nullptr);
        expect_nothing_left_behind();
        return fault_sweep::run_was::refused;
      }
      test_seams::fail_allocation_at(0);
      EXPECT_NE(f, nullptr);
      std::array<char, 10> buf{};
      EXPECT_EQ(text_io::get_line(f, buf), 2);  // the file that finally opened reads
      text_io::close(f);
      expect_nothing_left_behind();
      return fault_sweep::run_was::untouched;
    };
    return fault_sweep::refuse_each("allocation", allocation_bound, with_allocation_refused);
  }
  test_support::temp_dir dir_;
};

// The record, its copy of the full name and its copy of the form.
TEST_F(open_storage, each_allocation_of_open_fails_cleanly) {
  const auto path = dir_.write("f.txt", "ab\n");
  EXPECT_EQ(count_failing_points(path, "", false), 3U);
  EXPECT_EQ(count_failing_points(path, "", true), 3U);
}

// A second open that shares the first one's stream must not close it when
// its own storage fails.
TEST_F(open_storage, a_failed_shared_open_leaves_the_shared_stream_open) {
  const auto path = dir_.write("f.txt", "ab\ncd\n");
  text_io::file_type first = nullptr;
  text_io::open(first, file_mode::in_file, path.string(), "shared=yes");
  rebase();
  EXPECT_EQ(count_failing_points(path, "Shared=Yes", false), 3U);
  std::array<char, 10> buf{};
  EXPECT_EQ(text_io::get_line(first, buf), 2);
  EXPECT_EQ(std::string_view(buf.data(), 2), "cd");
  text_io::close(first);
}

}  // namespace
