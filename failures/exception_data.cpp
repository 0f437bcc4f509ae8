// The records of the predefined and input/output failure kinds.
#include "failures/exception_data.h"

namespace failures {

// Defines the single object behind each predefined kind, built by named_kind at compile time, so
// no start-up code has to run before a kind can be raised. Kinds are compared by identity, which
// is why the header only declares them.
constinit const exception_data CONSTRAINT_ERROR = named_kind("CONSTRAINT_ERROR");
constinit const exception_data NUMERIC_ERROR = named_kind("NUMERIC_ERROR");
constinit const exception_data PROGRAM_ERROR = named_kind("PROGRAM_ERROR");
constinit const exception_data STORAGE_ERROR = named_kind("STORAGE_ERROR");
constinit const exception_data TASKING_ERROR = named_kind("TASKING_ERROR");
// The one kind here that sets not_handled_by_others; its name_length is 14, 13 characters and the
// NUL.
constinit const exception_data ABORT_SIGNAL = named_kind("_ABORT_SIGNAL", true);
// Exactly fills full_name: 30 characters and the NUL make 31, the limit named_kind asserts.
constinit const exception_data STATUS_ERROR = named_kind("ADA.IO_EXCEPTIONS.STATUS_ERROR");
constinit const exception_data MODE_ERROR = named_kind("ADA.IO_EXCEPTIONS.MODE_ERROR");
constinit const exception_data NAME_ERROR = named_kind("ADA.IO_EXCEPTIONS.NAME_ERROR");
constinit const exception_data USE_ERROR = named_kind("ADA.IO_EXCEPTIONS.USE_ERROR");
constinit const exception_data DEVICE_ERROR = named_kind("ADA.IO_EXCEPTIONS.DEVICE_ERROR");
constinit const exception_data END_ERROR = named_kind("ADA.IO_EXCEPTIONS.END_ERROR");
constinit const exception_data DATA_ERROR = named_kind("ADA.IO_EXCEPTIONS.DATA_ERROR");
constinit const exception_data LAYOUT_ERROR = named_kind("ADA.IO_EXCEPTIONS.LAYOUT_ERROR");

}  // namespace failures
