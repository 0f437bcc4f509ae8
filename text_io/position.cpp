// Where an open file stands, for a caller outside text_io.
#include "text_io/text_file.h"
#include "text_io/text_io.h"

namespace text_io {

position position_of(file_type file) { return {file->page, file->line, file->col}; }

}  // namespace text_io
