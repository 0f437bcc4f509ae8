// Reading a stream through the read-ahead seam and without it, for the
// contract tables that run against each implementation of the seam.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "platform/platform.h"
#include "text_io/text_io_impl.h"

namespace read_ahead_test {

constexpr int at_terminator = text_io::eof_value;
constexpr int read_error = -2;  // DEVICE_ERROR "a-textio:712", or a failed read

struct counters {
  text_io::count page;
  text_io::count line;
  text_io::count col;
  bool operator==(const counters&) const = default;
};

inline counters counters_of(const text_io::text_afcb& r) { return {r.page, r.line, r.col}; }

struct outcome {
  int result;  // the first character that is not a blank, at_terminator or read_error
  counters after;
  int next;    // the byte getc gives then
  bool operator==(const outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const outcome& o) {
  return os << "{result " << o.result << ", page " << o.after.page << ", line " << o.after.line << ", col "
            << o.after.col << ", next " << o.next << "}";
}

// The first character that is not a blank, read with get; through the
// read-ahead first when `ahead`, as the integer field's skip reads.
inline outcome first_non_blank(text_io::file_type file, counters start, bool ahead) {
  file->page = start.page;
  file->line = start.line;
  file->col = start.col;
  int result = 0;
  const bool completed = failures::completes([&] {
    if (ahead) text_io::pass_over_read_ahead(file);
    char c = text_io::get(file);
    while (c == ' ' || c == '\t') c = text_io::get(file);
    result = static_cast<unsigned char>(c);
  });
  if (!completed) {
    const failures::exception_occurrence& x = failures::current_occurrence();
    const std::string message(x.msg.data(), x.msg_length);
    if (x.id == &failures::END_ERROR && message == "a-textio:396") result = at_terminator;
    else if (x.id == &failures::DEVICE_ERROR && message == "a-textio:712") result = read_error;
    else ADD_FAILURE() << "raised " << x.id->full_name << " : " << message;
  }
  const counters after = counters_of(*file);
  int next = at_terminator;
  EXPECT_TRUE(failures::completes([&] { next = text_io::getc(file); }));
  return {result, after, next};
}

// Every byte of the stream, with -1 for the end and read_error for a failed
// read (whose error indicator is then cleared), read by get_char alone or,
// when `ahead`, taking what the read-ahead shows in pieces of 1 to 7 bytes
// in turn.
inline std::vector<int> read_all(std::FILE* s, bool ahead) {
  std::vector<int> got;
  for (std::size_t piece = 1;; ++piece) {
    const platform::read_ahead shown = ahead ? platform::peek_ahead(s) : platform::read_ahead{nullptr, 0};
    if (shown.count > 0) {
      const std::size_t n = std::min(piece % 7 + 1, shown.count);
      got.insert(got.end(), shown.first, shown.first + n);
      platform::consume_ahead(s, n);
      continue;
    }
    // An empty read-ahead after a failed read leaves that read failed: it
    // is not retried behind the caller's back.
    if (ahead && platform::has_error(s)) {
      got.push_back(read_error);
      std::clearerr(s);
      continue;
    }
    const int ch = platform::get_char(s);
    if (ch != at_terminator) {
      got.push_back(ch);
    } else if (platform::has_error(s)) {
      got.push_back(read_error);
      std::clearerr(s);
    } else {
      got.push_back(at_terminator);
      return got;
    }
  }
}

}  // namespace read_ahead_test
