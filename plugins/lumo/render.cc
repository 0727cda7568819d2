#include "render.h"

#include <cstdio>
#include <cstdlib>

namespace lumo {

void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative) {
  // Rounded once, to hundredths of a second (1/10 micro-degree is 0.036 hundredths), so that
  // seconds that round up to 60 carry into the minutes and degrees.
  constexpr std::int64_t kHundredthsPerMinute = 60 * 100;
  constexpr std::int64_t kHundredthsPerDegree = 60 * kHundredthsPerMinute;
  const std::int64_t hundredths = (std::llabs(raw) * 36 + 500) / 1000;
  const auto deg = static_cast<int>(hundredths / kHundredthsPerDegree);
  const auto min = static_cast<int>(hundredths % kHundredthsPerDegree / kHundredthsPerMinute);
  // The seconds as whole and hundredths: the same digits as "%02.2f" of their value, without
  // a floating-point conversion.
  const auto sec = static_cast<int>(hundredths % kHundredthsPerMinute / 100);
  const auto sec_hundredths = static_cast<int>(hundredths % 100);
  const char letter = raw >= 0 ? positive : negative;
  std::snprintf(out, size, "%02d\u00b0%02d'%d.%02d\"%c (%d)", deg, min, sec, sec_hundredths, letter, raw);
}

std::int32_t speed_value(std::uint16_t word) {
  std::int32_t v = word & 0x7fff;
  if (v & 0x4000) {
    v -= 0x8000;
  }
  return v;
}

void render_speed(char *out, std::size_t size, std::uint16_t word) {
  // Both in hundredths, printed as "%.2f" prints them: 3.6 v is never a half hundredth
  // (36 v is even), so rounding it half up is exact.
  const std::int32_t v = speed_value(word);
  const std::int32_t magnitude = std::abs(v);
  const std::int32_t kmh = (magnitude * 36 + 5) / 10;
  const char *sign = v < 0 ? "-" : "";
  std::snprintf(out, size, "%s%d.%02d m/s | %s%d.%02d km/h (%d)", sign, magnitude / 100, magnitude % 100, sign,
                kmh / 100, kmh % 100, v);
}

void render_heading(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, "%d.%d\u00b0 (%d)", raw % 3600 / 10, raw % 10, raw);
}

void render_distance(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, "%d m (%d)", raw, raw);
}

void render_angle(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, "%d\u00b0 (%d)", raw, raw);
}

void render_elevation(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, "%d meter(s)", raw);
}

}  // namespace lumo
