// The fixed-buffer text: pieces, bytes and numbers, cut at the capacity.
#include "lot/text.h"

#include <cstring>

namespace lot {

// Length never exceeds capacity, so the subtraction cannot wrap. A cut fills the buffer, so no
// later piece lands after a gap, and the overflow flag stays set.
void text_buffer::add(std::string_view piece) {
  const std::size_t room = capacity - length;
  const std::size_t taken = piece.size() < room ? piece.size() : room;
  if (taken > 0) std::memcpy(bytes + length, piece.data(), taken);
  length += taken;
  overflowed = overflowed || taken < piece.size();
}

void text_buffer::add_byte(unsigned char byte) {
  const char c = static_cast<char>(byte);
  add({&c, 1});
}

void text_buffer::add_decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits.
  char digits[20];
  std::size_t n = 0;
  // Digits fill from the array's end, lowest first; testing afterwards lets zero print one digit.
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  add({digits + sizeof digits - n, n});
}

void text_buffer::add_hex(std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    add_byte(static_cast<unsigned char>("0123456789ABCDEF"[(value >> shift) & 0xFU]));
  }
}

}  // namespace lot
