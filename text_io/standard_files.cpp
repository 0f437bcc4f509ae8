// The three standard files, the current files and the list of open files.
#include "text_io/standard_files.h"

#include <optional>

#include "failures/exception_data.h"
#include "run/lifecycle.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {

// Names of the standard files, each stored with its NUL.
char stdin_name[] = "*stdin";
char stdout_name[] = "*stdout";
char stderr_name[] = "*stderr";
// One static empty string serves all three records; their names and forms are not allocated,
// unlike the copies that open makes.
char empty_form[] = "";

text_afcb standard_in_record{};
text_afcb standard_out_record{};
text_afcb standard_err_record{};

// Null until initialize_standard_files runs; put_line on the current output before that raises
// STATUS_ERROR.
file_type current_in = nullptr;
file_type current_out = nullptr;
file_type current_err = nullptr;
file_type first_open_file = nullptr;

// The run's global lock hooks: a run has one thread, so they do nothing.
void lock_task() {}
void unlock_task() {}

// A standard stream whose status query fails is a failure of the start-up,
// with the open's message for a file that cannot be used; one without a
// descriptor at all is simply no regular file.
bool regular_file_test(platform::stream stream) {
  const std::optional<bool> regular = platform::is_regular_file(stream);
  if (!regular) failures::raise_exception(failures::USE_ERROR, "s-fileio:891");
  return *regular;
}

void set_up(text_afcb& record, platform::stream stream, char* name, file_mode mode) {
  record = text_afcb{};
  record.stream = stream;
  record.name = name;
  record.form = empty_form;
  record.mode = mode;
  record.is_regular_file = regular_file_test(stream);
  record.is_temporary_file = false;
  record.is_system_file = true;
  record.is_text_file = true;
  record.shared_status = shared_status_type::none;
  record.access_method = 'T';
  record.page = record.line = record.col = 1;
  record.self = &record;
}

}  // namespace

file_type standard_input() { return &standard_in_record; }
file_type standard_output() { return &standard_out_record; }
file_type standard_error() { return &standard_err_record; }
file_type& current_input() { return current_in; }
file_type& current_output() { return current_out; }
file_type& current_error() { return current_err; }
file_type open_files() { return first_open_file; }

// The file must not be in the list yet: chaining the front file again would make it its own
// successor, and a walk along the list could run forever.
void chain_file(file_type file) {
  lock_task();
  file->next = first_open_file;
  file->prev = nullptr;
  if (first_open_file != nullptr) first_open_file->prev = file;
  first_open_file = file;
  unlock_task();
}

void unchain_file(file_type file) {
  lock_task();
  if (file->prev != nullptr) file->prev->next = file->next;
  else if (first_open_file == file) first_open_file = file->next;
  if (file->next != nullptr) file->next->prev = file->prev;
  // With null links a second call on the same file changes nothing, as it has no neighbours and is
  // not the front.
  file->next = file->prev = nullptr;
  unlock_task();
}

// To be run once: a second call would wipe the links of records already listed and chain them
// again.
void initialize_standard_files() {
  current_in = &standard_in_record;
  current_out = &standard_out_record;
  current_err = &standard_err_record;
  set_up(standard_err_record, platform::standard_error(), stderr_name, file_mode::out_file);
  set_up(standard_in_record, platform::standard_input(), stdin_name, file_mode::in_file);
  set_up(standard_out_record, platform::standard_output(), stdout_name, file_mode::out_file);
  chain_file(&standard_in_record);
  chain_file(&standard_out_record);
  chain_file(&standard_err_record);
  make_unbuffered(&standard_out_record);
  make_unbuffered(&standard_err_record);
}

namespace {

// Closes `file` and every file after it, each file's next noted before it
// is closed; `file` is left at the file after the one being closed, so that
// after a failed close the walk goes on from there.
void close_from(file_type& file) {
  while (file != nullptr) {
    file_type closing = file;
    file = file->next;
    close(closing);
  }
}

}  // namespace

void close_open_files() {
  failures::exception_occurrence first_failure;  // filled by save_occurrence when a close fails
  bool failed = false;
  // One region for the whole walk, entered again only after a failed close.
  file_type file = first_open_file;
  while (!failures::completes([&] { close_from(file); })) {
    if (!failed) failures::save_occurrence(first_failure, failures::current_occurrence());
    failed = true;
  }
  if (failed) failures::reraise_occurrence_no_defer(first_failure);
}

}  // namespace text_io

namespace text_io {

void initialize() {
  initialize_standard_files();
  run::register_end_of_run_action(close_open_files);
}

}  // namespace text_io
