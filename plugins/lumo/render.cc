#include "render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumo {

void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative) {
  const double d = raw / 10000000.0;
  const char letter = d >= 0.0 ? positive : negative;
  const int deg = static_cast<int>(d);
  const double frac = d - deg;
  const double sec = std::fabs(std::fmod(frac * 3600.0, 60.0));
  const int min = static_cast<int>(frac * 60.0);
  std::snprintf(out, size, "%02d\u00b0%02d'%02.2f\"%c (%d)", std::abs(deg), std::abs(min), sec, letter, raw);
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
