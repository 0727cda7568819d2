// Frames as bytes: a big-endian byte builder and the Ethernet, IPv4 and UDP headers around a payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace its::test {

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<uint8_t> init);
  explicit Bytes(std::vector<uint8_t> v);

  static Bytes hex(std::string_view text);  // "0a 0b0c": whitespace ignored, throws on odd or bad digits

  // Big-endian appenders.
  Bytes& u8(uint8_t v);
  Bytes& u16(uint16_t v);
  Bytes& u24(uint32_t v);
  Bytes& u32(uint32_t v);
  Bytes& u64(uint64_t v);
  Bytes& i16(int16_t v);
  Bytes& i32(int32_t v);
  Bytes& append(const Bytes& other);
  Bytes& append(std::initializer_list<uint8_t> init);
  Bytes& zeros(size_t n);
  Bytes& fill(size_t n, uint8_t v);
  Bytes& text(std::string_view s);  // the bytes of s, no terminator

  Bytes prefix(size_t n) const;  // first n bytes (clamped to size()), for truncation tables
  size_t size() const;
  bool empty() const;
  const uint8_t* data() const;
  uint8_t& operator[](size_t i);
  uint8_t operator[](size_t i) const;
  const std::vector<uint8_t>& vec() const;
  std::string to_hex() const;  // "0a0b0c"

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.v_ == b.v_; }
  friend bool operator!=(const Bytes& a, const Bytes& b) { return a.v_ != b.v_; }

 private:
  std::vector<uint8_t> v_;
};

std::ostream& operator<<(std::ostream& os, const Bytes& b);  // hex, for gtest messages

// Ethernet II header (dst 02:00:00:00:00:02, src 02:00:00:00:00:01) followed by payload.
Bytes ethernet(uint16_t ethertype, const Bytes& payload);
// Ethernet + IPv4 (127.0.0.1 -> 127.0.0.2, TTL 64, correct header checksum) + UDP (checksum 0).
Bytes ipv4_udp(uint16_t src_port, uint16_t dst_port, const Bytes& payload);
// The same between the IPv4 addresses `src_addr` and `dst_addr` (0x7f000001 is 127.0.0.1).
Bytes ipv4_udp(uint32_t src_addr, uint32_t dst_addr, uint16_t src_port, uint16_t dst_port, const Bytes& payload);

}  // namespace its::test
