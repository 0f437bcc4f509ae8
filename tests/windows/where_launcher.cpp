// Runs a program as a Windows parent gives the checker its side channel: an
// inheritable handle on a file, its value in VX_H308D2E5_WHERE_FD. Usage:
// vx_where_launcher FILE PROGRAM; ends with the program's exit status, 125
// when it cannot start it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The standard handle `which` as an inheritable copy, for the child.
HANDLE inheritable(DWORD which) {
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (DuplicateHandle(self, GetStdHandle(which), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) == 0) return nullptr;
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 125;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 125;
  char value[32];
  std::snprintf(value, sizeof value, "%llu",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(file)));
  if (SetEnvironmentVariableA("VX_H308D2E5_WHERE_FD", value) == 0) return 125;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = inheritable(STD_INPUT_HANDLE);
  start.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  start.hStdError = inheritable(STD_ERROR_HANDLE);
  std::string command = "\"" + std::string(argv[2]) + "\"";
  PROCESS_INFORMATION child{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child) == 0) {
    return 125;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(file);
  return static_cast<int>(status);
}
