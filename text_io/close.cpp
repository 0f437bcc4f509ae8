// Closing a text file: line termination, the stream, the list and the record.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "storage/storage.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {

// The accessors yield references, so assigning null resets the setting itself. Otherwise it would
// still point at the record that close releases.
void forget_as_current(file_type file) {
  if (current_input() == file) current_input() = nullptr;
  else if (current_output() == file) current_output() = nullptr;
  else if (current_error() == file) current_error() = nullptr;
}

// Two records may use one stream, which must stay open until the last of them closes. The file is
// still in the list at this time, so it is skipped.
bool stream_shared_by_another(file_type file) {
  if (file->shared_status != shared_status_type::yes) return false;
  for (file_type other = open_files(); other != nullptr; other = other->next) {
    if (other != file && other->stream == file->stream) return true;
  }
  return false;
}

}  // namespace

// A column other than 1 means an unfinished line: after "abc" on a fresh line it is 4, and a line
// mark is written.
void terminate_line(file_type file) {
  if (file->mode == file_mode::in_file) return;
  if (file->col != 1) {
    new_line(file, 1);
    return;
  }
  const bool standard = file == standard_output() || file == standard_error();
  // An output file that received nothing still ends with one line mark.
  if (!standard && file->line == 1 && file->page == 1) new_line(file, 1);
}

void close(file_type& file) {
  if (file == nullptr) failures::raise_exception(failures::STATUS_ERROR, "s-fileio:155");
  forget_as_current(file);
  terminate_line(file);
  const bool closes_stream = !file->is_system_file && !stream_shared_by_another(file);
  // Out of the list before its stream is closed: whatever runs after a close
  // that did not return (the end-of-run clean-up) no longer finds the stream
  // to close a second time.
  unchain_file(file);
  const bool close_failed = closes_stream && platform::close_stream(file->stream) != 0;
  if (!file->is_system_file) {
    storage::release(file->name);
    storage::release(file->form);
    storage::release(file);
  }
  file = nullptr;
  if (close_failed) failures::raise_exception(failures::DEVICE_ERROR, "s-fileio:271");
}

}  // namespace text_io
