#include "render.h"

#include <cstdio>
#include <cstdlib>

namespace lumo {

CoordinateParts coordinate_parts(std::int32_t raw, char positive, char negative) {
  // Rounded once, to hundredths of a second (1/10 micro-degree is 0.036 hundredths), so that
  // seconds that round up to 60 carry into the minutes and degrees.
  constexpr std::int64_t kHundredthsPerMinute = 60 * 100;
  constexpr std::int64_t kHundredthsPerDegree = 60 * kHundredthsPerMinute;
  const std::int64_t hundredths = (std::llabs(raw) * 36 + 500) / 1000;
  return {static_cast<int>(hundredths / kHundredthsPerDegree),
          static_cast<int>(hundredths % kHundredthsPerDegree / kHundredthsPerMinute),
          static_cast<int>(hundredths % kHundredthsPerMinute / 100), static_cast<int>(hundredths % 100),
          raw >= 0 ? positive : negative, raw};
}

void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative) {
  const CoordinateParts p = coordinate_parts(raw, positive, negative);
  std::snprintf(out, size, LUMO_COORDINATE_FORMAT, p.degrees, p.minutes, p.seconds, p.hundredths, p.letter, p.raw);
}

std::int32_t speed_value(std::uint16_t word) {
  std::int32_t v = word & 0x7fff;
  if (v & 0x4000) {
    v -= 0x8000;
  }
  return v;
}

SpeedParts speed_parts(std::uint16_t word) {
  // Both in hundredths: 3.6 v is never a half hundredth (36 v is even), so rounding it half
  // up gives the digits "%.2f" gives.
  const std::int32_t v = speed_value(word);
  const std::int32_t magnitude = std::abs(v);
  const std::int32_t kmh = (magnitude * 36 + 5) / 10;
  return {v < 0 ? "-" : "", magnitude / 100, magnitude % 100, kmh / 100, kmh % 100, v};
}

void render_speed(char *out, std::size_t size, std::uint16_t word) {
  const SpeedParts p = speed_parts(word);
  std::snprintf(out, size, LUMO_SPEED_FORMAT, p.sign, p.ms, p.ms_hundredths, p.sign, p.kmh, p.kmh_hundredths, p.value);
}

void render_heading(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, LUMO_HEADING_FORMAT, raw % 3600 / 10, raw % 10, raw);
}

void render_distance(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, LUMO_DISTANCE_FORMAT, raw, raw);
}

void render_angle(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, LUMO_ANGLE_FORMAT, raw, raw);
}

void render_elevation(char *out, std::size_t size, std::uint16_t raw) {
  std::snprintf(out, size, LUMO_ELEVATION_FORMAT, raw);
}

}  // namespace lumo
