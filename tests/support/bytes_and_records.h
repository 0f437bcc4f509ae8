// Small pieces the tests share: bytes made readable for a message, and a text
// file record built by hand around a stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/printable.h"
#include "text_io/text_file.h"

namespace test_support {

// The record an open would make for `stream`, without a name or form and
// outside the list of open files.
inline void fill_record(text_io::text_afcb& record, std::FILE* stream, text_io::file_mode mode, bool regular) {
  record = text_io::text_afcb{};
  record.stream = stream;
  record.mode = mode;
  record.is_regular_file = regular;
  record.is_text_file = true;
  record.shared_status = text_io::shared_status_type::none;
  record.access_method = 'T';
  record.page = record.line = record.col = 1;
  record.self = &record;
}

}  // namespace test_support
