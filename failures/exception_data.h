// The failure kinds of the system: one constant record per kind, compared by identity.
#pragma once

#include <cstddef>
#include <cstdint>

namespace failures {

// The longest name_length a kind may have: the failure report keeps room for it.
constexpr std::size_t longest_name_length = 31;

// The printed name is held in the record itself, not pointed to: a static
// PIE relocates every pointer of its constant records at each start, and
// the kinds are the largest table of them. It reads the same as a pointer
// would: full_name gives the printed name followed by one NUL.
//
// Fields of the run-time's kind record that this program keeps for its data
// model, though nothing of it reads them: not_handled_by_others (no handler
// here catches all), lang ('A'), htable_ptr (the registry of kinds by name,
// null: nothing looks a kind up) and import_code (0).
struct exception_data {
  bool not_handled_by_others;
  char lang;
  std::uint32_t name_length;  // length of full_name, its terminating NUL included
  char full_name[longest_name_length];  // printed name followed by one NUL
  const exception_data* htable_ptr;
  std::int32_t import_code;
};

// The record of a kind printed as `full_name`: the compiler counts its
// name_length from the literal, its NUL included.
template <std::size_t n>
constexpr exception_data named_kind(const char (&full_name)[n], bool not_handled_by_others = false) {
  static_assert(n > 1, "a kind has a printed name");
  static_assert(n <= longest_name_length, "the failure report has no room for a longer printed name");
  exception_data kind{not_handled_by_others, 'A', static_cast<std::uint32_t>(n), {}, nullptr, 0};
  for (std::size_t k = 0; k < n; ++k) kind.full_name[k] = full_name[k];
  return kind;
}

extern const exception_data CONSTRAINT_ERROR;
extern const exception_data NUMERIC_ERROR;
extern const exception_data PROGRAM_ERROR;
extern const exception_data STORAGE_ERROR;
extern const exception_data TASKING_ERROR;
// Printed as "_ABORT_SIGNAL"; the C++ name drops the leading underscore, which
// the language reserves before a capital letter.
extern const exception_data ABORT_SIGNAL;
extern const exception_data STATUS_ERROR;
extern const exception_data MODE_ERROR;
extern const exception_data NAME_ERROR;
extern const exception_data USE_ERROR;
extern const exception_data DEVICE_ERROR;
extern const exception_data END_ERROR;
extern const exception_data DATA_ERROR;
extern const exception_data LAYOUT_ERROR;

}  // namespace failures
