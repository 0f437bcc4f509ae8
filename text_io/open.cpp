// Opening a named external file for reading as a text file.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "storage/storage.h"
#include "text_io/form.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {

using failures::raise_exception;
using path_buffer = std::array<char, platform::max_path_len + 1>;

shared_status_type sharing_setting(std::string_view form) {
  const auto value = form_parameter(form, "shared");
  if (!value) return shared_status_type::none;
  if (folded_equals(*value, "yes")) return shared_status_type::yes;
  if (folded_equals(*value, "no")) return shared_status_type::no;
  raise_exception(failures::USE_ERROR, "s-fileio:743");
}

// The name with a NUL appended, as the stream is opened with it.
const char* name_copy(std::string_view name, path_buffer& buffer) {
  // Longer names than the platform's paths cannot be opened.
  if (name.size() > platform::max_path_len) raise_exception(failures::USE_ERROR, "s-fileio:798");
  std::copy(name.begin(), name.end(), buffer.begin());
  buffer[name.size()] = '\0';
  return buffer.data();
}

std::string_view full_name(std::string_view name, path_buffer& buffer) {
  if (name.back() == ':') return name;
  const std::size_t length = platform::full_path(buffer.data(), name.data(), name.size());
  if (length == 0) raise_exception(failures::USE_ERROR, "s-fileio:798");
  return {buffer.data(), length};
}

bool name_exists(std::string_view name) {
  path_buffer trimmed;  // written up to its NUL before the query
  std::size_t n = name.size();
  std::copy_n(name.begin(), n, trimmed.begin());
  trimmed[n] = '\0';
  // A name that holds a NUL names no file.
  if (std::strlen(trimmed.data()) != n) return false;
  while (n > 1 && platform::is_path_separator(trimmed[n - 1])) --n;
  if (platform::has_drive_names && n == 2 && trimmed[1] == ':') trimmed[n++] = '\\';  // GCOVR_EXCL_BR_LINE other platform: drive names are Windows' alone
  trimmed[n] = '\0';
  return platform::name_exists(trimmed.data());
}

// A record's name, with its NUL, equals the full name with a NUL after it.
// Compared a byte at a time: most names differ at their first byte (the
// standard files' begin with "*"), and no record's name is measured first.
bool same_name(const char* name, std::string_view full) {
  for (const char c : full) {
    if (c == '\0' || *name != c) return false;  // GCOVR_EXCL_BR_LINE unreachable: a full name holds no NUL, refused before
    ++name;
  }
  return *name == '\0';
}

// The stream of an open file of the same full name that this open may share, or null.
platform::stream shared_stream(std::string_view full, shared_status_type sharing) {
  if (sharing == shared_status_type::no) return nullptr;
  for (file_type file = open_files(); file != nullptr; file = file->next) {
    if (!same_name(file->name, full)) continue;
    if (sharing == shared_status_type::none || file->shared_status == shared_status_type::none) {
      raise_exception(failures::USE_ERROR, "s-fileio:828");
    }
    if (sharing == shared_status_type::yes && file->shared_status == shared_status_type::yes) {  // GCOVR_EXCL_BR_LINE unreachable: sharing is yes here, no and none left above
      return file->stream;
    }
  }
  return nullptr;
}

platform::stream open_stream(std::string_view name, const char* name_z) {
  platform::stream stream = platform::open_stream(name_z, name.size());
  if (stream != nullptr) return stream;
  if (!name_exists(name)) raise_exception(failures::NAME_ERROR, "s-fileio:889");
  raise_exception(failures::USE_ERROR, "s-fileio:891");
}

struct opened {
  platform::stream stream;
  bool taken_over;
  shared_status_type sharing;
};

// The line rules of a regular file and of any other differ, so a status
// query that fails is a failure of the open, as a stream that cannot be
// opened although the name exists: never a guess of the kind. A stream
// opened for this file is closed again; one taken over stays its owner's.
bool regular_file_test(const opened& source) {
  const std::optional<bool> regular = platform::is_regular_file(source.stream);
  if (regular) return *regular;
  // The status failure is what the caller hears of.
  if (!source.taken_over) static_cast<void>(platform::close_stream(source.stream));
  raise_exception(failures::USE_ERROR, "s-fileio:891");
}

// A copy of `text` with a NUL appended, owned by the record.
char* owned_copy(std::string_view text, bool folded) {
  auto* copy = static_cast<char*>(storage::allocate(storage::size_sum(text.size(), 1)));
  if (folded) std::transform(text.begin(), text.end(), copy, fold);
  else std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = '\0';
  return copy;
}

// The record with its own copies of name and form. When storage fails,
// nothing of it stays allocated and a stream opened for it is closed again.
text_afcb* new_record(const opened& source, std::string_view full, std::string_view form) {
  text_afcb* record = nullptr;
  char* name = nullptr;
  const bool made = failures::completes([&] {
    record = new (storage::allocate(sizeof(text_afcb))) text_afcb{};
    name = owned_copy(full, false);
    record->form = owned_copy(form, true);
  });
  if (!made) {
    failures::exception_occurrence saved;  // filled by save_occurrence
    failures::save_occurrence(saved, failures::current_occurrence());
    storage::release(name);
    storage::release(record);
    // The storage failure is what the caller hears of; a failed close of a
    // stream that never served adds nothing to it.
    if (!source.taken_over) static_cast<void>(platform::close_stream(source.stream));
    failures::reraise_occurrence_no_defer(saved);
  }
  record->name = name;
  return record;
}

void fill_record(text_afcb& record, const opened& source, bool regular) {
  record.stream = source.stream;
  record.mode = file_mode::in_file;
  record.is_regular_file = regular;
  record.is_temporary_file = false;
  record.is_system_file = false;
  record.is_text_file = true;
  record.shared_status = source.sharing;
  record.access_method = 'T';
  record.page = record.line = record.col = 1;
  record.line_length = record.page_length = 0;
  record.before_lm = record.before_lm_pm = false;
  record.self = &record;
}

}  // namespace

void open(file_type& file, file_mode mode, std::string_view name, std::string_view form) {
  if (file != nullptr) raise_exception(failures::STATUS_ERROR, "s-fileio:709");
  // Reading is the only direction provided; a file asked for in another mode
  // would be read all the same, so it is refused before anything is done.
  if (mode != file_mode::in_file) raise_exception(failures::USE_ERROR, "text_io-open:mode");
  opened source{nullptr, false, sharing_setting(form)};
  if (name.empty()) raise_exception(failures::NAME_ERROR, "s-fileio:763");
  // Written up to their NULs by name_copy and full_path: not cleared first.
  path_buffer name_buffer;
  path_buffer full_buffer;
  const char* name_z = name_copy(name, name_buffer);
  const std::string_view full = full_name(name, full_buffer);
  source.stream = shared_stream(full, source.sharing);
  source.taken_over = source.stream != nullptr;
  if (!source.taken_over) source.stream = open_stream(name, name_z);
  const bool regular = regular_file_test(source);
  text_afcb* record = new_record(source, full, form);
  fill_record(*record, source, regular);
  chain_file(record);
  file = record;
}

}  // namespace text_io
