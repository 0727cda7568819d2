#include "render.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace lumo {
namespace {

// Puts a text together in `out` (of `size` > 0 bytes) and ends it once the statement is done;
// what does not fit with its terminator is cut.
class Text {
 public:
  Text(char *out, std::size_t size) : at_(out), end_(out + size - 1) {}
  ~Text() { *at_ = '\0'; }
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;

  Text &put(const char *s) {
    const std::size_t n = std::min(std::strlen(s), static_cast<std::size_t>(end_ - at_));
    std::memcpy(at_, s, n);
    at_ += n;
    return *this;
  }
  Text &put(char c) {
    if (at_ < end_) *at_++ = c;
    return *this;
  }
  // A whole number as "%d" prints it, or as "%02d" with `two_digits`.
  Text &hex_byte(std::uint8_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return put(kDigits[v >> 4]).put(kDigits[v & 0x0f]);
  }
  std::size_t length(const char *start) const { return static_cast<std::size_t>(at_ - start); }
  Text &number(std::int64_t v, bool two_digits = false) {
    if (two_digits && v >= 0 && v < 10) put('0');
    at_ = std::to_chars(at_, end_, v).ptr;  // leaves at_ where it was when it does not fit
    return *this;
  }

 private:
  char *at_;
  char *const end_;
};

}  // namespace

void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative) {
  // Rounded once, to hundredths of a second (1/10 micro-degree is 0.036 hundredths), so that
  // seconds that round up to 60 carry into the minutes and degrees.
  constexpr std::int64_t kHundredthsPerMinute = 60 * 100;
  constexpr std::int64_t kHundredthsPerDegree = 60 * kHundredthsPerMinute;
  const std::int64_t hundredths = (std::llabs(raw) * 36 + 500) / 1000;
  Text(out, size)
      .number(hundredths / kHundredthsPerDegree, true)
      .put("\u00b0")
      .number(hundredths % kHundredthsPerDegree / kHundredthsPerMinute, true)
      .put('\'')
      .number(hundredths % kHundredthsPerMinute / 100)
      .put('.')
      .number(hundredths % 100, true)
      .put('"')
      .put(raw >= 0 ? positive : negative)
      .put(" (")
      .number(raw)
      .put(')');
}

std::int32_t speed_value(std::uint16_t word) {
  std::int32_t v = word & 0x7fff;
  if (v & 0x4000) {
    v -= 0x8000;
  }
  return v;
}

void render_speed(char *out, std::size_t size, std::uint16_t word) {
  // Both in hundredths: 3.6 v is never a half hundredth (36 v is even), so rounding it half
  // up gives the digits "%.2f" gives.
  const std::int32_t v = speed_value(word);
  const std::int32_t magnitude = std::abs(v);
  const std::int32_t kmh = (magnitude * 36 + 5) / 10;
  const char *sign = v < 0 ? "-" : "";
  Text(out, size)
      .put(sign)
      .number(magnitude / 100)
      .put('.')
      .number(magnitude % 100, true)
      .put(" m/s | ")
      .put(sign)
      .number(kmh / 100)
      .put('.')
      .number(kmh % 100, true)
      .put(" km/h (")
      .number(v)
      .put(')');
}

void render_heading(char *out, std::size_t size, std::uint16_t raw) {
  Text(out, size).number(raw % 3600 / 10).put('.').number(raw % 10).put("\u00b0 (").number(raw).put(')');
}

void render_distance(char *out, std::size_t size, std::uint16_t raw) {
  Text(out, size).number(raw).put(" m (").number(raw).put(')');
}

void render_angle(char *out, std::size_t size, std::uint16_t raw) {
  Text(out, size).number(raw).put("\u00b0 (").number(raw).put(')');
}

void render_elevation(char *out, std::size_t size, std::uint16_t raw) {
  Text(out, size).number(raw).put(" meter(s)");
}

std::size_t render_station_address(char *out, std::size_t size, const std::uint8_t *address) {
  const unsigned word = static_cast<unsigned>(address[0] << 8 | address[1]);
  Text text(out, size);
  text.number(word >> 15).put('.').number(word >> 10 & 0x1f).put('.').number(word & 0x3ff).put('.');
  for (int i = 2; i < 8; ++i) {
    if (i > 2) text.put('-');
    text.hex_byte(address[i]);
  }
  return text.length(out);
}

}  // namespace lumo
