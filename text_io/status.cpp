// The read and write status tests that open files must pass before a transfer.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io.h"

namespace text_io {

void check_read_status(file_type file) {
  if (file == nullptr) failures::raise_exception(failures::STATUS_ERROR, "s-fileio:166");
  if (file->mode == file_mode::out_file || file->mode == file_mode::append_file) {
    failures::raise_exception(failures::MODE_ERROR, "s-fileio:168");
  }
}

void check_write_status(file_type file) {
  if (file == nullptr) failures::raise_exception(failures::STATUS_ERROR, "s-fileio:179");
  if (file->mode == file_mode::in_file) failures::raise_exception(failures::MODE_ERROR, "s-fileio:181");
}

}  // namespace text_io
