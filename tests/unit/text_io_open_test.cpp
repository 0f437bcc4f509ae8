// Opening a named file for reading: each failure with its kind and message, sharing, and the record made.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "failures/exception_data.h"
#include "failures/region.h"
#include "tests/support/child_text.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::exception_data;
using failures::NAME_ERROR;
using failures::STATUS_ERROR;
using failures::USE_ERROR;
using test_support::temp_dir;
using text_file_test::current_dir_guard;
using text_file_test::open_descriptor_count;
using text_file_test::open_file_list;
using text_file_test::opened_file;
using text_file_test::printable;
using text_file_test::source;
using text_io::file_mode;
using text_io::file_type;
using text_io::shared_status_type;
using namespace std::string_literals;

// What a failed open may leave behind.
struct leftovers {
  // The handles are kept in list order, so a record added, dropped or moved makes two snapshots
  // differ.
  std::vector<file_type> files;
  long descriptors;
  static leftovers now() { return {open_file_list(), open_descriptor_count()}; }
  // The comparison goes member by member. The vectors compare handles, not the records behind
  // them, so a record changed in place does not show here.
  bool operator==(const leftovers&) const = default;
};

// This and the helpers below share one signature, so that a table row can name the helper and have
// it run later, once the row's own directory exists.
std::string existing(const temp_dir& d) { return d.write("f.txt", "data\n").string(); }
std::string missing(const temp_dir& d) { return (d.path() / "missing.txt").string(); }
std::string directory(const temp_dir& d) { return d.path().string(); }

// The target is never created. The link itself is present in the directory, but following it finds
// nothing, which has to count as a missing file.
std::string dangling_link(const temp_dir& d) {
  const std::filesystem::path link = d.path() / "link";
  std::filesystem::create_symlink(d.path() / "nowhere", link);
  return link.string();
}

// The path goes into the fixed array sun_path together with its terminating NUL, so its length
// must be strictly below the array's size.
std::string unix_socket(const temp_dir& d) {
  const std::string path = (d.path() / "sock").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // It is bind that creates the file in the file system; socket alone gives only a descriptor.
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  static_cast<void>(::close(fd));  // the socket file stays
  return path;
}

// The name is a function and not a string because the path depends on a temp_dir that is made per
// row. Lambdas without captures convert to this pointer type, so local ones fit in the table too.
struct open_failure_case {
  const char* what;
  std::string (*name)(const temp_dir&);
  // A std::string, so that it can be passed to open and joined into the trace text as it is.
  std::string form;
  const exception_data* kind;
  const char* message;
};

