// Shared pieces of the text-file tests: files opened on real bytes, hand-built output records, snapshots.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/support/bytes_and_records.h"
#include "tests/support/temp_dir.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace text_file_test {

constexpr int at_terminator = text_io::eof_value;

enum class source { regular_file, pipe };

// An external file holding `bytes`, open for reading through text_io::open
// until the fixture goes. A pipe is a FIFO whose writer has written every byte
// and gone, unless `keep_writing` holds its write end open for write_more.
class opened_file {
 public:
  explicit opened_file(std::string_view bytes, source from = source::regular_file, bool keep_writing = false) {
    const std::filesystem::path path = from == source::pipe ? make_pipe(bytes) : dir_.write("text.txt", bytes);
    text_io::open(file_, text_io::file_mode::in_file, path.string(), "");
    if (!keep_writing) end_writing();
  }
  ~opened_file() {
    end_writing();
    if (file_ == nullptr) return;
    if (!failures::completes([&] { text_io::close(file_); })) {
      ADD_FAILURE() << "close raised " << failures::current_occurrence().id->full_name;
    }
  }
  opened_file(const opened_file&) = delete;
  opened_file& operator=(const opened_file&) = delete;

  text_io::file_type& file() { return file_; }
  text_io::text_afcb& record() { return *file_; }
  // The next character of the file, or the end-of-file value.
  int next() { return text_io::getc(file_); }
  void write_more(std::string_view bytes) { write_all(bytes); }
  // The pipe's writer goes: what it wrote is followed by the file terminator.
  void end_writing() {
    if (writer_ >= 0) static_cast<void>(::close(writer_));
    writer_ = -1;
  }

 private:
  // Opened read-write, the FIFO has a writer at once, so the open for
  // reading that follows does not wait for one.
  std::filesystem::path make_pipe(std::string_view bytes) {
    const std::filesystem::path path = dir_.path() / "text.fifo";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    writer_ = ::open(path.c_str(), O_RDWR);
    EXPECT_GE(writer_, 0);
    write_all(bytes);
    return path;
  }
  void write_all(std::string_view bytes) {
    EXPECT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  test_support::temp_dir dir_;
  int writer_ = -1;
  text_io::file_type file_ = nullptr;
};

// A record built by hand around a stream that keeps each write request it
// gets as one string; the stream is unbuffered, so one write is one request.
// The record is marked a system file: close then leaves the stream and the
// record, which belong to the fixture, alone.
class recorded_file {
 public:
  explicit recorded_file(text_io::file_mode mode = text_io::file_mode::out_file) {
    const cookie_io_functions_t functions{nullptr, record_write, nullptr, nullptr};
    stream_ = fopencookie(&writes_, "w", functions);
    EXPECT_NE(stream_, nullptr);
    EXPECT_EQ(std::setvbuf(stream_, nullptr, _IONBF, 0), 0);
    test_support::fill_record(record_, stream_, mode, false);
    record_.is_system_file = true;
  }
  ~recorded_file() { static_cast<void>(std::fclose(stream_)); }
  recorded_file(const recorded_file&) = delete;
  recorded_file& operator=(const recorded_file&) = delete;

  text_io::file_type& file() { return file_; }
  text_io::text_afcb& record() { return record_; }
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  static ssize_t record_write(void* cookie, const char* buffer, std::size_t size) {
    static_cast<std::vector<std::string>*>(cookie)->emplace_back(buffer, size);
    return static_cast<ssize_t>(size);
  }

  std::vector<std::string> writes_;
  text_io::text_afcb record_{};
  text_io::file_type file_ = &record_;
  std::FILE* stream_ = nullptr;
};

// The members of open_files, front first.
inline std::vector<text_io::file_type> open_file_list() {
  std::vector<text_io::file_type> files;
  for (text_io::file_type f = text_io::open_files(); f != nullptr; f = f->next) files.push_back(f);
  return files;
}

// The open descriptors of the process.
inline long open_descriptor_count() {
  long n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The descriptor stands for an open file.
inline bool descriptor_is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The counters of a record, compared as one value so that a mismatch shows all three.
struct counters {
  text_io::count line;
  text_io::count col;
  text_io::count page;
  bool operator==(const counters&) const = default;
};

inline counters counters_of(const text_io::text_afcb& record) { return {record.line, record.col, record.page}; }

inline void PrintTo(const counters& c, std::ostream* os) {
  *os << "line " << c.line << ", col " << c.col << ", page " << c.page;
}

// The current directory is `dir` while the guard lives.
class current_dir_guard {
 public:
  explicit current_dir_guard(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~current_dir_guard() { std::filesystem::current_path(saved_); }
  current_dir_guard(const current_dir_guard&) = delete;
  current_dir_guard& operator=(const current_dir_guard&) = delete;

 private:
  std::filesystem::path saved_;
};

using test_support::printable;

}  // namespace text_file_test
