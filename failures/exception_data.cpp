// The records of the predefined and input/output failure kinds.
#include "failures/exception_data.h"

namespace failures {

namespace {
// name_length counts the NUL that closes every printed name.
constexpr exception_data kind(const char* full_name, std::uint32_t name_length,
                              bool not_handled_by_others = false) {
  return exception_data{not_handled_by_others, 'A', name_length, full_name, nullptr, 0};
}
}  // namespace

const exception_data CONSTRAINT_ERROR = kind("CONSTRAINT_ERROR", 17);
const exception_data NUMERIC_ERROR = kind("NUMERIC_ERROR", 14);
const exception_data PROGRAM_ERROR = kind("PROGRAM_ERROR", 14);
const exception_data STORAGE_ERROR = kind("STORAGE_ERROR", 14);
const exception_data TASKING_ERROR = kind("TASKING_ERROR", 14);
const exception_data ABORT_SIGNAL = kind("_ABORT_SIGNAL", 14, true);
const exception_data STATUS_ERROR = kind("ADA.IO_EXCEPTIONS.STATUS_ERROR", 31);
const exception_data MODE_ERROR = kind("ADA.IO_EXCEPTIONS.MODE_ERROR", 29);
const exception_data NAME_ERROR = kind("ADA.IO_EXCEPTIONS.NAME_ERROR", 29);
const exception_data USE_ERROR = kind("ADA.IO_EXCEPTIONS.USE_ERROR", 28);
const exception_data DEVICE_ERROR = kind("ADA.IO_EXCEPTIONS.DEVICE_ERROR", 31);
const exception_data END_ERROR = kind("ADA.IO_EXCEPTIONS.END_ERROR", 28);
const exception_data DATA_ERROR = kind("ADA.IO_EXCEPTIONS.DATA_ERROR", 29);
const exception_data LAYOUT_ERROR = kind("ADA.IO_EXCEPTIONS.LAYOUT_ERROR", 31);

}  // namespace failures