// The messages follow the order of the checks: form (743), empty name (763), length (798),
// existence (889), then the kind of file (891). A row that breaks two rules shows which check
// comes first: an empty name with "shared=x" gives 743, not 763.
TEST(open, fails_with_the_kind_and_message_of_each_condition_and_leaves_nothing_behind) {
  const auto empty = [](const temp_dir&) { return ""s; };
  // One character over the limit, so the name is too long even before a directory is put in front
  // of it.
  const auto too_long = [](const temp_dir&) { return std::string(platform::max_path_len + 1, 'n'); };
  // Exactly at the limit, so the name alone still fits. It is relative, and the current directory
  // and separator put before it make the full name too long.
  const auto full_name_too_long = [](const temp_dir&) { return std::string(platform::max_path_len, 'n'); };
  // The s suffix keeps the NUL and the 'x' after it; a plain literal would end at the NUL and
  // append nothing. The part before the NUL names an existing file, so the expected NAME_ERROR
  // shows that the name is not cut there.
  const auto with_nul = [](const temp_dir& d) { return existing(d) + "\0x"s; };
  const auto file_slash = [](const temp_dir& d) { return existing(d) + "/"; };
  const auto missing_slash = [](const temp_dir& d) { return missing(d) + "/"; };
  const auto under_a_file = [](const temp_dir& d) { return existing(d) + "/x"; };
  // Only this one part is too long for a file name. The expected result is therefore that of a
  // missing file (889), not that of a full name past the platform's limit (798).
  const auto part_too_long = [](const temp_dir& d) { return (d.path() / std::string(NAME_MAX + 1, 'n')).string(); };
  const auto directory_slash = [](const temp_dir& d) { return directory(d) + "//"; };
  const auto missing_colon = [](const temp_dir& d) { return missing(d) + ":"; };
  const auto root = [](const temp_dir&) { return "/"s; };
  const auto root_slashes = [](const temp_dir&) { return "///"s; };
  const std::vector<open_failure_case> cases{
      {"shared neither yes nor no", existing, "shared=maybe", &USE_ERROR, "s-fileio:743"},
      {"shared empty", existing, "shared=", &USE_ERROR, "s-fileio:743"},
      {"shared empty before a comma", existing, "shared=,x=1", &USE_ERROR, "s-fileio:743"},
      {"keyword in upper case", existing, "SHARED=Maybe", &USE_ERROR, "s-fileio:743"},
      {"keyword in mixed case, empty value", existing, "ShArEd=", &USE_ERROR, "s-fileio:743"},
      {"keyword after another parameter", existing, "x=1,Shared=ja", &USE_ERROR, "s-fileio:743"},
      {"keyword at the end of a longer word", existing, "notshared=maybe", &USE_ERROR, "s-fileio:743"},
      {"keyword after a longer one", existing, "encoding=utf8,shared=ja", &USE_ERROR, "s-fileio:743"},
      {"value with a blank", existing, "shared=yes ", &USE_ERROR, "s-fileio:743"},
      {"the form is checked before the name", empty, "shared=x", &USE_ERROR, "s-fileio:743"},
      {"empty name", empty, "", &NAME_ERROR, "s-fileio:763"},
      {"name longer than the platform's paths", too_long, "", &USE_ERROR, "s-fileio:798"},
      {"full name longer than the platform's paths", full_name_too_long, "", &USE_ERROR, "s-fileio:798"},
      {"no such file", missing, "", &NAME_ERROR, "s-fileio:889"},
      {"no such file, sharing allowed", missing, "shared=yes", &NAME_ERROR, "s-fileio:889"},
      {"no such file, name ending in a colon", missing_colon, "", &NAME_ERROR, "s-fileio:889"},
      {"no such file before a trailing slash", missing_slash, "", &NAME_ERROR, "s-fileio:889"},
      {"dangling symbolic link", dangling_link, "", &NAME_ERROR, "s-fileio:889"},
      {"a name under a regular file", under_a_file, "", &NAME_ERROR, "s-fileio:889"},
      {"a part longer than any file name", part_too_long, "", &NAME_ERROR, "s-fileio:889"},
      {"NUL inside the name of an existing file", with_nul, "", &NAME_ERROR, "s-fileio:889"},
      {"directory", directory, "", &USE_ERROR, "s-fileio:891"},
      {"directory with trailing slashes", directory_slash, "", &USE_ERROR, "s-fileio:891"},
      // The slashes come off while more than one character is left: "/" stays
      // and exists, so these are directories, not missing names.
      {"the root, a one-character name", root, "", &USE_ERROR, "s-fileio:891"},
      {"the root with trailing slashes", root_slashes, "", &USE_ERROR, "s-fileio:891"},
      {"regular file with a trailing slash", file_slash, "", &USE_ERROR, "s-fileio:891"},
      {"Unix socket", unix_socket, "", &USE_ERROR, "s-fileio:891"},
  };
  for (const open_failure_case& c : cases) {
    // Each row gets a fresh directory, so that a file made by one helper cannot make another row's
    // missing name exist.
    const temp_dir dir;
    const std::string name = c.name(dir);
    // The name is cut to 80 characters because some rows use names as long as the platform's
    // limit, and made printable because one holds a NUL.
    SCOPED_TRACE(std::string(c.what) + ": \"" + printable(name.substr(0, 80)) + "\", form \"" + c.form + "\"");
    const leftovers before = leftovers::now();
    // The handle must be null before the call: an open one would be refused with STATUS_ERROR
    // before the form or name is looked at.
    file_type file = nullptr;
    EXPECT_FAILURE(text_io::open(file, file_mode::in_file, name, c.form), *c.kind, c.message);
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(leftovers::now() == before);
  }
}

