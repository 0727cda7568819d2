/*
 * Builds a PER-encoded message bit by bit. The writing methods end in bits(), which appends to one
 * shared vector, so the order of calls is the order on the wire. They return the writer for
 * chaining and throw on input they cannot encode. bytes() packs the result without changing it, so
 * writing may continue afterwards.
 */
#include "bit_writer.h"

#include <stdexcept>
#include <string>

namespace its::test {

BitWriter& BitWriter::bits(uint64_t value, unsigned count) {
  if (count > 64) throw std::invalid_argument("BitWriter::bits: count > 64");
  // Tests i before decrementing it, so the unsigned counter stops at zero and a count of 0 appends
  // nothing.
  for (unsigned i = count; i-- > 0;) bits_.push_back((value >> i) & 1);
  return *this;
}

BitWriter& BitWriter::boolean(bool v) { return bits(v ? 1 : 0, 1); }

static unsigned bit_width(uint64_t v) {
  unsigned n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

BitWriter& BitWriter::constrained(int64_t value, int64_t lb, int64_t ub) {
  if (lb > ub || value < lb || value > ub) {
    throw std::invalid_argument("BitWriter::constrained: " + std::to_string(value) + " not in " + std::to_string(lb) +
                                ".." + std::to_string(ub));
  }
  // Subtracting as unsigned avoids signed overflow for wide ranges. For 5 in 1..12 the range gives
  // 11, hence 4 bits, and the offset 4 is written as 0100.
  const uint64_t range_minus_one = static_cast<uint64_t>(ub) - static_cast<uint64_t>(lb);
  return bits(static_cast<uint64_t>(value) - static_cast<uint64_t>(lb), bit_width(range_minus_one));
}

BitWriter& BitWriter::length(size_t n) {
  if (n < 128) return bits(n, 8);
  // For 200 this gives the bytes 0x80 0xc8.
  if (n < 16384) return bits(2, 2).bits(n, 14);
  throw std::invalid_argument("BitWriter::length: fragmented lengths (>= 16384) are not supported");
}

BitWriter& BitWriter::octets(const Bytes& b) {
  for (uint8_t byte : b.vec()) bits(byte, 8);
  return *this;
}

BitWriter& BitWriter::ia5(std::string_view s, size_t lb, size_t ub) {
  if (s.size() < lb || s.size() > ub) throw std::invalid_argument("BitWriter::ia5: size outside the constraint");
  if (lb != ub) {
    if (ub < 65536) {
      constrained(static_cast<int64_t>(s.size()), static_cast<int64_t>(lb), static_cast<int64_t>(ub));
    } else {
      length(s.size());
    }
  }
  for (char c : s) {
    if (static_cast<unsigned char>(c) > 127) throw std::invalid_argument("BitWriter::ia5: character beyond IA5");
    bits(static_cast<uint8_t>(c), 7);
  }
  return *this;
}

BitWriter& BitWriter::small_number(uint64_t n) {
  if (n <= 63) return bits(0, 1).bits(n, 6);
  bits(1, 1);
  // Rounds up to whole octets: 300 needs 9 bits, so 2 octets, making 1 + 8 + 16 = 25 bits in
  // total.
  const unsigned octet_count = (bit_width(n) + 7) / 8;
  length(octet_count);
  return bits(n, octet_count * 8);
}

size_t BitWriter::bit_count() const { return bits_.size(); }

Bytes BitWriter::bytes() const {
  std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits_.size(); ++i) {
    // Bit 9 lands in out[1] under mask 0x40.
    if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | 0x80 >> (i % 8));
  }
  return Bytes(std::move(out));
}

}  // namespace its::test
