// What both fuzz targets share: a private scratch directory, writing an input
// to a file there, the failure an operation raised, and stopping on a broken property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failures/exception_data.h"
#include "tests/support/bytes_and_records.h"

namespace fuzz_support {

// Makes a fresh directory in /dev/shm, or else in the system's temporary
// directory, once per process, removed with its files when the process ends; gives its path.
const std::string& scratch_directory();

// Writes `bytes` exactly to `path`, replacing what was there.
void write_file(const std::string& path, std::string_view bytes);

// The outcome of one guarded call: no failure, or the kind and message raised.
struct outcome {
  const failures::exception_data* kind = nullptr;
  std::string message;
};

// The kind and message of the current failure occurrence.
outcome current_failure();

// The printed name of a kind, or "no failure".
std::string_view kind_name(const failures::exception_data* kind);

// A broken property: prints what was expected and what came, with the input,
// then traps so that libFuzzer records the input as a crash.
[[noreturn]] void broken(std::string_view property, std::string_view expected, std::string_view got,
                         std::string_view input);

using test_support::printable;

}  // namespace fuzz_support