// A relative name needs the current directory to make its full name. Once that directory is
// removed it can no longer be found out, and the open fails with the same message as for a full
// name that is too long.
TEST(open, fails_when_the_current_directory_is_gone) {
  const temp_dir dir;
  const std::filesystem::path gone = dir.path() / "gone";
  std::filesystem::create_directory(gone);
  // Taken before the guard exists and compared after its scope has ended, so nothing the guard
  // itself may hold can enter the comparison.
  const leftovers before = leftovers::now();
  file_type file = nullptr;
  {
    const current_dir_guard in_gone(gone);
    // The removal has to come after the guard has entered the directory; a directory already gone
    // could not be entered.
    std::filesystem::remove(gone);
    EXPECT_FAILURE(text_io::open(file, file_mode::in_file, "f.txt", ""), USE_ERROR, "s-fileio:798");
  }
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(leftovers::now() == before);
}

// The current directory's name with the separator after it, and then a
// one-character name: the full name fits in the platform's paths, or takes
// all of its room, or the separator alone takes the last character.
TEST(open, a_relative_name_is_a_use_error_when_the_current_directory_leaves_it_no_room) {
  const temp_dir dir;
  // Symbolic links are resolved first, because the system reports the current directory by its
  // real path and the lengths below have to match that one.
  const std::string base = std::filesystem::canonical(dir.path()).string();
  for (const std::size_t length : {platform::max_path_len - 2, platform::max_path_len - 1, platform::max_path_len}) {
    // A directory whose full name is `length` characters long, in parts of
    // at most 200, none left of one character alone.
    std::string name = base;
    // Each round adds a separator and a part. With 202 characters to go, a part of 200 would take
    // 201 and leave one, enough for a separator but no name. The part is cut to 199, which takes
    // 200 and leaves two for "/d".
    while (name.size() < length) {
      const std::size_t rest = length - name.size();
      std::size_t part = std::min<std::size_t>(200, rest - 1);
      if (rest - 1 - part == 1) --part;
      name += "/" + std::string(part, 'd');
    }
    std::filesystem::create_directories(name);
    SCOPED_TRACE("a current directory of " + std::to_string(name.size()) + " characters");
    // The guard ends with each round, so the next, longer directory is not entered from inside
    // this one.
    const current_dir_guard in_dir(name);
    // Made and removed by its relative name: its full one may be past the system's paths.
    std::FILE* made = std::fopen("x", "w");
    // The file must really be there, or the refusals below could come from a missing file instead
    // of a full name that is too long.
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(std::fclose(made), 0);
    file_type file = nullptr;
    // The separator and the name "x" add two characters. A directory of max_path_len - 2 gives a
    // full name of exactly max_path_len, which is accepted; the other two lengths give one and two
    // characters too many.
    if (length + 2 <= platform::max_path_len) {
      EXPECT_TRUE(failures::completes([&] { text_io::open(file, file_mode::in_file, "x", ""); }));
      EXPECT_NE(file, nullptr);
      if (file != nullptr) text_io::close(file);
    } else {
      EXPECT_FAILURE(text_io::open(file, file_mode::in_file, "x", ""), USE_ERROR, "s-fileio:798");
      EXPECT_EQ(file, nullptr);
    }
    // The name is relative, so this has to happen while the guard still keeps the process in that
    // directory.
    EXPECT_EQ(::unlink("x"), 0);
  }
}

