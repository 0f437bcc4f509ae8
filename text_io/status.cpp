// The failures of the read and write status tests that open files must pass before a transfer.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io_impl.h"

namespace text_io {

void refuse_read(file_type file) {
  if (file == nullptr) failures::raise_exception(failures::STATUS_ERROR, "s-fileio:166");
  failures::raise_exception(failures::MODE_ERROR, "s-fileio:168");
}

void refuse_write(file_type file) {
  if (file == nullptr) failures::raise_exception(failures::STATUS_ERROR, "s-fileio:179");
  failures::raise_exception(failures::MODE_ERROR, "s-fileio:181");
}

}  // namespace text_io
