// Variable-length unsigned integer of the security envelope: the leading one-bits of the
// first byte give the size, the remaining bits of the first byte and all bits of the
// following bytes form the value. Pure functions, no host state.
#pragma once

#include <array>
#include <cstdint>

namespace lumo::security {

// Size in bytes of the integer whose first byte is `first`: 1 to 4, or 0 for 1111xxxx,
// which stands for the value 0 and consumes nothing.
constexpr unsigned var_length_size(std::uint8_t first) {
  if ((first & 0x80) == 0x00) return 1;
  if ((first & 0xC0) == 0x80) return 2;
  if ((first & 0xE0) == 0xC0) return 3;
  if ((first & 0xF0) == 0xE0) return 4;
  return 0;
}

// Value of an integer of `size` bytes whose bytes, read big-endian, form `word`.
constexpr std::uint32_t var_length_value(std::uint32_t word, unsigned size) {
  constexpr std::array<std::uint32_t, 5> kValueBits{0, 0x7F, 0x3FFF, 0x1FFFFF, 0x0FFFFFFF};
  return size < kValueBits.size() ? word & kValueBits[size] : 0;
}

struct VarLength {
  unsigned size;
  std::uint32_t value;
};

// Decodes the integer at `bytes`, which must hold var_length_size(bytes[0]) bytes.
constexpr VarLength decode_var_length(const std::uint8_t *bytes) {
  const unsigned size = var_length_size(bytes[0]);
  std::uint32_t word = 0;
  for (unsigned i = 0; i < size; ++i) word = (word << 8) | bytes[i];
  return {size, var_length_value(word, size)};
}

}  // namespace lumo::security
