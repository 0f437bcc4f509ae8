// Scratch directory, file writing and property failures for the fuzz targets.
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "failures/occurrence.h"

// The sanitizers' run-time gives it; a replay of the corpus built without
// them has none, and the scratch directory then goes at exit only.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace fuzz_support {

namespace {

std::string made_directory;

void remove_scratch_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(made_directory, ignored);
}

}  // namespace

const std::string& scratch_directory() {
  if (made_directory.empty()) {
    // Memory-backed when the machine has it: every input is written to a file.
    const std::filesystem::path shared_memory = "/dev/shm";
    std::error_code ignored;
    const std::filesystem::path parent = access(shared_memory.c_str(), W_OK) == 0
                                             ? shared_memory
                                             : std::filesystem::temp_directory_path(ignored);
    std::string pattern = (parent / "vx_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    made_directory = pattern;
    // Removed at a normal end, after a sanitizer's report, and before a broken property's trap.
    std::atexit(remove_scratch_directory);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(remove_scratch_directory);
  }
  return made_directory;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

outcome current_failure() {
  const failures::exception_occurrence& occurrence = failures::current_occurrence();
  return {occurrence.id, std::string(occurrence.msg.data(), occurrence.msg_length)};
}

std::string_view kind_name(const failures::exception_data* kind) {
  if (kind == nullptr) return "no failure";
  return {kind->full_name, kind->name_length - 1};
}

void broken(std::string_view property, std::string_view expected, std::string_view got, std::string_view input) {
  std::fprintf(stderr, "\n*** broken property: %.*s\n*** expected: %s\n*** got:      %s\n*** input:    %s\n",
               static_cast<int>(property.size()), property.data(), printable(expected).c_str(),
               printable(got).c_str(), printable(input.substr(0, 400)).c_str());
  remove_scratch_directory();
  __builtin_trap();
}

}  // namespace fuzz_support
