// The side channel on Windows: an inherited handle given by its value, one WriteFile.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE as_handle(channel_value value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }

}  // namespace

bool is_open_channel(channel_value value) {
  if (value <= 0) return false;
  DWORD flags = 0;
  return GetHandleInformation(as_handle(value), &flags) != 0;
}

std::size_t write_channel(channel_value value, const char* bytes, std::size_t length) {
  const DWORD request = length > 0x7fffffffU ? 0x7fffffffU : static_cast<DWORD>(length);
  DWORD taken = 0;
  if (WriteFile(as_handle(value), bytes, request, &taken, nullptr) == 0) return 0;
  return taken;
}

}  // namespace platform
