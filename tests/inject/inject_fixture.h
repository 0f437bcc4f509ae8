// Scripted failing streams and leftover-resource snapshots for the injected-failure tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "failures/exception_data.h"
#include "tests/support/bytes_and_records.h"
#include "text_io/text_file.h"

namespace inject {

// What a scripted stream does: its read function gives `input` and then fails
// (returns -1); its write function takes `write_capacity` bytes in all and then
// takes no more; its close function fails when `close_fails` is set.
struct stream_script {
  std::string input;
  std::size_t write_capacity = 0;
  bool close_fails = false;
  // Filled in by the stream.
  std::size_t read_position = 0;
  std::string written;
  int close_calls = 0;
};

// A stream made with fopencookie over `script`, which must outlive it. With
// `unbuffered`, every write request reaches the script at once.
std::FILE* scripted_stream(stream_script& script, const char* mode, bool unbuffered = false);

// A record built by hand around `stream`: counters 1, flags as after open,
// not in open_files, nothing allocated.
using test_support::fill_record;

// A file opened by text_io::open on a real file, whose stream is then swapped
// for `replacement` (the original stream is closed) and whose mode becomes
// `mode`: a record chained and allocated as every opened file is.
text_io::file_type opened_with_stream(const std::filesystem::path& path, std::FILE* replacement,
                                      text_io::file_mode mode);

// The current occurrence, inside a handler, is of `kind` with `message`.
testing::AssertionResult current_failure_is(const failures::exception_data& kind, std::string_view message);

// The open file descriptors of the process, as /proc/self/fd lists them.
int open_descriptor_count();

// The members of open_files, front first.
std::vector<text_io::file_type> open_file_list();

// What an operation may leave behind: descriptors, heap blocks, open files.
struct resources {
  int descriptors;
  long blocks;
  std::vector<text_io::file_type> files;
  static resources now();
};

// Every injected-failure test: seams reset after it, and a snapshot taken
// before it for expect_nothing_left_behind.
class inject_test : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Nothing is left of the operations since SetUp (or the last rebase()).
  void expect_nothing_left_behind() const;
  void rebase();

 private:
  resources before_{};
};

}  // namespace inject
