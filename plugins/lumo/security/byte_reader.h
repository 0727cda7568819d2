// Bounds-checked reading of the envelope's encodings from a byte range. A read past the end
// fails the reader: it then yields zeros and reads nothing more, and ok() says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo/security/p256.h"
#include "lumo/security/var_length.h"

namespace lumo::security {

class ByteReader {
 public:
  ByteReader(const std::uint8_t *data, std::size_t size, std::size_t position = 0)
      : data_(data), end_(size), position_(position <= size ? position : size), ok_(position <= size) {}

  bool ok() const { return ok_; }
  bool at_end() const { return position_ >= end_; }
  std::size_t position() const { return position_; }

  // Claims `size` bytes and returns where they start.
  std::size_t skip(std::size_t size) {
    const std::size_t start = position_;
    if (!ok_ || size > end_ - position_) {
      fail();
      return start;
    }
    position_ += size;
    return start;
  }

  std::uint64_t uint(std::size_t size) {
    const std::size_t start = skip(size);
    if (!ok_) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | data_[start + i];
    return value;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(uint(1)); }

  // A variable-length integer: 1 to 4 bytes, or none for a first byte 0xF0 to 0xFF.
  std::uint32_t var_length() {
    if (!ok_ || at_end()) {
      fail();
      return 0;
    }
    const unsigned size = var_length_size(data_[position_]);
    return var_length_value(static_cast<std::uint32_t>(uint(size)), size);
  }

  void copy(std::uint8_t *out, std::size_t size) {
    const std::size_t start = skip(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = ok_ ? data_[start + i] : 0;
  }

  // A reader over the next `size` bytes; this one moves past them.
  ByteReader take(std::size_t size) {
    const std::size_t start = skip(size);
    ByteReader inner(data_, ok_ ? start + size : start, start);
    if (!ok_) inner.fail();
    return inner;
  }

  void fail() {
    ok_ = false;
    position_ = end_;
  }

 private:
  const std::uint8_t *data_;
  std::size_t end_;
  std::size_t position_;
  bool ok_;
};

}  // namespace lumo::security
