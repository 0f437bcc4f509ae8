// File names on Windows: drive names, both separators, msvcrt's status query
// and full-path service.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

const bool has_drive_names = true;

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// msvcrt's own _stat64, named so: the header's _stat is an inline over it
// that an unoptimised build does not expand, and its call then links
// libmingwex's _stat64i32, which strips trailing separators first. The
// query takes the name as given in every build type.
bool name_exists(const char* name) {
  struct _stat64 status;  // the query's to fill
  return _stat64(name, &status) == 0;
}

// _fullpath wants a NUL-terminated name, and the caller's need not be; its
// limit counts the NUL, so a full name holds at most max_path_len - 1
// characters. A file need not exist. Every "/" becomes a backslash.
std::size_t full_path(char* buffer, const char* name, std::size_t length) {
  std::array<char, max_path_len + 1> name_z;
  if (length > max_path_len) return 0;
  std::copy_n(name, length, name_z.begin());
  name_z[length] = '\0';
  if (_fullpath(buffer, name_z.data(), max_path_len) == nullptr) return 0;
  const std::size_t used = std::strlen(buffer);
  std::replace(buffer, buffer + used, '/', '\\');
  return used;
}

}  // namespace platform
