// An unaligned PER writer, for messages encoded independently from the decoders under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bytes.h"

namespace its::test {

// Written independently from any decoder under test, after X.691 (unaligned variant).
class BitWriter {
 public:
  BitWriter& bits(uint64_t value, unsigned count);  // the low `count` bits of value, MSB first (count <= 64)
  BitWriter& boolean(bool v);
  // Constrained whole number: value - lb in the fewest bits that hold ub - lb (0 bits when lb == ub).
  BitWriter& constrained(int64_t value, int64_t lb, int64_t ub);
  // General length determinant, unaligned: n < 128 in 8 bits, n < 16384 in 16 bits with prefix '10'.
  BitWriter& length(size_t n);
  BitWriter& octets(const Bytes& b);  // 8 bits per byte, no length
  // IA5String SIZE(lb..ub), unaligned: length as constrained(lb..ub) when lb != ub and ub < 65536,
  // as a general length when ub >= 65536, none when fixed; then 7 bits per character.
  BitWriter& ia5(std::string_view s, size_t lb, size_t ub);
  // Normally small non-negative whole number (choice/enumeration extension indices).
  BitWriter& small_number(uint64_t n);

  size_t bit_count() const;
  Bytes bytes() const;  // padded with zero bits to a whole byte

 private:
  std::vector<bool> bits_;
};

}  // namespace its::test
