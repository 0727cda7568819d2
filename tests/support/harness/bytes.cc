/*
 * Builds test frames byte by byte. The integer appenders write the most significant byte first and
 * return the object, so a frame reads as one chain of calls, and the wider ones are composed of
 * the narrower ones. The free functions use the same builder to wrap a payload from the inside
 * out: ipv4_udp() lays down the IPv4 and UDP headers and hands the result to ethernet(). The short
 * ipv4_udp() only supplies two fixed addresses to the long one.
 */
#include "bytes.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace its::test {

Bytes::Bytes(std::initializer_list<uint8_t> init) : v_(init) {}
Bytes::Bytes(std::vector<uint8_t> v) : v_(std::move(v)) {}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// high holds the first digit of a pair until the second arrives, and -1 means none is pending.
// Separators are skipped without touching it, so they may even split a pair: "0 a" gives the
// single byte 0x0a.
Bytes Bytes::hex(std::string_view text) {
  Bytes b;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':') continue;
    int d = hex_digit(c);
    if (d < 0) throw std::invalid_argument("Bytes::hex: bad digit '" + std::string(1, c) + "' in \"" + std::string(text) + "\"");
    if (high < 0) {
      high = d;
    } else {
      b.v_.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("Bytes::hex: odd number of digits in \"" + std::string(text) + "\"");
  return b;
}

Bytes& Bytes::u8(uint8_t v) {
  v_.push_back(v);
  return *this;
}
Bytes& Bytes::u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
// The top byte of v is dropped: 0x01020304 appends 02 03 04.
Bytes& Bytes::u24(uint32_t v) {
  return u8(static_cast<uint8_t>(v >> 16)).u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v));
}
Bytes& Bytes::u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
Bytes& Bytes::u64(uint64_t v) { return u32(static_cast<uint32_t>(v >> 32)).u32(static_cast<uint32_t>(v)); }
// The cast keeps the two's complement pattern, so -2 is appended as ff fe.
Bytes& Bytes::i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
Bytes& Bytes::i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
Bytes& Bytes::append(const Bytes& other) {
  v_.insert(v_.end(), other.v_.begin(), other.v_.end());
  return *this;
}
Bytes& Bytes::append(std::initializer_list<uint8_t> init) {
  v_.insert(v_.end(), init.begin(), init.end());
  return *this;
}
Bytes& Bytes::zeros(size_t n) { return fill(n, 0); }
Bytes& Bytes::fill(size_t n, uint8_t v) {
  v_.insert(v_.end(), n, v);
  return *this;
}
Bytes& Bytes::text(std::string_view s) {
  v_.insert(v_.end(), s.begin(), s.end());
  return *this;
}
Bytes Bytes::prefix(size_t n) const {
  return Bytes(std::vector<uint8_t>(v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(std::min(n, v_.size()))));
}
size_t Bytes::size() const { return v_.size(); }
bool Bytes::empty() const { return v_.empty(); }
const uint8_t* Bytes::data() const { return v_.data(); }
// at() makes an index past the end throw std::out_of_range instead of reading stray memory.
uint8_t& Bytes::operator[](size_t i) { return v_.at(i); }
uint8_t Bytes::operator[](size_t i) const { return v_.at(i); }
const std::vector<uint8_t>& Bytes::vec() const { return v_; }
std::string Bytes::to_hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(v_.size() * 2);
  for (uint8_t b : v_) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
std::ostream& operator<<(std::ostream& os, const Bytes& b) { return os << b.to_hex(); }

Bytes ethernet(uint16_t ethertype, const Bytes& payload) {
  Bytes b{0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  return b.u16(ethertype).append(payload);
}

Bytes ipv4_udp(uint16_t src_port, uint16_t dst_port, const Bytes& payload) {
  return ipv4_udp(0x7f000001, 0x7f000002, src_port, dst_port, payload);
}

Bytes ipv4_udp(uint32_t src_addr, uint32_t dst_addr, uint16_t src_port, uint16_t dst_port, const Bytes& payload) {
  const size_t udp_len = 8 + payload.size();
  const size_t ip_len = 20 + udp_len;
  // The IPv4 total length is a 16-bit field, which leaves at most 65535 - 28 = 65507 bytes of
  // payload.
  if (ip_len > 0xffff) throw std::invalid_argument("ipv4_udp: payload too long");
  Bytes ip;
  // The last u16(0) holds the place of the header checksum and must be zero while the sum is
  // taken.
  ip.u8(0x45).u8(0).u16(static_cast<uint16_t>(ip_len)).u16(0).u16(0x4000).u8(64).u8(17).u16(0);
  ip.u32(src_addr).u32(dst_addr);
  uint32_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(ip.vec()[i] << 8 | ip.vec()[i + 1]);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  // The loop above folds carries back into the low 16 bits: 0x2fffe becomes 0x10000, then 1. The
  // checksum is the complement of that, stored at offsets 10 and 11.
  const uint16_t checksum = static_cast<uint16_t>(~sum);
  ip[10] = static_cast<uint8_t>(checksum >> 8);
  ip[11] = static_cast<uint8_t>(checksum);
  ip.u16(src_port).u16(dst_port).u16(static_cast<uint16_t>(udp_len)).u16(0).append(payload);
  return ethernet(0x0800, ip);
}

}  // namespace its::test
