// Texts of the rendered GeoNetworking values. Pure functions, no host state.
//
// Coordinates, speeds and headings come as parts and a format: the decoders hand both to the
// host, which formats the text once and only for a tree that is shown; render_* print the
// same parts with the same format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

constexpr std::size_t kRenderTextSize = 96;

// A 1/10 micro-degree value as degrees, minutes and seconds, rounded once to hundredths of a
// second: "%02d°%02d'%02.2f\"%c (%d)" of it, printed from whole numbers.
#define LUMO_COORDINATE_FORMAT "%02d\u00b0%02d'%d.%02d\"%c (%d)"
struct CoordinateParts {
  int degrees, minutes, seconds, hundredths;
  char letter;
  std::int32_t raw;
};
CoordinateParts coordinate_parts(std::int32_t raw, char positive, char negative);
void render_coordinate(char *out, std::size_t size, std::int32_t raw, char positive, char negative);

// Speed word (PAI bit ignored, 15-bit two's complement in 0.01 m/s):
// "%.2f m/s | %.2f km/h (%d)", printed from whole numbers.
#define LUMO_SPEED_FORMAT "%s%d.%02d m/s | %s%d.%02d km/h (%d)"
std::int32_t speed_value(std::uint16_t word);
struct SpeedParts {
  const char *sign;  // "-" or ""
  int ms, ms_hundredths, kmh, kmh_hundredths;
  std::int32_t value;
};
SpeedParts speed_parts(std::uint16_t word);
void render_speed(char *out, std::size_t size, std::uint16_t word);

// Heading in 0.1 degree, shown modulo a full circle: "%.1f° (%d)", printed from whole numbers.
#define LUMO_HEADING_FORMAT "%d.%d\u00b0 (%d)"
void render_heading(char *out, std::size_t size, std::uint16_t raw);

// Distances in metres, angles in degrees and elevations in metres: the raw value, in a format
// that takes it twice (the elevation's once).
#define LUMO_DISTANCE_FORMAT "%d m (%d)"
#define LUMO_ANGLE_FORMAT "%d\u00b0 (%d)"
#define LUMO_ELEVATION_FORMAT "%d meter(s)"
void render_distance(char *out, std::size_t size, std::uint16_t raw);
void render_angle(char *out, std::size_t size, std::uint16_t raw);
void render_elevation(char *out, std::size_t size, std::uint16_t raw);

}  // namespace lumo