// A file whose directory may not be searched may well be there: the open
// fails as a use error. Run as root (as CI does), the search is refused in
// a forked child that gives up the capabilities that pass over permissions;
// it stays root, so that it can still write its coverage counters.
TEST(open, fails_as_a_use_error_where_the_directory_may_not_be_searched) {
  const temp_dir dir;
  const std::filesystem::path locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  // The file is written before the directory's permissions are taken away, since without them an
  // ordinary user could not create it.
  dir.write("locked/f.txt", "data\n");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string name = (locked / "f.txt").string();
  // A failed expectation in a forked child does not reach the parent's test result. The child
  // therefore returns a text, empty on success and otherwise the reason, and the parent checks it.
  const std::string text = test_support::text_from_child([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the capability interface spreads 64 bits over two structures of 32 bits each.
    // Both capabilities cleared below have numbers under 32, so they lie in the first.
    __user_cap_data_struct caps[2]{};
    // The present sets are read first so that just two effective bits change and the other
    // capabilities stay as they were.
    bool dropped = syscall(SYS_capget, &header, caps) == 0;
    caps[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    // The && keeps capset from being called with the zeroed sets when capget has failed.
    dropped = dropped && syscall(SYS_capset, &header, caps) == 0;
    if (!dropped) return std::string("capabilities kept");
    file_type file = nullptr;
    const testing::AssertionResult raised = test_support::raises(
        [&] { text_io::open(file, file_mode::in_file, name, ""); }, USE_ERROR, "s-fileio:891");
    return raised ? std::string() : std::string(raised.message());
  });
  EXPECT_EQ(text, "");
  EXPECT_EQ(chmod(locked.c_str(), 0700), 0);  // for the directory's removal
}

// With an empty name, and in the second round also a bad form, a closed handle would give 763 or
// 743. The status check comes before both, and the final read shows that the open file has not
// moved.
TEST(open, an_open_file_is_a_status_error_whatever_the_rest) {
  opened_file f("x\n");
  // Kept to show that the refused call leaves the handle pointing at the same record.
  const file_type record = f.file();
  const leftovers before = leftovers::now();
  for (const char* form : {"", "shared=maybe"}) {
    EXPECT_FAILURE(text_io::open(f.file(), file_mode::in_file, "", form), STATUS_ERROR, "s-fileio:709");
    EXPECT_EQ(f.file(), record);
  }
  EXPECT_TRUE(leftovers::now() == before);
  EXPECT_EQ(f.next(), 'x');
}

// Sharing means that both records point to one stream. A stream of its own costs one more
// descriptor, and a failure is a USE_ERROR that leaves the first file open.
enum class second_open { fails, shares_the_stream, has_its_own_stream };

struct second_open_case {
  const char* first_form;
  const char* second_form;
  second_open outcome;
  // Looked at only when the second open succeeds, so the failing rows leave it at its default.
  shared_status_type second_status = shared_status_type::none;
};

// In these rows only "yes" followed by "yes" shares. A second form without the keyword fails even
// after "shared=no", whereas a second "shared=no" gets its own stream whether the first form said
// nothing or "yes". The keyword and its value match in either case, also after another parameter.
TEST(open, a_second_open_of_the_same_file_fails_shares_or_opens_its_own_by_the_forms) {
  const std::vector<second_open_case> cases{
      {"", "", second_open::fails},
      {"shared=yes", "", second_open::fails},
      {"", "shared=yes", second_open::fails},
      {"shared=no", "", second_open::fails},
      {"shared=no", "shared=yes", second_open::has_its_own_stream, shared_status_type::yes},
      {"", "shared=no", second_open::has_its_own_stream, shared_status_type::no},
      {"shared=yes", "shared=no", second_open::has_its_own_stream, shared_status_type::no},
      {"shared=yes", "shared=yes", second_open::shares_the_stream, shared_status_type::yes},
      {"shared=yes", "SHARED=YES", second_open::shares_the_stream, shared_status_type::yes},
      {"Shared=Yes", "mode=x,shared=yEs", second_open::shares_the_stream, shared_status_type::yes},
  };
  for (const second_open_case& c : cases) {
    SCOPED_TRACE(std::string("forms \"") + c.first_form + "\" then \"" + c.second_form + "\"");
    const temp_dir dir;
    const std::string name = existing(dir);
    file_type first = nullptr;
    text_io::open(first, file_mode::in_file, name, c.first_form);
    // Taken with the first file already open, so a refused second open has to leave that file's
    // record and descriptor in place.
    const leftovers before = leftovers::now();
    file_type second = nullptr;
    if (c.outcome == second_open::fails) {
      EXPECT_FAILURE(text_io::open(second, file_mode::in_file, name, c.second_form), USE_ERROR, "s-fileio:828");
      EXPECT_EQ(second, nullptr);
      EXPECT_TRUE(leftovers::now() == before);
    } else {
      text_io::open(second, file_mode::in_file, name, c.second_form);
      // An assertion that stops the test, because the lines below read through the pointer.
      ASSERT_NE(second, nullptr);
      const bool shares = c.outcome == second_open::shares_the_stream;
      EXPECT_EQ(second->stream == first->stream, shares);
      EXPECT_EQ(open_descriptor_count(), before.descriptors + (shares ? 0 : 1));
      EXPECT_EQ(second->shared_status, c.second_status);
      // A new record goes to the front of the list of open files.
      EXPECT_EQ(open_file_list().front(), second);
      text_io::close(second);
    }
    text_io::close(first);
  }
}

// Both records use one stream and so one position: after "L1" is read through the first, the
// second continues with "L2". Closing the first in between must not close the stream, and the
// descriptor is given back only by the second close.
TEST(open, a_shared_stream_stays_open_until_its_last_file_closes) {
  const temp_dir dir;
  const std::string name = dir.write("f.txt", "L1\nL2\nL3\n").string();
  const long descriptors_before = open_descriptor_count();
  file_type first = nullptr;
  file_type second = nullptr;
  text_io::open(first, file_mode::in_file, name, "shared=yes");
  text_io::open(second, file_mode::in_file, name, "SHARED=YES");
  std::string buffer(8, ' ');
  ASSERT_EQ(text_io::get_line(first, buffer, 1), 2);
  EXPECT_EQ(buffer.substr(0, 2), "L1");
  text_io::close(first);
  ASSERT_EQ(text_io::get_line(second, buffer, 1), 2);
  EXPECT_EQ(buffer.substr(0, 2), "L2");
  // Two lines have left the stream by now, but this record has read one of them, so its count goes
  // from 1 to 2.
  EXPECT_EQ(second->line, 2);  // each file keeps its own counters
  text_io::close(second);
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

struct record_case {
  const char* what;
  const char* name;  // made in the current directory, opened as given
  // Both forms are std::string because some rows have a NUL inside, where a C string would end.
  std::string form;
  std::string folded_form;
  shared_status_type sharing;
  bool relative_full_name;  // the full name is the current directory, "/" and the name
};

// The row with bytes around the letters checks the edges of the folding: '@' and '[' stand just
// outside A to Z, '`' and '{' just outside a to z, and the bytes above 127 must stay as they are.
TEST(open, the_record_holds_the_full_name_the_folded_form_and_initial_counters) {
  const std::vector<record_case> cases{
      {"empty form", "f.txt", "", "", shared_status_type::none, true},
      {"form folded to lower case", "f.txt", "Shared=No,Foo=BAR", "shared=no,foo=bar", shared_status_type::no, true},
      {"only A to Z fold", "f.txt", "X=\xC9\xE9[@]^_`{", "x=\xC9\xE9[@]^_`{", shared_status_type::none, true},
      {"shared in upper case", "f.txt", "SHARED=YES", "shared=yes", shared_status_type::yes, true},
      {"NUL inside the form", "f.txt", "A\0B"s, "a\0b"s, shared_status_type::none, true},
      {"a NUL ends the shared value", "f.txt", "Shared=Yes\0Maybe"s, "shared=yes\0maybe"s, shared_status_type::yes,
       true},
      {"a name ending in a colon is its own full name", "f:", "", "", shared_status_type::none, false},
  };
  for (const record_case& c : cases) {
    SCOPED_TRACE(c.what);
    const temp_dir dir;
    // Declared after the directory and so destroyed before it: the process has left the directory
    // by the time the directory's destructor runs.
    const current_dir_guard in_dir(dir.path());
    static_cast<void>(dir.write(c.name, "x\n"));
    // The current directory is asked for after the guard has entered it, so the expected name has
    // the same spelling as the one the system reports to open.
    const std::string full =
        c.relative_full_name ? (std::filesystem::current_path() / c.name).string() : std::string(c.name);
    // The front of the list before the open has to become the new record's successor.
    const file_type front_before = text_io::open_files();
    file_type file = nullptr;
    text_io::open(file, file_mode::in_file, c.name, c.form);
    ASSERT_NE(file, nullptr);
    // One character more than the name is compared, to include the NUL that ends it.
    EXPECT_EQ(std::string(file->name, full.size() + 1), full + '\0');
    // Compared by length because a form may hold a NUL: "a\0b" takes three characters and its
    // terminator a fourth, while a C string comparison would stop after the 'a'.
    EXPECT_EQ(std::string(file->form, c.folded_form.size() + 1), c.folded_form + '\0');
    EXPECT_EQ(file->mode, file_mode::in_file);
    EXPECT_TRUE(file->is_regular_file);
    EXPECT_FALSE(file->is_temporary_file);
    EXPECT_FALSE(file->is_system_file);
    EXPECT_TRUE(file->is_text_file);
    EXPECT_EQ(file->shared_status, c.sharing);
    EXPECT_EQ(file->access_method, 'T');
    // In the order line, column, page, each starting at 1.
    EXPECT_EQ(text_file_test::counters_of(*file), (text_file_test::counters{1, 1, 1}));
    EXPECT_EQ(file->line_length, 0);
    EXPECT_EQ(file->page_length, 0);
    EXPECT_EQ(file->self, file);
    EXPECT_FALSE(file->before_lm);
    EXPECT_FALSE(file->before_lm_pm);
    EXPECT_EQ(text_io::open_files(), file);
    // The record was put in at the head, so nothing precedes it and the former front follows it.
    EXPECT_EQ(file->prev, nullptr);
    EXPECT_EQ(file->next, front_before);
    text_io::close(file);
  }
}

// The current directory "/" already ends in a separator, so adding another would give two. With a
// file /tmp/d/f.txt the name opened is "tmp/d/f.txt", and the record must hold "/tmp/d/f.txt".
TEST(open, a_relative_name_in_the_root_directory_gets_one_slash_before_it) {
  const temp_dir dir;
  const std::filesystem::path file = std::filesystem::canonical(dir.path()) / "f.txt";
  static_cast<void>(dir.write("f.txt", "x\n"));
  const current_dir_guard in_root("/");
  file_type f = nullptr;
  text_io::open(f, file_mode::in_file, file.relative_path().string(), "");
  EXPECT_EQ(std::string(f->name), file.string());
  text_io::close(f);
}

// A pipe is opened by its name like other files, but its record must say that it is not regular.
// It is not a system file either, and it can be read.
TEST(open, a_named_pipe_is_not_a_regular_file) {
  opened_file f("x", source::pipe);
  EXPECT_FALSE(f.record().is_regular_file);
  EXPECT_FALSE(f.record().is_system_file);
  EXPECT_EQ(f.next(), 'x');
}

}  // namespace
