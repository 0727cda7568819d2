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
  const double sec = static_cast<double>(hundredths % kHundredthsPerMinute) / 100.0;
  const char letter = raw >= 0 ? positive : negative;
  std::snprintf(out, size, "%02d\u00b0%02d'%02.2f\"%c (%d)", deg, min, sec, letter, raw);
}

std::int32_t speed_value(std::uint16_t word) {
  std::int32_t v = word & 0x7fff;
  if (v & 0x4000) {
    v -= 0x8000;
  }
  return v;
}

void render_speed(char *out, std::size_t size, std::uint16_t word) {
  const std::int32_t v = speed_value(word);
  std::snprintf(out, size, "%.2f m/s | %.2f km/h (%d)", v / 100.0, v * 0.036, v);
}

void render_heading(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, "%.1f\u00b0 (%d)", (raw % 3600) / 10.0, raw);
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
