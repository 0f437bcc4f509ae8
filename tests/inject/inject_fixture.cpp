// Scripted cookie streams, hand-built records and resource snapshots for injected failures.
#include "tests/inject/inject_fixture.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failures/occurrence.h"
#include "tests/inject/seams/seams.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace inject {

namespace {

// Gives at most `size` bytes per call and keeps its place in `read_position`. Once the input is
// used up it reports an error, since returning 0 would mean end of file; an empty `input` fails on
// the first read.
ssize_t script_read(void* cookie, char* buffer, std::size_t size) {
  auto& script = *static_cast<stream_script*>(cookie);
  if (script.read_position >= script.input.size()) {
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(size, script.input.size() - script.read_position);
  std::memcpy(buffer, script.input.data() + script.read_position, n);
  script.read_position += n;
  return static_cast<ssize_t>(n);
}

// Takes what room is left; a short count is the stream's refusal of the rest.
ssize_t script_write(void* cookie, const char* buffer, std::size_t size) {
  auto& script = *static_cast<stream_script*>(cookie);
  // The inner min keeps the unsigned subtraction from wrapping when a test sets the capacity below
  // what is already written: capacity 16 with 1 byte written leaves 15, capacity 0 with 1 written
  // leaves 0.
  const std::size_t room = script.write_capacity - std::min(script.write_capacity, script.written.size());
  const std::size_t n = std::min(size, room);
  script.written.append(buffer, n);
  return static_cast<ssize_t>(n);
}

int script_close(void* cookie) {
  auto& script = *static_cast<stream_script*>(cookie);
  // Counted before the outcome is chosen, so a close that fails is counted too.
  ++script.close_calls;
  if (!script.close_fails) return 0;
  errno = EIO;
  return -1;
}

}  // namespace

std::FILE* scripted_stream(stream_script& script, const char* mode, bool unbuffered) {
  // The null entry is the seek function: the stream cannot be repositioned.
  const cookie_io_functions_t functions{script_read, script_write, nullptr, script_close};
  std::FILE* stream = fopencookie(&script, mode, functions);
  // setvbuf has to come before any other operation on the stream. A null stream is passed on for
  // the caller to check.
  if (stream != nullptr && unbuffered) static_cast<void>(std::setvbuf(stream, nullptr, _IONBF, 0));
  return stream;
}


text_io::file_type opened_with_stream(const std::filesystem::path& path, std::FILE* replacement,
                                      text_io::file_mode mode) {
  text_io::file_type file = nullptr;
  text_io::open(file, text_io::file_mode::in_file, path.string(), "");
  // Closed before its pointer is overwritten, or its descriptor would leak. From here the record
  // owns `replacement`, which text_io::close will close.
  EXPECT_EQ(std::fclose(file->stream), 0);
  file->stream = replacement;
  file->mode = mode;
  return file;
}

testing::AssertionResult current_failure_is(const failures::exception_data& kind, std::string_view message) {
  const failures::exception_occurrence& x = failures::current_occurrence();
  const std::string_view got(x.msg.data(), x.msg_length);
  // The kind is matched by the address of its exception_data, not by name, and the message must
  // match in full.
  if (x.id == &kind && got == message) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "raised " << x.id->full_name << " : \"" << got << "\", expected "
                                     << kind.full_name << " : \"" << message << "\"";
}

// The count includes the descriptor the directory iteration itself holds; it is there in every
// snapshot, so it cancels out when two are compared.
int open_descriptor_count() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++n;
  }
  return n;
}

std::vector<text_io::file_type> open_file_list() {
  std::vector<text_io::file_type> files;
  for (text_io::file_type f = text_io::open_files(); f != nullptr; f = f->next) files.push_back(f);
  return files;
}

// Braced initialisers run left to right, so the blocks are counted before this snapshot's file
// list takes storage.
resources resources::now() { return {open_descriptor_count(), test_seams::blocks_in_use(), open_file_list()}; }

void inject_test::SetUp() { rebase(); }

// Runs even when a fatal assertion has left the test body early, so a refusal still armed cannot
// reach the next test.
void inject_test::TearDown() {
  test_seams::refuse_unget_at(0);
  test_seams::fail_allocation_at(0);
}

// For a test that keeps a file open on purpose: called after that open, it makes the file part of
// the baseline.
void inject_test::rebase() { before_ = resources::now(); }

// Files are compared as pointers, in order, without looking into the records.
void inject_test::expect_nothing_left_behind() const {
  const resources after = resources::now();
  EXPECT_EQ(after.descriptors, before_.descriptors) << "a stream was left open";
  EXPECT_EQ(after.blocks, before_.blocks) << "storage was not given back";
  EXPECT_EQ(after.files, before_.files) << "open_files changed";
}

}  // namespace inject
